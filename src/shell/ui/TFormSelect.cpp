/*
 * Builds a modal dialog for picking one item. The constructor lays out, once, a bold prompt, an
 * optional wrapped tip, a list and OK/Cancel buttons. Prepare refills and resizes the dialog for
 * each question, and SelectFromList runs it and reads the choice back through SelectedIndex. The
 * same instance can be reused, so Prepare clears whatever the previous question left behind.
 */
#include "TFormSelect.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormSelect::TFormSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSelect"));
    setWindowTitle(QStringLiteral("Select"));

    PanelPrompt = new QLabel(this);
    PanelPrompt->setObjectName(QStringLiteral("PanelPrompt"));
    QFont bold = PanelPrompt->font();
    bold.setBold(true);
    PanelPrompt->setFont(bold);

    LabelTip = new QLabel(this);
    LabelTip->setObjectName(QStringLiteral("LabelTip"));
    LabelTip->setWordWrap(true);

    Listbox1 = new QListWidget(this);
    Listbox1->setObjectName(QStringLiteral("Listbox1"));
    QFont listFont = Listbox1->font();
    listFont.setPixelSize(16);
    Listbox1->setFont(listFont);
    Listbox1->setUniformItemSizes(true);
    // Double-clicking a row accepts the dialog with that row selected, the same as pressing OK.
    connect(Listbox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK also accepts when Enter is pressed in the list.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(PanelPrompt);
    layout->addWidget(LabelTip);
    layout->addWidget(Listbox1, 1);
    layout->addLayout(buttons);
    resize(320, 300);
}

void TFormSelect::Prepare(const QString& prompt, const QString& tip, const QStringList& items, int index,
                          const QString& caption)
{
    setWindowTitle(caption.isEmpty() ? prompt : caption);
    PanelPrompt->setText(prompt);
    LabelTip->setText(tip);
    // The tip is hidden when empty so its label takes no room in the layout.
    LabelTip->setVisible(!tip.isEmpty());

    Listbox1->clear();
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, Listbox1);
        // A fixed row height keeps the height calculation below exact.
        item->setSizeHint(QSize(0, kRowHeight));
    }
    // An index outside the list, such as -1, leaves no row current and none selected, so
    // SelectedIndex reports -1 unless the user picks a row.
    if (index >= 0 && index < items.size()) {
        Listbox1->setCurrentRow(index);
    } else {
        Listbox1->setCurrentRow(-1);
        Listbox1->clearSelection();
    }

    // Tall enough for every item, but never taller than the screen: long
    // lists (127 device addresses) scroll.
    const int tipHeight = tip.isEmpty() ? 0 : LabelTip->heightForWidth(width() - 16);
    // Example: 127 items and no tip give 127*20 + 85 = 2625 pixels; on a screen with 1040
    // available pixels this is cut to 780 and the list scrolls. Two items give 125, which is
    // raised to the 150 minimum.
    int height = int(items.size()) * kRowHeight + tipHeight + kFixedHeight;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() * 3 / 4);
    resize(320, std::max(height, 150));
    // The dialog is re-centred on the primary screen each time, because its height changes with
    // every question.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Brings a preselected row far down a long list into view.
    if (Listbox1->currentItem())
        Listbox1->scrollToItem(Listbox1->currentItem());
    Listbox1->setFocus();
}

int TFormSelect::SelectedIndex() const
{
    // Reads the selection rather than the current row, so a cleared selection gives -1.
    const QList<QListWidgetItem*> selected = Listbox1->selectedItems();
    return selected.isEmpty() ? -1 : Listbox1->row(selected.first());
}

bool TFormSelect::SelectFromList(const QString& prompt, const QString& tip, const QStringList& items, int& index,
                                 const QString& caption)
{
    Prepare(prompt, tip, items, index, caption);
    const bool ok = exec() == QDialog::Accepted;
    // The index is written back even after Cancel, so callers must check the return value before
    // using it.
    index = SelectedIndex();
    return ok;
}
