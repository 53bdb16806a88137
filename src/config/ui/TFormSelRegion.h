#pragma once
// The region dialog "Select frequency region": first the reader's hardware
// variant (pictures), then the country or region of that variant (lists).
// The steps' layout is data from the core (RegionDialogStep).

#include "Regions.h"

#include <QDialog>
#include <QStyledItemDelegate>
#include <array>
#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// A reader drawn with the painter; a click picks its hardware variant.
class ReaderPicture : public QWidget
{
    Q_OBJECT
public:
    explicit ReaderPicture(QWidget* parent = nullptr);
    void setReader(int readerType, int column); // readerType outside 1-3: empty
    QSize sizeHint() const override { return {120, 120}; }
signals:
    void clicked();
protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
private:
    int m_type = 0;
    int m_column = 1;
};

// Items naming ETSI or FCC get an information icon 10 pixels after their text.
class RegionItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TFormSelRegion : public QDialog, public RegionChooser
{
    Q_OBJECT
public:
    // readerType() is asked each time the dialog opens.
    TFormSelRegion(const RegionTable& regions, std::function<int()> readerType, QWidget* parent = nullptr);

    // Modal; on OK `regionIndex` becomes the chosen table index.
    bool SelectRegion(int& regionIndex) override;

    // Fills the lists and lays out the first step without showing the
    // dialog (SelectRegion does this, then runs it).
    void prepare(int regionIndex);
    int step() const { return m_step; }
    void showStep(int step);
    int chosenIndex() const; // table index of the selected item, -1 when none

    void pictureClick(int column);    // 1-3
    void listClick(int column, int row);
    void btnOKClick();
    void btnBackClick();

    QLabel* PanelTitle;
    QLabel* lblPrompt;
    std::array<QWidget*, 3> Column{};
    std::array<QLabel*, 3> lblColumnTitle{};
    std::array<ReaderPicture*, 3> Picture{};
    std::array<QLabel*, 3> lblPictureCaption{};
    std::array<QListWidget*, 3> ListRegion{};
    QLabel* lblWarning;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnBack;

private:
    const RegionTable& m_regions;
    std::function<int()> m_readerType;
    int m_step = 0;
    bool m_startedAtStep0 = true;
};
