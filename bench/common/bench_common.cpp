// Throughput of the routines every reply line and frame passes through.
#include "CFunctions.h"
#include "UTools.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<uint8_t> sampleBytes(int n)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        bytes[size_t(i)] = uint8_t(i * 31 + 7);
    return bytes;
}

void BM_Crc16(benchmark::State& state)
{
    const auto bytes = sampleBytes(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16(kCrcInitOsdp, kCrcPolynomial, bytes.data(), int(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Crc16)->Arg(6)->Arg(64)->Arg(256)->Arg(4096);

void BM_BytesToHexText(benchmark::State& state)
{
    const auto bytes = sampleBytes(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BytesToHexText(bytes.data(), int(bytes.size()), true));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BytesToHexText)->Arg(16)->Arg(128);

void BM_HexTextToBytes(benchmark::State& state)
{
    const auto bytes = sampleBytes(int(state.range(0)));
    const QString text = BytesToHexText(bytes.data(), int(bytes.size()), false);
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(HexTextToBytes(text, out.data(), int(out.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HexTextToBytes)->Arg(16)->Arg(128);

void BM_DecodeReplyBytes(benchmark::State& state)
{
    // A typical tag event line: reply code, antenna, PC and a 12-byte EPC.
    const QString line = QStringLiteral("01110130003000E2003412B802011712345678");
    uint8_t buffer[kReplyBufferSize];
    int count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeReplyBytes(line, buffer, count));
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeReplyBytes);

void BM_ScanFormatVersion(benchmark::State& state)
{
    const QString text = QStringLiteral("3.63.0.0");
    const QString format = QStringLiteral("%d.%d");
    qint32 major = 0, minor = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanFormat(text, format, {&major, &minor}));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanFormatVersion);

} // namespace

BENCHMARK_MAIN();
