#pragma once
// Tessaro's prompts: the message boxes of both programs, with Tessaro's own
// list dialog for the choices.

#include "MessageBoxPrompts.h"

#include <QPointer>

class TFormSelect;

class GuiPrompts : public MessageBoxPrompts
{
public:
    using MessageBoxPrompts::MessageBoxPrompts;

    // The list dialog to use; without one a dialog is made for each call.
    void setSelectDialog(TFormSelect* dialog) { m_select = dialog; }

    int selectFromList(const QString& caption, const QString& prompt, const QStringList& items,
                       int current) override;

private:
    QPointer<TFormSelect> m_select;
};
