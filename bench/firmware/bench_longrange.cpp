// The long-range model's updates as Tessaro runs them on the session's link,
// against reader-sim over loopback TCP: the R2000 module image (4,818 chunk
// commands, each awaited) and the embedded .tfw image through the bootloader.
// Loopback moves bytes without a baud rate, so the run's time is the
// program's and the simulated reader's; wire_s_115200 is what a real line at
// 115200 8N1 (10 bits a byte) needs for the same bytes in both directions.
// program_share_pct is the program's CPU time against that wire time.
#include "BenchSupport.h"
#include "EmbeddedLongRange.h"
#include "LongRangeFirmwareUpdate.h"
#include "PortSelector.h"
#include "R2000FirmwareUpdate.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "StartupSequence.h"
#include "TFormComm.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

struct Rig
{
    bench::FixedPrompts prompts{UserPrompts::Answer::Yes};
    bench::SimProcess sim;
    std::unique_ptr<ReaderSession> session;
    qint64 wireBytes = 0;
    QString error;

    ~Rig()
    {
        if (session)
            session->Comm().Disconnect(true);
    }
    bool start(const QStringList& args)
    {
        if (!sim.start(QStringList{"--type", "3", "--firmware", "0320"} + args, &error))
            return false;
        session = std::make_unique<ReaderSession>(prompts);
        session->Startup().setEnabled(false);
        TFormComm& comm = session->Comm();
        comm.SetPortSelectorFactory(PresetPortChoice(sim.address(), 115200, kProtocolStandard));
        // Every byte the link moves, counted where the port hands them over.
        QObject::connect(&comm.Port(), &CommPort::BytesReceived, [this](const QByteArray& b) { wireBytes += b.size(); });
        if (!comm.ConnectTo(sim.address(), 115200, kProtocolStandard, 0, true)
            || !bench::waitFor([&] { return comm.IsConnected(); }, 5000)
            || !comm.SendCommand(QStringLiteral("010101"), 1000, false)) {
            error = QStringLiteral("the reader was not identified");
            return false;
        }
        return true;
    }
};

void report(benchmark::State& state, double wall, double cpu, qint64 bytes)
{
    const double n = double(state.iterations());
    const double wireSeconds = double(bytes) * 10.0 / 115200.0;
    state.counters["wire_bytes"] = double(bytes);
    state.counters["wire_s_115200"] = wireSeconds;
    state.counters["run_s"] = wall / n;
    state.counters["program_cpu_s"] = cpu / n;
    state.counters["program_share_pct"] = wireSeconds > 0 ? 100.0 * (cpu / n) / wireSeconds : 0.0;
}

void BM_R2000ModuleUpdate(benchmark::State& state)
{
    Rig rig;
    if (!rig.start({"--r2000", "02060000"})) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    ReaderIdentity& identity = rig.session->Identity();
    R2000FirmwareUpdate& update = rig.session->R2000Update();
    // The waits between the steps are the reader's; the chunks are measured.
    update.setDelays(10, 10);
    qint64 sent = 0;
    QObject::connect(&rig.session->Comm(), &TFormComm::ConsoleLine, [&](const QString& line, quint32 rgb) {
        if (rgb == kColorOlive)
            sent += line.section('\t', 1).size() + 2; // the command and CR LF
    });
    const R2000Image image = EmbeddedR2000Images().at(0);
    double wall = 0, cpu = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        identity.R2000Version = 0x02060000;
        rig.wireBytes = 0;
        sent = 0;
        int code = -1;
        QObject::connect(&update, &R2000FirmwareUpdate::finished, &update, [&](int c) { code = c; },
                         Qt::SingleShotConnection);
        const double cpu0 = bench::threadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!update.Start(image, {true, true}) || !bench::waitFor([&] { return code >= 0; }, 600000) || code != 0) {
            state.SkipWithError("the update failed");
            return;
        }
        wall += double(clock.nsecsElapsed()) / 1e9;
        cpu += bench::threadCpuSeconds() - cpu0;
        bytes = rig.wireBytes + sent;
    }
    state.SetLabel("loopback TCP, 4,818 chunks");
    report(state, wall, cpu, bytes);
}
BENCHMARK(BM_R2000ModuleUpdate)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

void BM_TfwDownload(benchmark::State& state)
{
    Rig rig;
    if (!rig.start({})) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    TFormComm& comm = rig.session->Comm();
    LongRangeFirmwareUpdate& update = rig.session->LongRangeUpdate();
    qint64 frameBytes = 0;
    QObject::connect(&comm, &TFormComm::ConsoleLine, [&](const QString& line, quint32 rgb) {
        if (rgb == 0xFF00FF || rgb == 0x800080) // frames sent and received, two digits a byte
            frameBytes += line.section('\t', 1).size() / 2;
    });
    const QString image = EmbeddedImagePath(LongRangeFirmwareResources().at(0));
    double wall = 0, cpu = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        frameBytes = 0;
        const double cpu0 = bench::threadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (update.Run(image, {true}) != LongRangeFirmwareUpdate::Outcome::Succeeded) {
            state.SkipWithError(qPrintable(update.errorText()));
            return;
        }
        wall += double(clock.nsecsElapsed()) / 1e9;
        cpu += bench::threadCpuSeconds() - cpu0;
        bytes = frameBytes;
        // The next run starts on the reader's application again.
        bench::waitFor([&] { return comm.IsConnected(); }, 8000);
        bench::waitFor([] { return false; }, 300);
    }
    state.SetLabel("loopback TCP, embedded image");
    report(state, wall, cpu, bytes);
}
BENCHMARK(BM_TfwDownload)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
