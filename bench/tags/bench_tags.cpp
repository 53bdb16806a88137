// Tag events per second through the reply dispatcher, the parser and the full
// tag list, with and without QZ decoding, and through the visible grid on the
// offscreen platform.
#include "BenchSupport.h"
#include "GridList.h"
#include "ReaderIdentity.h"
#include "ReplyDispatcher.h"
#include "UserPrompts.h"
#include "TagEvent.h"
#include "TagListModel.h"
#include "TagListPage.h"
#include "TagReporter.h"
#include "UDecode.h"

#include <QApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// 100 distinct tags as the reader would send them under the start format.
QStringList tagLines(bool qz, int count = TagList::kCapacity, int first = 0)
{
    QStringList lines;
    for (int i = first; i < first + count; ++i) {
        TagEventFields f;
        SetShortStatus(f, uint8_t(i % 4), uint8_t(0x40 + i % 0x40));
        if (qz) {
            f.Data = QByteArray::fromHex("4E103F") + EncodeQzCf(i % 1000, i);
            f.Data.append(char(i >> 8));
            f.Data.append(char(i));
        } else {
            f.Data = QByteArray::fromHex("E2003412000000000000");
            f.Data.append(char(i >> 8));
            f.Data.append(char(i));
        }
        lines << BuildTagEventLine(OutputMessageFormat{}, f);
    }
    return lines;
}

void fill(TagReporter& reporter, const QStringList& lines)
{
    for (const QString& line : lines)
        reporter.ParseTagEvent(line);
}

// The main window's wiring: every reply line enters DispatchReply, which
// hands lines without a handler to the reporter.
struct Dispatch
{
    RulePrompts prompts;
    ReaderIdentity identity;
    ReplyDispatcher dispatcher{identity, prompts};
    explicit Dispatch(TagReporter& reporter)
    {
        dispatcher.setTagEventHandler([&reporter](const QString& line) { reporter.ParseTagEvent(line); });
    }
};

void BM_DispatchParseAndAdd(benchmark::State& state)
{
    const bool qz = state.range(0) != 0;
    const QStringList lines = tagLines(qz);
    TagReporter reporter;
    Dispatch d(reporter);
    fill(reporter, lines);
    qsizetype i = 0;
    for (auto _ : state) {
        d.dispatcher.DispatchReply(lines[i]);
        i = (i + 1) % lines.size();
    }
    if (reporter.list().count() != TagList::kCapacity)
        state.SkipWithError("the list is not full");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(qz ? "QZ tags, full list" : "EPC tags, full list");
}
BENCHMARK(BM_DispatchParseAndAdd)->Arg(0)->Arg(1);

void BM_ParseAndAdd(benchmark::State& state)
{
    const bool qz = state.range(0) != 0;
    const QStringList lines = tagLines(qz);
    TagReporter reporter;
    fill(reporter, lines);
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reporter.ParseTagEvent(lines[i]));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(qz ? "QZ tags, full list" : "EPC tags, full list");
}
BENCHMARK(BM_ParseAndAdd)->Arg(0)->Arg(1);

// Every event a new tag: the full list drops its oldest entry each time.
void BM_ParseAndAddNewTags(benchmark::State& state)
{
    const QStringList lines = tagLines(false, 1000);
    TagReporter reporter;
    fill(reporter, lines.mid(0, 100));
    qsizetype i = 100;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reporter.ParseTagEvent(lines[i]));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndAddNewTags);

void BM_DecodeQzBlock(benchmark::State& state)
{
    // block placed 5 bytes into 32 loaded bytes: the search walks 40 positions
    QByteArray bytes(32, '\0');
    bytes.replace(5, 8, EncodeQzGf(42, 123456));
    QString code, number;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DecodeQzData(reinterpret_cast<const uint8_t*>(bytes.constData()), 32, code, number));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeQzBlock);

// The page on screen: events arrive in batches of lines between two passes of
// the event loop (the grid repaints once per pass), optionally sorted.
void BM_ThroughVisibleGrid(benchmark::State& state)
{
    const bool qz = state.range(0) != 0;
    const bool sorted = state.range(1) != 0;
    const int batch = int(state.range(2));
    const int refreshMs = int(state.range(3));
    const QStringList lines = tagLines(qz);
    TagReporter reporter;
    Dispatch d(reporter);
    TagListPage page(&reporter);
    page.resize(1000, 700);
    page.show();
    page.model()->setRefreshInterval(refreshMs);
    fill(reporter, lines);
    if (sorted)
        page.model()->cycleSort(kColRssi);
    QApplication::processEvents();
    qsizetype i = 0;
    for (auto _ : state) {
        for (int k = 0; k < batch; ++k) {
            d.dispatcher.DispatchReply(lines[i]);
            i = (i + 1) % lines.size();
        }
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetLabel(std::string(qz ? "QZ" : "EPC") + (sorted ? ", sorted by RSSI" : ", list order") + ", "
                   + std::to_string(batch) + " per pass, refresh " + std::to_string(refreshMs) + " ms");
}
// {QZ, sorted, lines per event-loop pass, refresh interval}
BENCHMARK(BM_ThroughVisibleGrid)
    ->Args({0, 0, 1, 0})
    ->Args({0, 0, 1, TagListModel::kDefaultRefreshMs})
    ->Args({0, 0, 10, TagListModel::kDefaultRefreshMs})
    ->Args({1, 0, 10, TagListModel::kDefaultRefreshMs})
    ->Args({0, 1, 1, 0})
    ->Args({0, 1, 1, TagListModel::kDefaultRefreshMs})
    ->Args({0, 1, 10, TagListModel::kDefaultRefreshMs});

// One full repaint of the grid with 100 rows: the cost of each event-loop
// pass that shows changes.
void BM_GridRepaint(benchmark::State& state)
{
    TagReporter reporter;
    TagListPage page(&reporter);
    page.resize(1000, 700);
    page.show();
    fill(reporter, tagLines(false));
    QApplication::processEvents();
    for (auto _ : state) {
        page.grid()->viewport()->update();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_GridRepaint);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runBenchmarks<QApplication>(argc, argv);
}
