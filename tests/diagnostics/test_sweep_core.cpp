// The spectrum sweep core: its commands, the frequency check, the point
// plot with max hold and both reflection layouts, snapshot and trace clear,
// the region fit and the settings, through the reader session as the window
// and tessaro-cli run it.

#include "IniFile.h"
#include "RfDebug.h"
#include "SessionFixture.h"
#include "SpectrumSweep.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// A sweep point line as the reader sends it: reply code 0109, the frequency
// (0.1 MHz) and the measurement bytes.
QString pointLine(int freq, const QByteArray& measurement)
{
    return QStringLiteral("0109%1").arg(freq, 4, 16, QLatin1Char('0')).toUpper()
        + QString::fromLatin1(measurement.toHex().toUpper());
}

class Sweep : public testsupport::SessionFixture
{
protected:
    SpectrumSweep& sweep = session.Sweep();
    RfDebug& rf = session.RFDebug();
    int tagEvents = 0;

    void SetUp() override
    {
        QObject::connect(&reporter, &TagReporter::tagStored, &reporter, [this] { ++tagEvents; });
    }
    void point(int freq, const QByteArray& measurement) { dispatcher.DispatchReply(pointLine(freq, measurement)); }
    std::optional<double> rssiAt(int freq) const { return sweep.trace(SweepTraceId::Rssi).valueAt(freq); }
};

} // namespace

