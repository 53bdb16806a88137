#pragma once
// Prompts answered from a script, recording every box shown.
#include "UserPrompts.h"

#include <QList>
#include <QQueue>
#include <QString>

class ScriptedPrompts : public UserPrompts
{
public:
    struct Shown
    {
        QString text;
        Buttons buttons;
        Icon icon;
    };
    QList<Shown> shown;                 // every box, in order
    QQueue<Answer> answers;             // next answers; empty -> the box's first safe answer
    QQueue<int> listAnswers;            // for selectFromList; empty -> -1
    QQueue<std::optional<QString>> inputAnswers; // for inputText; empty -> nullopt

    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& = {}) override
    {
        shown.append({text, buttons, icon});
        if (!answers.isEmpty())
            return answers.dequeue();
        return SafeAnswer(buttons);
    }
    int selectFromList(const QString&, const QString& prompt, const QStringList&, int) override
    {
        shown.append({prompt, Buttons::OkCancel, Icon::None});
        return listAnswers.isEmpty() ? -1 : listAnswers.dequeue();
    }
    std::optional<QString> inputText(const QString&, const QString& prompt, const QString&) override
    {
        shown.append({prompt, Buttons::OkCancel, Icon::None});
        return inputAnswers.isEmpty() ? std::nullopt : inputAnswers.dequeue();
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto& s : shown)
            t << s.text;
        return t;
    }
};
