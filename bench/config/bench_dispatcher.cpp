// Reply lines per second through DispatchReply: a reader streaming tag events,
// a register read-out, and a mix with the console log connected.
#include "BenchSupport.h"
#include "ReplyDispatcher.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

void runLines(benchmark::State& state, const QStringList& lines, bool console)
{
    ReaderIdentity id;
    bench::FixedPrompts prompts{UserPrompts::Answer::Ok};
    ReplyDispatcher d(id, prompts);
    qsizetype tagBytes = 0;
    qsizetype handled = 0;
    d.setTagEventHandler([&](const QString& line) { tagBytes += line.size(); });
    d.setHandler(0x103, [&](const Reply& r) { handled += r.payload.size(); });
    qsizetype logged = 0;
    if (console)
        QObject::connect(&d, &ReplyDispatcher::consoleLog, [&](const QString& t, unsigned) { logged += t.size(); });
    for (auto _ : state) {
        for (const QString& line : lines)
            d.DispatchReply(line);
    }
    benchmark::DoNotOptimize(tagBytes + handled + logged);
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.SetLabel("items = reply lines");
}

QStringList tagLines()
{
    QStringList l;
    for (int i = 0; i < 100; ++i)
        l << QStringLiteral("4001%1300034E2000300001%2").arg(i % 2).arg(i, 16, 16, QLatin1Char('0')).toUpper();
    return l;
}

QStringList registerLines()
{
    QStringList l;
    for (int r = 0; r < 0x1A; ++r)
        l << QStringLiteral("0103%1%2").arg(r, 2, 16, QLatin1Char('0')).arg(r * 7, 4, 16, QLatin1Char('0')).toUpper()
          << QStringLiteral("DONE");
    return l;
}

QStringList mixedLines()
{
    QStringList l = tagLines().mid(0, 40);
    l += registerLines().mid(0, 20);
    l << "0101025401" << "DONE" << "010A0B40" << "DONE" << "#NAK(03)" << "01FB00";
    return l;
}

void BM_TagEvents(benchmark::State& s) { runLines(s, tagLines(), false); }
void BM_RegisterReadout(benchmark::State& s) { runLines(s, registerLines(), false); }
void BM_MixedWithConsole(benchmark::State& s) { runLines(s, mixedLines(), true); }

BENCHMARK(BM_TagEvents);
BENCHMARK(BM_RegisterReadout);
BENCHMARK(BM_MixedWithConsole);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