TEST(SweepCommands, TextsOfStartAndStop)
{
    const struct
    {
        int mode;
        double start, stop;
        int step;
        const char* text;
    } rows[] = {
        {7, 865.0, 868.0, 1, "0109000721CA21E80002"}, // continuous, tx on, 200 kHz
        {1, 860.0, 930.0, 9, "0109000121982454000A"},
        {3, 800.25, 800.75, 0, "01090003" "1F42" "1F48" "0001"}, // halves go to the even neighbour
        {5, 999.0, 999.0, 4, "01090005" "2706" "2706" "0005"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SweepCommandText(r.mode, r.start, r.stop, r.step), QString::fromLatin1(r.text)) << r.text;
    EXPECT_EQ(SweepStopCommandText(7), QStringLiteral("01090006000000000000"));
    EXPECT_EQ(SweepStopCommandText(1), QStringLiteral("01090000000000000000"));
    EXPECT_EQ(SweepStopCommandText(6), QStringLiteral("01090006000000000000"));

    QStringList modes;
    for (const SweepStartControl& c : SweepStartControls())
        modes << QStringLiteral("%1=%2").arg(QLatin1String(c.name)).arg(c.mode);
    EXPECT_EQ(modes.join(' '), QStringLiteral("btnSweepStart1=1 btnSweepStart5=5 mnuSweepStart1_NoTx=1 "
                                              "mnuSweepStartCont_NoTx=3 mnuSweepStart1_TxOn=5 mnuSweepStartCont_TxOn=7"));
    EXPECT_EQ(SweepStepItems().first(), QStringLiteral("100 kHz"));
    EXPECT_EQ(SweepStepItems().at(kDefaultSweepStep), QStringLiteral("1 MHz"));
}

TEST(SweepCommands, FrequencyEditValues)
{
    const struct
    {
        const char* text;
        double value; // 0: invalid
    } rows[] = {
        {"865.0", 865.0}, {"865,5", 865.5}, {" 800 ", 800.0}, {"999", 999.0}, {"930,0 MHz", 930.0},
        {"799.9", 0},     {"999.1", 0},     {"1000", 0},      {"", 0},        {"abc", 0},
        {"8 65", 0},      {"nan", 0},       {"inf", 0},       {"865..0", 0},  {"-865", 0},
    };
    for (const auto& r : rows) {
        const std::optional<double> v = OnFrequencyValidate(QString::fromLatin1(r.text));
        if (r.value == 0)
            EXPECT_FALSE(v.has_value()) << r.text;
        else
            EXPECT_EQ(v.value_or(-1), r.value) << r.text;
    }
}

TEST(SweepCommands, ReflectionOfBothReaderFamilies)
{
    const struct
    {
        const char* what;
        int type;
        QByteArray m; // RSSI byte first
        double value;
        bool arrow;
        int a, b;
        bool second;
    } rows[] = {
        {"first model: A +3, B -4", 1, QByteArray::fromHex("108304"), 13.98, true, 3, -4, false},
        {"zero magnitudes, any sign", 0, QByteArray::fromHex("100080"), 0.0, true, 0, 0, false},
        {"long range: -200 tenths", 3, QByteArray::fromHex("10FF38"), -20.0, false, 0, 0, false},
        {"long range, fifth type", 4, QByteArray::fromHex("100064"), 10.0, false, 0, 0, false},
        {"second trace", 3, QByteArray::fromHex("10FF380001"), -20.0, false, 0, 0, true},
        {"trace byte without bit 0", 2, QByteArray::fromHex("1085030002"), 10 * std::log10(34.0), true, 5, -3, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto* m = reinterpret_cast<const uint8_t*>(r.m.constData());
        const std::optional<SweepReflection> refl = DecodeSweepReflection(m, int(r.m.size()), r.type);
        ASSERT_TRUE(refl.has_value());
        EXPECT_NEAR(refl->value, r.value, 0.005);
        EXPECT_EQ(refl->hasArrow, r.arrow);
        EXPECT_EQ(refl->a, r.a);
        EXPECT_EQ(refl->b, r.b);
        EXPECT_EQ(refl->secondTrace, r.second);
    }
    const uint8_t rssiOnly[] = {0x10, 0x83};
    EXPECT_FALSE(DecodeSweepReflection(rssiOnly, 2, 1).has_value());
}

TEST(SweepCommands, RegionFit)
{
    const std::vector<int> etsi{8657, 8663, 8669, 8675};
    const struct
    {
        const char* what;
        int region;
        std::vector<int> channels;
        SweepRange current, fitted;
    } rows[] = {
        {"overlapping range kept", 0, etsi, {860, 930}, {860, 930}},
        {"range beside the channels", 0, etsi, {902, 928}, {864, 870}},
        {"range below the channels", 0, etsi, {800, 850}, {864, 870}},
        {"touching the widened edge is kept", 0, etsi, {870, 900}, {870, 900}},
        {"no channels: kept", 5, {}, {902, 928}, {902, 928}},
        {"not configured", 240, etsi, {865, 868}, {800, 950}},
        {"unknown region", -1, {}, {865, 868}, {800, 950}},
    };
    for (const auto& r : rows) {
        const SweepRange got = FitSweepRange(r.region, r.channels, r.current);
        EXPECT_EQ(got.start, r.fitted.start) << r.what;
        EXPECT_EQ(got.stop, r.fitted.stop) << r.what;
    }
}

TEST_F(Sweep, MaxHoldKeepsTheLargerValue)
{
    identity.ReaderType = 3; // raw RSSI bytes
    for (bool maxHold : {true, false}) {
        sweep.mnuClearScreenClick();
        sweep.setMaxHold(maxHold);
        point(8660, QByteArray::fromHex("0A"));
        point(8660, QByteArray::fromHex("05"));
        EXPECT_EQ(rssiAt(8660).value_or(-1), maxHold ? 10 : 5) << maxHold;
        EXPECT_EQ(sweep.trace(SweepTraceId::Rssi).size(), 1);
    }
}

TEST_F(Sweep, PointsFromTheDispatcher)
{
    identity.ReaderType = 1;
    // Frequency and RSSI only: a point, no legend, no reflection.
    point(8660, QByteArray::fromHex("44"));
    EXPECT_EQ(rssiAt(8660).value_or(-1), 8); // nibbles 4/4 read as 8
    EXPECT_FALSE(sweep.legendVisible());
    EXPECT_TRUE(sweep.trace(SweepTraceId::Reflection1).isEmpty());
    EXPECT_TRUE(rf.arrows().empty());
    EXPECT_TRUE(sweep.inLegend(SweepTraceId::Rssi));
    EXPECT_FALSE(sweep.inLegend(SweepTraceId::Reflection1));

    // With the reflection: the legend, the trace and the arrow.
    point(8670, QByteArray::fromHex("448304"));
    EXPECT_TRUE(sweep.legendVisible());
    EXPECT_NEAR(sweep.trace(SweepTraceId::Reflection1).valueAt(8670).value_or(0), 13.98, 0.005);
    EXPECT_TRUE(sweep.inLegend(SweepTraceId::Reflection1));
    EXPECT_FALSE(sweep.inLegend(SweepTraceId::Reflection2));
    ASSERT_EQ(rf.arrows().size(), 1u);
    EXPECT_EQ(rf.arrows().back(), QPoint(3, -4));

    // The second trace by byte 6; reflection has no max hold.
    sweep.setMaxHold(true);
    point(8670, QByteArray::fromHex("4485030001"));
    point(8670, QByteArray::fromHex("4481000001"));
    EXPECT_NEAR(sweep.trace(SweepTraceId::Reflection2).valueAt(8670).value_or(0), 0.0, 1e-9);
    EXPECT_TRUE(sweep.inLegend(SweepTraceId::Reflection2));

    // Outside the axis: kept like any other; the traces stay ordered.
    point(0x0010, QByteArray::fromHex("11"));
    point(0xFFFF, QByteArray::fromHex("11"));
    const SweepTrace& rssi = sweep.trace(SweepTraceId::Rssi);
    ASSERT_EQ(rssi.size(), 4);
    EXPECT_EQ(rssi.at(0).freq, 0x10);
    EXPECT_EQ(rssi.at(3).freq, 0xFFFF);
    EXPECT_EQ(sweep.lastPoint().value_or(QPointF()), QPointF(6553.5, 2));
    EXPECT_EQ(tagEvents, 0);
}

TEST_F(Sweep, ShortRepliesAreIgnored)
{
    for (const char* line : {"0109", "010921", "010921CA", "0105", "010502", "01050283", "01050183FF"})
        dispatcher.DispatchReply(QString::fromLatin1(line));
    EXPECT_TRUE(sweep.trace(SweepTraceId::Rssi).isEmpty());
    EXPECT_EQ(sweep.SweepState(), 0);
    EXPECT_FALSE(rf.running());
    EXPECT_TRUE(rf.arrows().empty());
    EXPECT_EQ(tagEvents, 0); // they are no tag events either
}

TEST_F(Sweep, APointFollowsASweepStartedElsewhere)
{
    EXPECT_EQ(sweep.SweepState(), 0);
    point(8660, QByteArray::fromHex("44"));
    EXPECT_EQ(sweep.SweepState(), kSweepRunning);
    EXPECT_TRUE(sweep.SweepTimer().isActive());
    EXPECT_EQ(sweep.SweepTimer().interval(), kSweepPointTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 3000));
}

TEST_F(Sweep, SnapshotAndTraceClear)
{
    identity.ReaderType = 3;
    sweep.btnSnapshotClick(); // nothing to freeze: nothing happens
    EXPECT_TRUE(sweep.trace(SweepTraceId::Snapshot).isEmpty());

    point(8660, QByteArray::fromHex("0A0064"));
    point(8670, QByteArray::fromHex("0B0064"));
    sweep.btnSnapshotClick();
    EXPECT_EQ(sweep.trace(SweepTraceId::Snapshot).size(), 2);
    EXPECT_EQ(sweep.trace(SweepTraceId::Snapshot).valueAt(8670).value_or(-1), 11);
    EXPECT_TRUE(sweep.trace(SweepTraceId::Rssi).isEmpty());
    EXPECT_TRUE(sweep.trace(SweepTraceId::Reflection1).isEmpty());
    EXPECT_TRUE(sweep.inLegend(SweepTraceId::Snapshot));

    // A second snapshot with an empty live trace keeps the first.
    sweep.btnSnapshotClick();
    EXPECT_EQ(sweep.trace(SweepTraceId::Snapshot).size(), 2);

    // Trace clear: the snapshot first, then the live trace.
    point(8680, QByteArray::fromHex("0C0064"));
    sweep.mnuClearScreenClick();
    EXPECT_TRUE(sweep.trace(SweepTraceId::Snapshot).isEmpty());
    EXPECT_EQ(sweep.trace(SweepTraceId::Rssi).size(), 1);
    EXPECT_TRUE(sweep.trace(SweepTraceId::Reflection1).isEmpty());
    sweep.mnuClearScreenClick();
    EXPECT_TRUE(sweep.trace(SweepTraceId::Rssi).isEmpty());
    EXPECT_FALSE(sweep.lastPoint().has_value());
}

TEST_F(Sweep, StartAndStopOnTheLink)
{
    ASSERT_TRUE(connectReader());
    identity.ReaderType = 3;
    point(8660, QByteArray::fromHex("0A0064"));
    sweep.OnSweepTimer();

    ASSERT_TRUE(sweep.setStartFreqText(QStringLiteral("865.0")));
    ASSERT_TRUE(sweep.setStopFreqText(QStringLiteral("868,0")));
    sweep.setStepIndex(1);
    const int before = int(reader.received.size());
    // Continuous with tx on keeps the reflection traces.
    ASSERT_TRUE(sweep.btnSweepStart1Click(7));
    EXPECT_EQ(sweep.SweepState(), 7);
    EXPECT_EQ(sweep.axisMinimum(), 865.0);
    EXPECT_EQ(sweep.axisMaximum(), 868.0);
    EXPECT_FALSE(sweep.trace(SweepTraceId::Reflection1).isEmpty());
    EXPECT_EQ(sweep.SweepTimer().interval(), kSweepStartTimeoutMs);
    EXPECT_TRUE(sweep.SweepTimer().isActive());
    ASSERT_TRUE(sweep.btnSweepStopClick());
    EXPECT_EQ(sweep.SweepState(), 6); // until the timer ends it
    EXPECT_EQ(reader.sentSince(before),
              (QStringList{"0109000721CA21E80002", "01090006000000000000"}));
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 3000));

    // A single sweep without transmitter clears the reflection traces and
    // ends at once with its stop.
    ASSERT_TRUE(sweep.btnSweepStart1Click(0));
    EXPECT_EQ(sweep.SweepState(), 1);
    EXPECT_TRUE(sweep.trace(SweepTraceId::Reflection1).isEmpty());
    ASSERT_TRUE(sweep.btnSweepStopClick());
    EXPECT_EQ(sweep.SweepState(), 0);
    EXPECT_EQ(reader.received.last(), QStringLiteral("01090000000000000000"));
}

