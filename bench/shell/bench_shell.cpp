// Start-up time of Tessaro: from the start of a fresh process to the main
// window shown. The benchmark runs itself again with --child; the child builds
// the program's windows as main() does (fresh settings file, no update check,
// the splash's pause does not hold the window back) and reports the first
// paint of the main window.

#include "BenchSupport.h"
#include "ProgramVersion.h"
#include "TessaroApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace {

QString g_self;

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::printf("SHOWN\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

int runChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramVersion::productName());
    QTemporaryDir dir;
    MainWindowOptions options;
    options.settingsPath = dir.filePath(QStringLiteral("TORVE/Tessaro/Tessaro.ini"));
    options.versionFileFolder = dir.path();
    options.autoUpdateAllowed = false;
    TessaroApp tessaro(options);
    FirstPaint paint;
    tessaro.Main().installEventFilter(&paint);
    tessaro.Main().show();
    // Bounded: a window that never paints ends the child anyway.
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}

void BM_StartToMainWindowShown(benchmark::State& state)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        child.start(g_self, {QStringLiteral("--child")});
        bool shown = false;
        while (!shown && child.waitForReadyRead(15000))
            shown = child.readAllStandardOutput().contains("SHOWN");
        const double seconds = clock.nsecsElapsed() / 1e9;
        child.waitForFinished(15000);
        if (!shown) {
            state.SkipWithError("the main window was not shown");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToMainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    return bench::runBenchmarks<QCoreApplication>(argc, argv, [] { g_self = QCoreApplication::applicationFilePath(); });
}
