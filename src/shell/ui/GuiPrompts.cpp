#include "GuiPrompts.h"

#include "TFormSelect.h"

int GuiPrompts::selectFromList(const QString& caption, const QString& prompt, const QStringList& items, int current)
{
    std::unique_ptr<TFormSelect> own;
    TFormSelect* dialog = m_select;
    if (!dialog) {
        own = std::make_unique<TFormSelect>(parentWidget());
        dialog = own.get();
    }
    int index = current;
    const bool ok = dialog->SelectFromList(prompt, QString(), items, index, caption);
    return ok ? index : -1;
}