TEST_F(Sweep, InvalidFrequenciesSendNothing)
{
    ASSERT_TRUE(connectReader());
    const int before = int(reader.received.size());
    const struct
    {
        const char* start;
        const char* stop;
    } rows[] = {{"abc", "930"}, {"860", ""}, {"799", "930"}, {"860", "1000"}, {"930", "860"}};
    for (const auto& r : rows) {
        sweep.setStartFreqText(QString::fromLatin1(r.start));
        sweep.setStopFreqText(QString::fromLatin1(r.stop));
        EXPECT_FALSE(sweep.frequenciesValid()) << r.start << " " << r.stop;
        EXPECT_FALSE(sweep.btnSweepStart1Click(1));
        EXPECT_EQ(sweep.SweepState(), 0);
    }
    EXPECT_EQ(reader.received.size(), before);
    EXPECT_EQ(sweep.startFreqText(), QStringLiteral("930")); // the text stays as typed
}

TEST_F(Sweep, AReaderThatNeverAnswers)
{
    ASSERT_TRUE(connectReader());
    reader.silent << QStringLiteral("0109");
    ASSERT_TRUE(sweep.btnSweepStart1Click(5)); // not awaited
    EXPECT_EQ(sweep.SweepState(), 5);
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 3000));
}

TEST_F(Sweep, TheLinkDropsWhileASweepRuns)
{
    ASSERT_TRUE(connectReader());
    ASSERT_TRUE(sweep.btnSweepStart1Click(7));
    point(8660, QByteArray::fromHex("44"));
    reader.dropConnection();
    ASSERT_TRUE(waitUntil([&] { return !comm.IsConnected(); }, 3000));
    EXPECT_NE(sweep.SweepState(), 0); // the state survives the link ...
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 3000)); // ... until its timer
    EXPECT_EQ(sweep.trace(SweepTraceId::Rssi).size(), 1);
}

