#pragma once
// Everything the core must ask or tell the user goes through this interface:
// message boxes in the GUI, scripted answers in tests, fixed rules in the
// command-line tools.

#include <QString>
#include <QStringList>
#include <optional>

class UserPrompts
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, AbortIgnore, AbortRetryIgnore, AbortRetry, CancelRetry };
    enum class Answer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

    virtual ~UserPrompts() = default;

    // The answer that does the least: what a box closed without a choice
    // gives, and what an unattended program answers.
    static Answer SafeAnswer(Buttons buttons);

    // A modal box with the text; returns the button chosen. An empty caption
    // means the application title.
    virtual Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& caption = {}) = 0;
    // Pick one of `items`; returns the index or -1 when cancelled.
    virtual int selectFromList(const QString& caption, const QString& prompt, const QStringList& items,
                               int current) = 0;
    // Input box; std::nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& initial) = 0;

    // Shorthands for the common boxes.
    void error(const QString& text) { ask(text, Buttons::Ok, Icon::Error); }
    void information(const QString& text) { ask(text, Buttons::Ok, Icon::Information); }
    void warning(const QString& text) { ask(text, Buttons::Ok, Icon::Warning); }
    bool yesNo(const QString& text, Icon icon = Icon::Question)
    {
        return ask(text, Buttons::YesNo, icon) == Answer::Yes;
    }
};

// Answers by fixed rule and prints every box to stderr as one line: OK for a
// message, No, Abort or Cancel for a question, nothing picked, no input. Used by
// the command-line tools and by batch runs.
class RulePrompts : public UserPrompts
{
public:
    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& caption = {}) override;
    int selectFromList(const QString& caption, const QString& prompt, const QStringList& items,
                       int current) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial) override;
};

// Hands every box on to the front-end's prompts and counts the failed steps
// the user chose to skip (Ignore on an Abort / Ignore box). A sequence that
// went on past one can so tell that it was not a clean run, although every
// call it made returned success.
class PromptRelay : public UserPrompts
{
public:
    explicit PromptRelay(UserPrompts& target) : m_target(target) {}

    int skippedFailures() const { return m_skipped; }

    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& caption = {}) override;
    int selectFromList(const QString& caption, const QString& prompt, const QStringList& items,
                       int current) override
    {
        return m_target.selectFromList(caption, prompt, items, current);
    }
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial) override
    {
        return m_target.inputText(caption, prompt, initial);
    }

private:
    UserPrompts& m_target;
    int m_skipped = 0;
};
