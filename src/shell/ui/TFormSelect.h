#pragma once
// The modal dialog that lets the user pick one entry of a list (OSDP device
// address, baud rate, ...).

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TFormSelect : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    static constexpr int kFixedHeight = 85; // prompt, buttons and margins

    explicit TFormSelect(QWidget* parent = nullptr);

    // Shows the list modally. `index` selects an item on entry (none when out
    // of range) and receives the selected index (-1 for none) on exit, also
    // after Cancel; true only for OK. The caption is the prompt unless given.
    bool SelectFromList(const QString& prompt, const QString& tip, const QStringList& items, int& index,
                        const QString& caption = {});

    // The first half of SelectFromList: fills and sizes the dialog.
    void Prepare(const QString& prompt, const QString& tip, const QStringList& items, int index,
                 const QString& caption = {});
    int SelectedIndex() const;

    QLabel* PanelPrompt;
    QLabel* LabelTip;
    QListWidget* Listbox1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
