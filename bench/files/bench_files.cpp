// Backup (read every setting, write the file) and restore (read the
// registers, put the file into the panels, write every setting) against
// reader-sim over loopback TCP, each beside the sum of the reader round trips
// it needs: the same command texts sent one after another, with nothing of
// the files around them. own_cpu_us is this thread's CPU time in the
// operation; reader-sim answers in its own process.
#include "BenchLink.h"
#include "CommandCodes.h"
#include "ConfigFiles.h"
#include "PanelController.h"
#include "PanelSession.h"
#include "ReaderSession.h"
#include "RegisterSession.h"
#include "RegisterTable.h"
#include "TFormComm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

struct Bench
{
    bench::SimProcess sim;
    bench::FixedPrompts prompts{UserPrompts::Answer::Ok};
    std::unique_ptr<ReaderSession> session;
    QStringList sent;

    bool start(benchmark::State& state)
    {
        QString error;
        if (!sim.start({"--type", QString::number(state.range(0)), "--firmware", "330"}, &error)) {
            state.SkipWithError(error.toLocal8Bit().constData());
            return false;
        }
        session = std::make_unique<ReaderSession>(prompts);
        TFormComm& comm = session->Comm();
        if (!bench::connectToSim(comm, sim, kProtocolStandard, state))
            return false;
        // The console is attached, as in the program; it also tells what went out.
        QObject::connect(&comm, &TFormComm::ConsoleLine, &comm, [this](const QString& l, quint32 rgb) {
            if (rgb == kColorOlive)
                sent << l.section(QLatin1Char('\t'), 1);
        });
        if (!comm.SendCommand(QStringLiteral("010101"), 1000, false)) {
            state.SkipWithError("reader-sim did not answer");
            return false;
        }
        return true;
    }

    ~Bench()
    {
        if (session)
            session->Comm().Disconnect(true);
    }

    // The commands of one run again, bare: a list read waits for its end as
    // the register read does.
    double replaySeconds(const QStringList& texts)
    {
        QElapsedTimer t;
        t.start();
        for (const QString& text : texts) {
            if (text == RegisterReadCommand())
                session->Registers().io().ReadAllRegisters();
            else if (text == CommandText(kCmdChannelList))
                session->Registers().regions().ReadChannelList();
            else
                session->Comm().SendCommand(text, 1000, false);
        }
        return double(t.nsecsElapsed()) * 1e-9;
    }
};

// Times `operation` per iteration (wall clock and this thread's CPU), then
// replays the commands it sent, untimed, for their bare round trips.
void measure(benchmark::State& state, Bench& b, const std::function<bool()>& operation, const char* failure)
{
    double cpu = 0, roundTrips = 0;
    int commands = 0;
    for (auto _ : state) {
        b.sent.clear();
        const double t0 = bench::threadCpuSeconds();
        const bool ok = operation();
        cpu += bench::threadCpuSeconds() - t0;
        if (!ok) {
            state.SkipWithError(failure);
            break;
        }
        state.PauseTiming();
        const QStringList texts = b.sent;
        commands += int(texts.size());
        roundTrips += b.replaySeconds(texts);
        state.ResumeTiming();
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["own_cpu_us"] = benchmark::Counter(cpu * 1e6 / n);
    state.counters["round_trips_ms"] = benchmark::Counter(roundTrips * 1e3 / n);
    state.counters["commands"] = benchmark::Counter(double(commands) / n);
}

void BM_Backup(benchmark::State& state)
{
    Bench b;
    if (!b.start(state))
        return;
    QTemporaryDir dir;
    ConfigFiles& files = b.session->Files();
    measure(state, b, [&] {
        return b.session->Panels().controller().ReadAllSettings()
            && files.backup().BackupSettings(dir.filePath("b.tqr"));
    }, "the backup failed");
}

void BM_Restore(benchmark::State& state)
{
    Bench b;
    if (!b.start(state))
        return;
    // Two configurations in turn, so that every restore changes registers too.
    QTemporaryDir dir;
    ConfigFiles& files = b.session->Files();
    PanelValues& values = b.session->Panels().values();
    const QString fileA = dir.filePath("a.tqr"), fileB = dir.filePath("b.tqr");
    values.setText("HoldTime", "3");
    values.setIndex("Qvalue", 2);
    files.backup().BackupSettings(fileA);
    values.setText("HoldTime", "6");
    values.setIndex("Qvalue", 5);
    files.backup().BackupSettings(fileB);
    bool second = false;
    measure(state, b, [&] {
        second = !second;
        return b.session->Registers().io().RefreshRegisters(true)
            && files.backup().RestoreSettings(second ? fileB : fileA) == RestoreOutcome::Restored;
    }, "the restore failed");
}

BENCHMARK(BM_Backup)->Arg(1)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Arg(1)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
