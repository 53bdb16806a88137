#pragma once
// The prompts of the core as modal message boxes, a list choice and an input
// box: one adapter for both programs. Texts use "\r" as the line break, as the
// core writes them; a box closed without a choice gives the safe answer.

#include "UserPrompts.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QMessageBox;

class MessageBoxPrompts : public UserPrompts
{
public:
    explicit MessageBoxPrompts(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParentWidget(QWidget* parent) { m_parent = parent; }
    QWidget* parentWidget() const { return m_parent ? m_parent->window() : nullptr; }

    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& caption = {}) override;
    // A plain list choice; a program with a list dialog of its own overrides it.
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
};
