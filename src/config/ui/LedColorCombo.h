#pragma once
// The LED colour combo boxes: every item is drawn as a box of its colour
// followed by the item text (EditLedCtrlColor), in the list and in the closed box.

#include <QColor>
#include <QComboBox>
#include <QStyledItemDelegate>

// Box colour of colour index 0-7 ("Off" ... "White").
QColor LedItemColor(int index);

// Paints one item: a 32-pixel box 2 pixels inside `rect`, then the text. A
// disabled item gets a light grey box and window-coloured text.
void PaintLedColorItem(QPainter* painter, const QRect& rect, int index, const QString& text, bool enabled,
                       const QPalette& palette);

class LedColorDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class LedColorCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit LedColorCombo(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
