// tessaro-cli sweep as a binary against reader-sim: one line per frequency
// for every layout the reader sends, the command-line checks, and the
// readers that fail it.

#include "LinkTestSupport.h"
#include "CliRun.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;

CliRun runSweep(const QStringList& simArgs, const QStringList& sweepArgs)
{
    return testsupport::runCliAgainstSim(simArgs, QStringList{QStringLiteral("sweep")} + sweepArgs, 30000);
}

QStringList column(const QStringList& lines, int index, QChar sep = QLatin1Char('\t'))
{
    QStringList out;
    for (const QString& line : lines.mid(1))
        out << line.section(sep, index, index);
    return out;
}

} // namespace

TEST(CliSweep, OneLinePerFrequency)
{
    const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d\\d)?$"));
    struct Row
    {
        const char* what;
        QStringList sim;
        QStringList sweep;
        QStringList frequencies;
        QStringList traces; // per line
    };
    const QStringList fiveSteps{"865.0", "865.5", "866.0", "866.5", "867.0", "867.5", "868.0"};
    const QList<Row> rows = {
        {"transmitter off", {"--type", "1"}, {"--step", "500"}, fiveSteps, QStringList(7, QString())},
        {"first model, tx on", {"--type", "1"}, {"--step", "500", "--tx"}, fiveSteps, QStringList(7, "1")},
        {"long range, two ports",
         {"--type", "3", "--sweep-traces", "2"},
         {"--step", "1000", "--tx"},
         {"865.0", "865.0", "866.0", "866.0", "867.0", "867.0", "868.0", "868.0"},
         {"1", "2", "1", "2", "1", "2", "1", "2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const CliRun run = runSweep(r.sim + QStringList{"--sweep-rate", "500"},
                                    QStringList{"--start", "865", "--stop", "868"} + r.sweep);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_FALSE(run.lines.isEmpty());
        EXPECT_EQ(run.lines.first(), QStringLiteral("Frequency [MHz]\tRSSI\tReflection\tTrace"));
        EXPECT_EQ(column(run.lines, 0), r.frequencies);
        EXPECT_EQ(column(run.lines, 3), r.traces);
        for (const QString& v : column(run.lines, 1))
            EXPECT_TRUE(number.match(v).hasMatch()) << v.toStdString();
        for (const QString& v : column(run.lines, 2))
            EXPECT_TRUE(v.isEmpty() || number.match(v).hasMatch()) << v.toStdString();
    }
}

TEST(CliSweep, ContinuousWithMaxHoldAsCsv)
{
    const CliRun run = runSweep({"--type", "1", "--sweep-rate", "200"},
                                {"--start", "860", "--stop", "870", "--step", "1000", "--continuous", "--seconds",
                                 "1", "--max-hold", "--csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 12);
    EXPECT_EQ(run.lines.first(), QStringLiteral("Frequency [MHz],RSSI,Reflection,Trace"));
    EXPECT_EQ(run.lines.at(1), QStringLiteral("860.0,") + run.lines.at(1).section(',', 1, 1) + QStringLiteral(",,"));
}

TEST(CliSweep, BadCommandLines)
{
    testsupport::SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp-server", "0"}));
    const QStringList port{"--port", sim.address(), "sweep"};
    const QStringList range{"--start", "865", "--stop", "868", "--step", "500"};
    linktest::expectCliRuns({
        {port + QStringList{"--start", "865", "--stop", "868"}, 2, "", "needs --start, --stop and --step"},
        {port + QStringList{"--start", "86x", "--stop", "868", "--step", "500"}, 2, "", "800-999 MHz"},
        {port + QStringList{"--start", "865", "--stop", "1200", "--step", "500"}, 2, "", "800-999 MHz"},
        {port + QStringList{"--start", "868", "--stop", "865", "--step", "500"}, 2, "", "must not lie above"},
        {port + QStringList{"--start", "865", "--stop", "868", "--step", "150"}, 2, "", "--step needs"},
        {port + range + QStringList{"--continuous"}, 2, "", "go together"},
        {port + range + QStringList{"--seconds", "3"}, 2, "", "go together"},
        {port + range + QStringList{"--bogus"}, 2, "", "unexpected argument --bogus"},
    });
}

TEST(CliSweep, ReadersThatFailIt)
{
    const QStringList range{"--start", "865", "--stop", "868", "--step", "500"};
    // Never answers: the sweep ends by its timer with nothing to print.
    CliRun run = runSweep({"--fault", "silent,code=0109"}, range);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.lines.isEmpty());
    EXPECT_TRUE(run.err.contains("no sweep points")) << run.err.toStdString();
    // Refuses the sweep.
    run = runSweep({"--fault", "fail,code=0109,status=6"}, range);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("refused the sweep (6109)")) << run.err.toStdString();
    // Goes away instead of sweeping.
    run = runSweep({"--fault", "disconnect,code=0109"}, range);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("connection lost")) << run.err.toStdString();
}

// tessaro-cli rfdebug: the arrows as the "RF Debug" page gets them, and the
// readers that refuse the stream, stay silent or go away.
TEST(CliRfDebug, PrintsTheArrowsOfTheStream)
{
    CliRun run = testsupport::runCliAgainstSim({"--type", "1"}, {"rfdebug", "--seconds", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_GE(run.lines.size(), 3);
    EXPECT_EQ(run.lines.first(), QStringLiteral("A\tB\tLength"));
    for (const QString& line : run.lines.mid(1)) {
        const QStringList f = line.split('\t');
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        const double a = f[0].toDouble(), b = f[1].toDouble();
        EXPECT_NEAR(f[2].toDouble(), std::sqrt(a * a + b * b), 0.051) << line.toStdString();
    }

    const struct
    {
        QStringList sim, args;
        const char* stderrHas;
        int exitCode;
    } rows[] = {
        {{}, {"rfdebug"}, "rfdebug needs --seconds N", 2},
        {{}, {"rfdebug", "--seconds", "1", "--fast"}, "unexpected argument --fast", 2},
        {{"--fault", "fail,code=0105,status=6"}, {"rfdebug", "--seconds", "1"}, "refused the RF debug stream", 1},
        {{"--fault", "disconnect,code=0105"}, {"rfdebug", "--seconds", "1"}, "connection lost", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        run = testsupport::runCliAgainstSim(r.sim, r.args);
        EXPECT_EQ(run.exitCode, r.exitCode);
        EXPECT_TRUE(run.err.contains(QLatin1String(r.stderrHas))) << run.err.toStdString();
    }
}
