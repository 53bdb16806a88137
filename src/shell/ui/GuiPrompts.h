#pragma once
// The prompts of the core as modal message boxes, the list dialog and an
// input box. Texts use "\r" as the line break, as the core writes them.

#include "UserPrompts.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QMessageBox;
class TFormSelect;

class GuiPrompts : public UserPrompts
{
public:
    explicit GuiPrompts(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParentWidget(QWidget* parent) { m_parent = parent; }
    // The list dialog to use; without one a dialog is made for each call.
    void setSelectDialog(TFormSelect* dialog) { m_select = dialog; }

    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& caption = {}) override;
    int selectFromList(const QString& caption, const QString& prompt, const QStringList& items,
                       int current) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial) override;

    // The box `ask` shows, not yet shown (separate so its texts, icon and
    // buttons can be checked).
    static std::unique_ptr<QMessageBox> createBox(const QString& text, Buttons buttons, Icon icon,
                                                  const QString& caption, QWidget* parent);
    static QString displayText(const QString& text); // "\r" and "\r\n" become line breaks

private:
    QPointer<QWidget> m_parent;
    QPointer<TFormSelect> m_select;
};
