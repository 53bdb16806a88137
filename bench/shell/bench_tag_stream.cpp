// Tessaro's CPU while a reader streams tags: the whole path a user runs.
// reader-sim reports tags at 240 a second (the line limit at 115200 baud) with
// 50 or 4 distinct serial numbers; Tessaro runs in a child process of its own,
// built as main() builds it (fresh settings file, so Basic mode, the "Tag list"
// page in front, the window shown on the offscreen platform) and connected
// with its -port= option. Boxes of the start-up sequence are answered with
// their escape button. Once the start-up has ended and tags flow, the child
// waits a moment and then takes its own process CPU time over a fixed window.
//
// Counters: cpu_pct (% of one core), us_per_tag (CPU per tag event),
// tags_per_s (tag events that reached the tag list per second of wall time).
// Iteration time is the window's wall time.

#include "BenchSupport.h"
#include "ProgramVersion.h"
#include "TFormComm.h"
#include "TagListModel.h"
#include "TagListPage.h"
#include "TagReporter.h"
#include "TessaroApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSettleMs = 1500;  // after the start-up: the first refreshes and layouts are done
constexpr int kWindowMs = 6000;  // the measured window
constexpr int kDeadlineMs = 30000;

QString g_self;

// Answers what the start-up sequence asks with the box's escape button.
bool closeModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        std::fprintf(stderr, "answered: %s\n", qPrintable(box->text()));
        if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    }
    return true;
}

// Resident memory of this process in KiB (0 where /proc is missing).
long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

int runChild(int argc, char** argv)
{
    const QString port = QString::fromLocal8Bit(argv[2]);
    const int windowMs = argc > 3 ? std::atoi(argv[3]) : kWindowMs;
    long rss0 = 0, rssMid = 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramVersion::productName());
    QApplication::setOrganizationName(ProgramVersion::companyName());
    QApplication::setApplicationVersion(ProgramVersion::productVersion());
    QTemporaryDir dir;
    MainWindowOptions options;
    options.settingsPath = dir.filePath(QStringLiteral("TORVE/Tessaro/Tessaro.ini"));
    options.arguments = QStringList{QStringLiteral("-port=") + port};
    options.versionFileFolder = dir.path();
    options.autoUpdateAllowed = false;
    TessaroApp tessaro(options);
    TFormMain& w = tessaro.Main();
    w.show();

    qint64 tags = 0;
    QObject::connect(&w.Reporter(), &TagReporter::tagStored, &w, [&tags] { ++tags; });

    // Start-up: poll until connected, nothing awaited, no box open and tags
    // arriving; then settle and measure without the poll running.
    QTimer poll;
    poll.setInterval(50);
    QTimer deadline; // for the start-up only: the measured window has its own length
    deadline.setSingleShot(true);
    QElapsedTimer readySince;
    double cpu0 = 0;
    qint64 tags0 = 0;
    QElapsedTimer wall;
    auto finish = [&] {
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        const double cpu = bench::processCpuSeconds() - cpu0;
        const bool stillFine = QApplication::activeModalWidget() == nullptr && w.Comm().IsConnected()
            && w.PageControl1->currentWidget() == w.TagList && w.UserModeValue() == UserModeBasic;
        if (!stillFine) {
            std::printf("ERROR the window left the measured state (a box, a lost link or another page)\n");
            std::fflush(stdout);
            QCoreApplication::exit(1);
            return;
        }
        std::printf("RESULT %.6f %.6f %lld %d %ld %ld %ld\n", cpu, seconds, static_cast<long long>(tags - tags0),
                    w.TagList->model()->rowCount(), rss0, rssMid, residentKib());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        if (closeModal()) {
            readySince.invalidate();
            return;
        }
        const bool ready = w.Comm().IsConnected() && !w.Comm().IsCommandPending() && tags > 0;
        if (!ready) {
            readySince.invalidate();
            return;
        }
        if (!readySince.isValid())
            readySince.start();
        if (readySince.elapsed() < kSettleMs)
            return;
        poll.stop();
        if (w.UserModeValue() != UserModeBasic || w.PageControl1->currentWidget() != w.TagList
            || !w.isVisible()) {
            std::printf("ERROR not Basic mode with the tag list in front\n");
            std::fflush(stdout);
            QCoreApplication::exit(1);
            return;
        }
        deadline.stop();
        tags0 = tags;
        wall.start();
        cpu0 = bench::processCpuSeconds();
        rss0 = residentKib();
        QTimer::singleShot(windowMs / 2, &w, [&] { rssMid = residentKib(); });
        QTimer::singleShot(windowMs, Qt::PreciseTimer, &w, finish);
    });
    poll.start();
    QObject::connect(&deadline, &QTimer::timeout, &app, [] {
        std::printf("ERROR no steady tag stream within %d ms\n", kDeadlineMs);
        std::fflush(stdout);
        QCoreApplication::exit(1);
    });
    deadline.start(kDeadlineMs);
    const int rc = app.exec();
    w.Comm().Disconnect(true);
    return rc;
}

