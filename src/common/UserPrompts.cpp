#include "UserPrompts.h"

#include <cstdio>

namespace {
void printLine(const QString& text)
{
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", flat.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

UserPrompts::Answer UserPrompts::SafeAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return Answer::Cancel;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::No;
    case Buttons::AbortIgnore:
    case Buttons::AbortRetryIgnore:
    case Buttons::AbortRetry: return Answer::Abort;
    case Buttons::CancelRetry: return Answer::Cancel;
    }
    return Answer::Cancel;
}

UserPrompts::Answer RulePrompts::ask(const QString& text, Buttons buttons, Icon, const QString&)
{
    printLine(text);
    return SafeAnswer(buttons);
}

int RulePrompts::selectFromList(const QString&, const QString& prompt, const QStringList&, int)
{
    printLine(prompt);
    return -1;
}

std::optional<QString> RulePrompts::inputText(const QString&, const QString& prompt, const QString&)
{
    printLine(prompt);
    return std::nullopt;
}

UserPrompts::Answer PromptRelay::ask(const QString& text, Buttons buttons, Icon icon, const QString& caption)
{
    const Answer answer = m_target.ask(text, buttons, icon, caption);
    if (answer == Answer::Ignore && (buttons == Buttons::AbortIgnore || buttons == Buttons::AbortRetryIgnore))
        ++m_skipped;
    return answer;
}
