#pragma once
// UserPrompts as modal message boxes of a window.
#include "UserPrompts.h"

class QWidget;

class MessageBoxPrompts : public UserPrompts
{
public:
    explicit MessageBoxPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& caption = {}) override;
    int selectFromList(const QString& caption, const QString& prompt, const QStringList& items, int current) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial) override;

private:
    QWidget* m_parent;
};
