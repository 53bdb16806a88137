#pragma once
// Small pieces the benchmarks share: prompts that answer at once, the calling
// thread's CPU time, and an event-loop wait.

#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <ctime>
#include <functional>

namespace bench {

// Every box gets the same answer; lists and inputs are cancelled.
class FixedPrompts : public UserPrompts
{
public:
    explicit FixedPrompts(Answer answer) : m_answer(answer) {}
    Answer ask(const QString&, Buttons, Icon, const QString&) override
    {
        ++shown;
        return m_answer;
    }
    int selectFromList(const QString&, const QString&, const QStringList&, int) override { return -1; }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return {}; }
    int shown = 0;

private:
    Answer m_answer;
};

inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

} // namespace bench
