// "Read" of the register page (the channel list, then every register) against
// reader-sim over loopback TCP: wall time per read, and the program's own CPU
// time in it (link, dispatcher, register table and regions on this thread;
// the reader's side runs in its own process).
#include "BenchLink.h"
#include "ReaderSession.h"
#include "RegisterSession.h"
#include "ReplyDispatcher.h"
#include "TFormComm.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>

namespace {

// Region 0 has 4 channels, region 1 (FCC) the most a plan holds: 50.
void BM_ReadRegistersAndChannelList(benchmark::State& state)
{
    bench::SimProcess sim;
    QString error;
    if (!sim.start({QStringLiteral("--region"), QStringLiteral("%1").arg(state.range(0), 2, 16, QLatin1Char('0'))}, &error)) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return;
    }
    bench::FixedPrompts prompts{UserPrompts::Answer::Abort};
    ReaderSession session(prompts);
    TFormComm& comm = session.Comm();
    if (!bench::connectToSim(comm, sim, kProtocolStandard, state))
        return;
    qsizetype consoleChars = 0;
    bench::attachConsole(comm, consoleChars);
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
