// "Read" of the register page (the channel list, then every register) against
// reader-sim over loopback TCP: wall time per read, and the program's own CPU
// time in it (link, dispatcher, register table and regions on this thread;
// the reader's side runs in its own process).
#include "BenchSupport.h"
#include "ReaderSession.h"
#include "RegisterSession.h"
#include "ReplyDispatcher.h"
#include "TFormComm.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>

namespace {

// Region 0 has 4 channels, region 1 (FCC) the most a plan holds: 50.
void BM_ReadRegistersAndChannelList(benchmark::State& state)
{
    QProcess sim;
#ifdef READER_SIM_PATH
    sim.start(QStringLiteral(READER_SIM_PATH),
              {QStringLiteral("--tcp-server"), QStringLiteral("0"), QStringLiteral("--region"),
               QStringLiteral("%1").arg(state.range(0), 2, 16, QLatin1Char('0'))});
#endif
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        state.SkipWithError("reader-sim did not start");
        return;
    }
    const QByteArray line = sim.readLine().trimmed();
    const quint16 port = line.startsWith("LISTENING ") ? static_cast<quint16>(line.mid(10).toUInt()) : 0;

    bench::FixedPrompts prompts{UserPrompts::Answer::Abort};
    ReaderSession session(prompts);
    TFormComm& comm = session.Comm();
    if (port == 0 || !comm.ConnectTo(QStringLiteral("127.0.0.1:%1").arg(port), 9600, kProtocolStandard, 0, true)) {
        state.SkipWithError("connect failed");
        return;
    }
    comm.SetStartupSuppressed(true);
    if (!bench::waitFor([&] { return comm.IsConnected(); }, 5000)) {
        state.SkipWithError("no connection");
        return;
    }
    // The console is attached, as in the program.
    qsizetype consoleChars = 0;
    QObject::connect(&comm, &TFormComm::ConsoleLine, &comm, [&](const QString& l, quint32) { consoleChars += l.size(); });
    comm.SendCommand(QStringLiteral("010489"), 1000, false);

    double cpu = 0;
    for (auto _ : state) {
        const double t0 = bench::threadCpuSeconds();
        const bool ok = session.Registers().io().btnReadRegsClick();
        cpu += bench::threadCpuSeconds() - t0;
        if (!ok) {
            state.SkipWithError("the read did not complete");
            break;
        }
    }
    benchmark::DoNotOptimize(consoleChars);
    comm.Disconnect(true);
    sim.kill();
    sim.waitForFinished(3000);
    const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["own_cpu_us"] = benchmark::Counter(cpu * 1e6 / n);
    state.SetLabel(QStringLiteral("region %1, %2 channels + 40 registers")
                       .arg(state.range(0))
                       .arg(session.Registers().regions().region(int(state.range(0))).ChannelCount)
                       .toStdString());
}
BENCHMARK(BM_ReadRegistersAndChannelList)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
