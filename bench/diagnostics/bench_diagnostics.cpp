// Sweep points per second through the reader session's dispatcher into the
// visible "Spectrum" chart with max hold on, beside the reader's wire limit
// (a 115200-baud link carries about 500 points a second), and one whole
// repaint of the chart with a 1,000-point trace (60 Hz leaves 16.7 ms a frame).
#include "BenchSupport.h"
#include "ReaderSession.h"
#include "ReplyDispatcher.h"
#include "SpectrumPage.h"
#include "SpectrumSweep.h"

#include <QApplication>
#include <QLineSeries>
#include <QStringList>
#include <QtCharts/QChartView>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTracePoints = 1000;

// One pass of a sweep from 800.0 MHz in 100 kHz steps, transmitter on:
// frequency, RSSI byte and the two mixer DC values of the first models.
QStringList sweepLines(int pass)
{
    QStringList lines;
    for (int i = 0; i < kTracePoints; ++i) {
        const int freq = 8000 + i;
        const int rssi = (i * 7 + pass * 3) % 16;
        lines << QStringLiteral("0109%1%2%3%4")
                     .arg(freq, 4, 16, QLatin1Char('0'))
                     .arg(rssi << 4 | rssi, 2, 16, QLatin1Char('0'))
                     .arg(0x80 | (i % 100), 2, 16, QLatin1Char('0'))
                     .arg(i % 90, 2, 16, QLatin1Char('0'))
                     .toUpper();
    }
    return lines;
}

struct Chart
{
    bench::FixedPrompts prompts{UserPrompts::Answer::Ok};
    ReaderSession session{prompts};
    SpectrumPage page{session.Sweep(), prompts};
    QList<QStringList> passes;

    Chart()
    {
        session.Sweep().setMaxHold(true);
        session.Sweep().setRange(800, 899.9);
        session.Sweep().btnSweepStart1Click(0); // no link: only the axis and the state
        for (int pass = 0; pass < 4; ++pass)
            passes << sweepLines(pass);
        page.resize(1000, 700);
        page.show();
        QApplication::processEvents();
    }
};

// Points arrive in batches between two passes of the event loop, as the
// link delivers them. forced = 1: every batch is drawn at once (series
// brought up to date and the chart painted); 0: the page draws at most once
// a frame, as in the program.
void BM_SweepPointsIntoVisibleChart(benchmark::State& state)
{
    const int batch = int(state.range(0));
    const bool forced = state.range(1) != 0;
    Chart c;
    ReplyDispatcher& dispatcher = c.session.Dispatcher();
    qsizetype i = 0;
    int pass = 0;
    for (auto _ : state) {
        for (int k = 0; k < batch; ++k) {
            dispatcher.DispatchReply(c.passes[pass][i]);
            if (++i == kTracePoints) {
                i = 0;
                pass = (pass + 1) % int(c.passes.size());
            }
        }
        if (forced) {
            c.page.flush();
            c.page.ChartView1->viewport()->repaint();
        }
        QApplication::processEvents();
    }
    c.page.flush();
    if (c.page.SeriesRSSI1->count() != std::min<qsizetype>(kTracePoints, state.iterations() * batch))
        state.SkipWithError("the chart does not show the trace");
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetLabel(std::to_string(batch) + " points per pass, " + (forced ? "drawn every pass" : "drawn once a frame"));
}
BENCHMARK(BM_SweepPointsIntoVisibleChart)
    ->Args({8, 1})    // 500 points/s at 60 passes a second
    ->Args({100, 1})
    ->Args({1, 0})
    ->Args({100, 0})
    ->Unit(benchmark::kMicrosecond);

// One whole repaint of the chart with 1,000 points in the RSSI trace (with
// its point markers) and 1,000 in the reflection trace.
void BM_ChartRepaint(benchmark::State& state)
{
    Chart c;
    for (const QString& line : c.passes[0])
        c.session.Dispatcher().DispatchReply(line);
    c.page.flush();
    QApplication::processEvents();
    if (c.page.SeriesRSSI1->count() != kTracePoints || c.page.SeriesREFL1->count() != kTracePoints)
        state.SkipWithError("the traces are not full");
    for (auto _ : state)
        c.page.ChartView1->viewport()->repaint();
    state.SetLabel("1000-point RSSI and reflection traces, 1000x700 page");
}
BENCHMARK(BM_ChartRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runBenchmarks<QApplication>(argc, argv);
}
