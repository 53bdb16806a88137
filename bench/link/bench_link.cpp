// The link's throughput: command round trips through SendCommand against
// reader-sim over loopback TCP, the link's own cost per command, OSDP packets
// built and parsed, STANDARD reply lines assembled.
//
// The link's own cost: everything the link does runs on this thread, the
// reader runs in its own process, so this thread's CPU time per command
// ("link_us") is the link's share with the reader's time taken out. The raw
// socket round trip (a bare QTcpSocket talking to the same reader) is the
// floor that the reader, the kernel and loopback set; the difference in wall
// time between the two is the link's share of the latency.
#include "BenchLink.h"
#include "OsdpFraming.h"
#include "TFormComm.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

void BM_SendCommandRoundTrip(benchmark::State& state)
{
    const bool osdp = state.range(0) == kProtocolOsdp;
    bench::SimProcess sim;
    QString error;
    if (!sim.start(osdp ? QStringList{QStringLiteral("--osdp")} : QStringList{}, &error)) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return;
    }
    bench::FixedPrompts prompts{UserPrompts::Answer::Abort};
    TFormComm comm(&prompts);
    if (!bench::connectToSim(comm, sim, osdp ? kProtocolOsdp : kProtocolStandard, state))
        return;
    qsizetype consoleChars = 0;
    bench::attachConsole(comm, consoleChars);

    const QString command = QStringLiteral("010101");
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = bench::threadCpuSeconds();
        const bool ok = comm.SendCommand(command, 1000, false);
        cpu += bench::threadCpuSeconds() - t0;
        if (!ok) {
            state.SkipWithError("a command failed");
            break;
        }
    }
    benchmark::DoNotOptimize(consoleChars);
    comm.Disconnect(true);
    state.SetItemsProcessed(state.iterations());
    state.counters["link_us"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(std::max<int64_t>(1, state.iterations())));
    state.SetLabel(osdp ? "OSDP, items = commands" : "STANDARD, items = commands");
}
BENCHMARK(BM_SendCommandRoundTrip)->Arg(kProtocolStandard)->Arg(kProtocolOsdp)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: the same command and answer over a bare socket, no link.
void BM_RawSocketRoundTrip(benchmark::State& state)
{
    bench::SimProcess sim;
    QString error;
    if (!sim.start({}, &error)) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return;
    }
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port);
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    QByteArray received;
    for (auto _ : state) {
        socket.write("010101\r\n");
        socket.flush();
        received.clear();
        while (!received.endsWith("DONE\r\n")) {
            if (!socket.waitForReadyRead(1000)) {
                state.SkipWithError("no answer");
                return;
            }
            received += socket.readAll();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("STANDARD without the link, items = commands");
}
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OsdpBuild(benchmark::State& state)
{
    const QString texts[] = {QStringLiteral("010101"), QStringLiteral("01038907"),
                             QStringLiteral("0102B00100020000000000000000001122334455667788")};
    qsizetype bytes = 0;
    for (auto _ : state) {
        for (const QString& t : texts) {
            const QByteArray p = osdp::BuildOsdpCommand(t, osdp::CommandCode(t), 3);
            bytes += p.size();
        }
        bytes += osdp::BuildPoll(3).size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * 4);
    state.SetBytesProcessed(bytes);
    state.SetLabel("items = packets");
}
BENCHMARK(BM_OsdpBuild);

void BM_OsdpParse(benchmark::State& state)
{
    // A poll's ACK, a version reply, a register reply and a tag report, as one stream.
    QByteArray stream;
    stream += osdp::BuildPacket(0x83, osdp::kAck, {});
    stream += osdp::BuildPacket(0x83, osdp::kMfgRep, QByteArray::fromHex("000D0A010102540102070000"));
    stream += osdp::BuildPacket(0x83, osdp::kMfgRep, QByteArray::fromHex("000D0A01048907"));
    stream += osdp::BuildPacket(0x83, osdp::kRaw, QByteArray::fromHex("000170004001016000000010") + QByteArray(12, '\x2A'));
    constexpr int kPackets = 4;
    osdp::PacketAssembler assembler;
    qsizetype chars = 0;
    for (auto _ : state) {
        for (char c : stream) {
            if (assembler.feed(static_cast<uint8_t>(c))) {
                const osdp::Reply r = osdp::ParseOsdpReply(assembler.packet());
                assembler.clear();
                chars += r.line.size();
            }
        }
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * kPackets);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetLabel("items = packets");
}
BENCHMARK(BM_OsdpParse);

// STANDARD line assembly and delivery (the console attached, no dispatcher).
void BM_StandardLineAssembly(benchmark::State& state)
{
    TFormComm comm;
    qsizetype consoleChars = 0;
    bench::attachConsole(comm, consoleChars);
    QByteArray chunk;
    constexpr int kLines = 100;
    for (int i = 0; i < kLines; ++i)
        chunk += QStringLiteral("400101600000001030003412AB0000%1\r\n").arg(i, 8, 16, QLatin1Char('0')).toUpper().toLatin1();
    for (auto _ : state)
        comm.CP1TriggerAvail(chunk);
    comm.RxTimeoutTimer();
    benchmark::DoNotOptimize(consoleChars);
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * chunk.size());
    state.SetLabel("items = reply lines");
}
BENCHMARK(BM_StandardLineAssembly);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