TEST_F(Sweep, AFloodOfPoints)
{
    identity.ReaderType = 1;
    sweep.setMaxHold(true);
    QRandomGenerator rng(7);
    for (int i = 0; i < 20000; ++i) {
        QByteArray m(int(rng.bounded(1, 8)), '\0');
        for (char& c : m)
            c = char(rng.bounded(256));
        point(8000 + int(rng.bounded(2000)), m);
    }
    for (SweepTraceId id : {SweepTraceId::Rssi, SweepTraceId::Reflection1, SweepTraceId::Reflection2}) {
        const SweepTrace& t = sweep.trace(id);
        EXPECT_LE(t.size(), 2000);
        for (int i = 1; i < t.size(); ++i)
            ASSERT_LT(t.at(i - 1).freq, t.at(i).freq);
    }
    EXPECT_EQ(rf.arrows().size(), size_t(kMaxMixerArrows));
    EXPECT_EQ(tagEvents, 0);
}

TEST_F(Sweep, RangeFollowsTheRegion)
{
    ASSERT_TRUE(connectReader());
    reader.channels[0] = {8657, 8663, 8669, 8675}; // 865.7-867.5 MHz
    sweep.setRange(902, 928);
    regions.ApplyRegion(true, 0); // the channels are not known yet: the range stays
    EXPECT_EQ(sweep.startFreq(), 902.0);
    point(9100, QByteArray::fromHex("44"));

    // The end of the channel list fits the range and clears the traces.
    ASSERT_TRUE(regions.ReadChannelList());
    EXPECT_EQ(sweep.startFreq(), 864.0);
    EXPECT_EQ(sweep.stopFreq(), 870.0);
    EXPECT_EQ(sweep.startFreqText(), QStringLiteral("864.0"));
    EXPECT_EQ(sweep.axisMinimum(), 864.0);
    EXPECT_EQ(sweep.axisMaximum(), 870.0);
    EXPECT_TRUE(sweep.trace(SweepTraceId::Rssi).isEmpty());

    // An overlapping range stays.
    sweep.setRange(860, 930);
    regions.ApplyRegion(true, 0);
    EXPECT_EQ(sweep.startFreq(), 860.0);
    EXPECT_EQ(sweep.stopFreq(), 930.0);
}

