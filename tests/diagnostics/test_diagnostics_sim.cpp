// reader-sim's sweeps and RF debug stream through the reader session: what
// the stand-in reader measures arrives in the sweep's traces and the RF debug
// arrows over STANDARD and OSDP.

#include "RfDebug.h"
#include "SessionFixture.h"
#include "SpectrumSweep.h"

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

class SweepSim : public testsupport::SessionFixture
{
protected:
    SpectrumSweep& sweep = session.Sweep();
    RfDebug& rf = session.RFDebug();

    void range(const char* start, const char* stop, int stepIndex)
    {
        sweep.setStartFreqText(QString::fromLatin1(start));
        sweep.setStopFreqText(QString::fromLatin1(stop));
        sweep.setStepIndex(stepIndex);
    }
    int points(SweepTraceId id) const { return sweep.trace(id).size(); }
};

} // namespace

TEST_F(SweepSim, SingleSweepsOfBothReaderFamilies)
{
    struct Row
    {
        const char* what;
        QStringList sim;
        int mode;
        int reflection1, reflection2; // points expected
        bool arrows;
    };
    // 865.0-868.0 MHz in 500 kHz steps: 7 frequencies.
    const QList<Row> rows = {
        {"transmitter off: RSSI only", {"--type", "1"}, 1, 0, 0, false},
        {"first model, tx on: mixer DC values", {"--type", "1"}, 5, 7, 0, true},
        {"long range, tx on: return loss", {"--type", "3"}, 5, 7, 0, false},
        {"long range, two ports", {"--type", "3", "--sweep-traces", "2"}, 5, 7, 7, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(connectSim(r.sim + QStringList{"--sweep-rate", "200"}));
        sweep.mnuClearScreenClick();
        sweep.mnuClearScreenClick();
        session.RFDebug().ClearArrows();
        range("865.0", "868.0", 4);
        ASSERT_TRUE(sweep.btnSweepStart1Click(r.mode));
        ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 5000));
        EXPECT_EQ(points(SweepTraceId::Rssi), 7);
        EXPECT_EQ(sweep.trace(SweepTraceId::Rssi).at(0).freq, 8650);
        EXPECT_EQ(sweep.trace(SweepTraceId::Rssi).at(6).freq, 8680);
        EXPECT_EQ(points(SweepTraceId::Reflection1), r.reflection1);
        EXPECT_EQ(points(SweepTraceId::Reflection2), r.reflection2);
        EXPECT_EQ(sweep.legendVisible(), r.reflection1 > 0);
        EXPECT_EQ(rf.arrows().size(), r.arrows ? 7u : 0u);
        // The other readers on the region's channels (865.7-867.5 MHz) stand
        // out of the noise floor.
        const SweepTrace& rssi = sweep.trace(SweepTraceId::Rssi);
        EXPECT_GT(rssi.valueAt(8660).value_or(0), rssi.valueAt(8680).value_or(99));
        comm.Disconnect(true);
        sim.stop();
    }
}

TEST_F(SweepSim, ContinuousSweepUntilStopped)
{
    ASSERT_TRUE(connectSim({"--type", "3", "--sweep-rate", "400"}));
    range("860", "870", 9); // 11 frequencies
    ASSERT_TRUE(sweep.btnSweepStart1Click(7));
    // More points than one pass: it goes round.
    int plotted = 0;
    QObject::connect(&sweep, &SpectrumSweep::pointPlotted, &sweep, [&](int trace) { plotted += trace == 0; });
    ASSERT_TRUE(waitUntil([&] { return plotted > 30; }, 5000)) << plotted;
    EXPECT_EQ(points(SweepTraceId::Rssi), 11);
    ASSERT_TRUE(sweep.btnSweepStopClick());
    EXPECT_EQ(sweep.SweepState(), 6);
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 3000));
    const int after = plotted;
    EXPECT_FALSE(waitUntil([&] { return plotted > after + 1; }, 700)); // the reader has stopped
}

TEST_F(SweepSim, RangeTheReaderRefuses)
{
    ASSERT_TRUE(connectSim({}));
    // The program never sends a reversed range; a reader answers one with a failure.
    EXPECT_FALSE(comm.SendCommand(SweepCommandText(1, 868, 865, 0), 1000, false));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("6109"));
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("01090001"), 1000, false));
    EXPECT_TRUE(comm.SendCommand(SweepStopCommandText(1), 1000, false));
}

TEST_F(SweepSim, RfDebugStream)
{
    ASSERT_TRUE(connectSim({"--type", "1"}));
    ASSERT_TRUE(rf.btnRFDebugStartClick());
    ASSERT_TRUE(waitUntil([&] { return rf.arrows().size() >= 10; }, 5000));
    for (const QPoint& p : rf.arrows())
        EXPECT_LE(std::hypot(p.x(), p.y()), 60.0); // the antenna's reflection, with noise
    EXPECT_TRUE(rf.running());
    ASSERT_TRUE(rf.btnRFDebugStopClick());
    ASSERT_TRUE(waitUntil([&] { return !rf.running(); }, 3000));
    const size_t after = rf.arrows().size();
    EXPECT_FALSE(waitUntil([&] { return rf.arrows().size() > after + 1; }, 500));
}

TEST_F(SweepSim, OverOsdpThePointsAnswerThePolls)
{
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--osdp", "--address", "3", "--type", "1", "--sweep-rate", "200"}));
    ASSERT_TRUE(connectPort(sim.address(), kProtocolOsdp, 3));
    ASSERT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));
    comm.StartPolling();
    range("865.0", "868.0", 9);
    ASSERT_TRUE(sweep.btnSweepStart1Click(5));
    ASSERT_TRUE(waitUntil([&] { return points(SweepTraceId::Rssi) == 4; }, 5000)) << points(SweepTraceId::Rssi);
    EXPECT_EQ(points(SweepTraceId::Reflection1), 4);
    ASSERT_TRUE(rf.btnRFDebugStartClick()); // acknowledged: no box
    ASSERT_TRUE(waitUntil([&] { return rf.arrows().size() >= 3; }, 5000));
    ASSERT_TRUE(rf.btnRFDebugStopClick());
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('|').toStdString();
}
