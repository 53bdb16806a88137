#pragma once
// Small pieces the benchmarks share: prompts that answer at once, the calling
// thread's and the whole process's CPU time, an event-loop wait and reader-sim
// in a child process (the target defines READER_SIM_PATH).

#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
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

// All threads of this process (Qt's own threads included).
inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// reader-sim listening on a free loopback port; killed with the object.
class SimProcess
{
public:
    bool start(const QStringList& extra, QString* error)
    {
#ifdef READER_SIM_PATH
        proc.start(QStringLiteral(READER_SIM_PATH), QStringList{QStringLiteral("--tcp-server"), QStringLiteral("0")} + extra);
#else
        Q_UNUSED(extra);
        *error = QStringLiteral("built without reader-sim");
        return false;
#endif
        if (!proc.waitForStarted(5000) || !proc.waitForReadyRead(5000)) {
            *error = QStringLiteral("reader-sim did not start");
            return false;
        }
        const QByteArray line = proc.readLine().trimmed();
        port = line.startsWith("LISTENING ") ? static_cast<quint16>(line.mid(10).toUInt()) : 0;
        if (port == 0)
            *error = QStringLiteral("reader-sim said: ") + QString::fromLatin1(line);
        return port != 0;
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    ~SimProcess()
    {
        proc.kill();
        proc.waitForFinished(3000);
    }
    QProcess proc;
    quint16 port = 0;
};

// main() of a benchmark program: the Qt application object `App` (a
// QApplication where widgets are measured), `ready` once it exists, then
// Google Benchmark.
template <class App>
int runBenchmarks(int argc, char** argv, const std::function<void()>& ready = {})
{
    App app(argc, argv);
    if (ready)
        ready();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