struct StreamRun
{
    double cpu = 0, seconds = 0;
    qint64 tags = 0;
    int rows = 0;
    long rssStartKib = 0, rssMidKib = 0, rssEndKib = 0;
};

// One child run of `windowMs` while reader-sim streams 240 tags a second with
// `distinct` serial numbers; false (and the benchmark skipped) on a failure.
bool streamIntoWindow(benchmark::State& state, int distinct, int windowMs, StreamRun& run)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bench::SimProcess sim;
    QString error;
    if (!sim.start({QStringLiteral("--tag-rate"), QStringLiteral("240"), QStringLiteral("--tag-distinct"),
                    QString::number(distinct)},
                   &error)) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return false;
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(g_self, {QStringLiteral("--child"), sim.address(), QString::number(windowMs)});
    if (!child.waitForFinished(kDeadlineMs + windowMs + 15000)) {
        child.kill();
        child.waitForFinished(3000);
        state.SkipWithError("the child did not finish");
        return false;
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 8 || words[0] != "RESULT") {
        state.SkipWithError(("the child said: " + words.join(' ')).constData());
        return false;
    }
    run.cpu = words[1].toDouble();
    run.seconds = words[2].toDouble();
    run.tags = words[3].toLongLong();
    run.rows = words[4].toInt();
    run.rssStartKib = words[5].toLong();
    run.rssMidKib = words[6].toLong();
    run.rssEndKib = words[7].toLong();
    state.SetIterationTime(run.seconds);
    return true;
}

void setCpuCounters(benchmark::State& state, double cpu, double seconds, qint64 tags)
{
    state.counters["cpu_pct"] = benchmark::Counter(100.0 * cpu / std::max(seconds, 1e-9));
    state.counters["us_per_tag"] = benchmark::Counter(cpu * 1e6 / double(std::max<qint64>(tags, 1)));
    state.counters["tags_per_s"] = benchmark::Counter(double(tags) / std::max(seconds, 1e-9));
}

void BM_TagStreamIntoMainWindow(benchmark::State& state)
{
    const int distinct = int(state.range(0));
    double cpu = 0, seconds = 0;
    qint64 tags = 0;
    int rows = 0;
    for (auto _ : state) {
        StreamRun run;
        if (!streamIntoWindow(state, distinct, kWindowMs, run))
            return;
        cpu += run.cpu;
        seconds += run.seconds;
        tags += run.tags;
        rows = run.rows;
    }
    setCpuCounters(state, cpu, seconds, tags);
    state.SetLabel("240 tags/s, " + std::to_string(distinct) + " distinct, " + std::to_string(rows) + " rows");
}
BENCHMARK(BM_TagStreamIntoMainWindow)->Arg(50)->Arg(4)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Soak: the same stream for minutes (the argument); resident memory when the
// measured window starts, half-way and at its end, so that growth shows (the
// console, the tag list, the log all see every line). The console keeps its
// last 20000 lines, full after about 85 s at this rate: from half-way on the
// figure must stay flat. Run it alone with --benchmark_filter=Soak.
void BM_TagStreamSoak(benchmark::State& state)
{
    const int minutes = int(state.range(0));
    StreamRun run;
    for (auto _ : state)
        if (!streamIntoWindow(state, 50, minutes * 60000, run))
            return;
    setCpuCounters(state, run.cpu, run.seconds, run.tags);
    state.counters["rss_start_kib"] = benchmark::Counter(double(run.rssStartKib));
    state.counters["rss_mid_kib"] = benchmark::Counter(double(run.rssMidKib));
    state.counters["rss_end_kib"] = benchmark::Counter(double(run.rssEndKib));
    state.SetLabel(std::to_string(minutes) + " min at 240 tags/s, 50 distinct");
}
BENCHMARK(BM_TagStreamSoak)->Arg(4)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    return bench::runBenchmarks<QCoreApplication>(argc, argv, [] { g_self = QCoreApplication::applicationFilePath(); });
}
