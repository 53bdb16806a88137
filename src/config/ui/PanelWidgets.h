#pragma once
// Small building blocks of the side-bar panels: rows, labelled fields and
// controls created with the control names the panel values use, so that the
// side bar binds them by objectName.

#include <QLabel>
#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSlider;

namespace panelui {

// A row of a panel: a grid of label | control | unit.
QWidget* Row(const QString& name);
QGridLayout* RowGrid(QWidget* row);
// Appends a line "label  control  unit" to the row; the unit label is named
// control + "_unit" so that unit rules can find it.
void AddField(QWidget* row, const QString& labelName, const QString& caption, QWidget* control,
              const QString& unit = {});
// Appends a widget across the whole row.
void AddWide(QWidget* row, QWidget* widget);
// A row of buttons at the right.
QWidget* ButtonRow(const QString& name, const QList<QPushButton*>& buttons);
// A row holding one information label.
QWidget* InfoRow(const QString& name, const QString& text);

QComboBox* Combo(const QString& name); // items from the control table
QCheckBox* Check(const QString& name, const QString& caption);
QPushButton* Button(const QString& name, const QString& caption);
QLabel* Label(const QString& name, const QString& text = {});

enum class EditKind { Integer, Decimal1, Hex, Text };
// Numbers accept "," and "." and turn either into the locale's separator
// (OnReplaceKeyPress); hex edits take only hex digits up to `maxLength`.
QLineEdit* Edit(const QString& name, EditKind kind, int maxLength = 0);
QSlider* Slider(const QString& name, int minimum, int maximum);

// A typed "," or "." becomes the decimal separator of the system's locale.
void InstallReplaceKeyPress(QLineEdit* edit);

// A label that reports clicks (lblCustCode). With a fallback text it shows
// that instead of a text wider than itself.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setFittingText(const QString& text, const QString& fallback);
    QString fullText() const { return m_full; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString m_full;
    QString m_fallback;
};

} // namespace panelui