TEST_F(Sweep, Settings)
{
    IniFile ini;
    ini.fromText(QStringLiteral("[spectrum]\r\nregion=3\r\nstartfreq=865,5\r\nstopfreq=868\r\nstepfreq=1\r\n"
                                "maxhold=1\r\nother=x\r\n"));
    sweep.loadSettings(ini);
    EXPECT_EQ(sweep.startFreq(), 865.5);
    EXPECT_EQ(sweep.stopFreqText(), QStringLiteral("868.0"));
    EXPECT_EQ(sweep.stepIndex(), 1);
    EXPECT_TRUE(sweep.maxHold());

    sweep.setRange(860.5, 930);
    sweep.setMaxHold(false);
    sweep.saveSettings(ini);
    EXPECT_EQ(ini.toText(), QStringLiteral("[spectrum]\r\nregion=3\r\nstartfreq=860.5\r\nstopfreq=930\r\nstepfreq=1\r\n"
                                           "maxhold=0\r\nother=x\r\n"));

    // Values no control can take.
    ini.fromText(QStringLiteral("[spectrum]\r\nstartfreq=abc\r\nstopfreq=5000\r\nstepfreq=42\r\n"));
    sweep.loadSettings(ini);
    EXPECT_EQ(sweep.startFreq(), kDefaultSweepStart);
    EXPECT_FALSE(sweep.stopFreqValid()); // shown, marked invalid
    EXPECT_FALSE(sweep.frequenciesValid());
    EXPECT_EQ(sweep.stepIndex(), kDefaultSweepStep);
    EXPECT_FALSE(sweep.maxHold());
}
