// The RF debug stream and the tag activity counts through the reader
// session: arrows from data replies and from the sweep, the running state,
// and the minute ring fed by tag events.

#include "RfDebug.h"
#include "SessionFixture.h"
#include "TagActivity.h"
#include "TagEvent.h"

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

class RFDebugTest : public testsupport::SessionFixture
{
protected:
    RfDebug& rf = session.RFDebug();
};

} // namespace

TEST_F(RFDebugTest, DataRepliesBecomeArrows)
{
    const struct
    {
        const char* line;
        QPoint arrow;
        double size;
    } rows[] = {
        {"0105028503", {5, -3}, 5.83},
        {"0105020080", {0, 0}, 0.0},
        {"010502FFFF", {127, 127}, 179.6}, // beyond the axes: drawn off the chart
        {"01050281820000", {1, 2}, 2.24},  // bytes after B are not read
    };
    for (const auto& r : rows) {
        dispatcher.DispatchReply(QString::fromLatin1(r.line));
        ASSERT_FALSE(rf.arrows().empty());
        EXPECT_EQ(rf.arrows().back(), r.arrow) << r.line;
        EXPECT_NEAR(rf.ArrowSize(), r.size, 0.01) << r.line;
    }
    EXPECT_TRUE(rf.running());
    EXPECT_EQ(rf.RFDebugTimer().interval(), kRfDebugDataTimeoutMs);

    // At most 100: the 101st removes the first.
    rf.ClearArrows();
    for (int i = 0; i < kMaxMixerArrows + 1; ++i)
        rf.AddMixerArrow(i, -i);
    ASSERT_EQ(rf.arrows().size(), size_t(kMaxMixerArrows));
    EXPECT_EQ(rf.arrows().front(), QPoint(1, -1));
    EXPECT_EQ(rf.arrows().back(), QPoint(100, -100));
    ASSERT_TRUE(waitUntil([&] { return !rf.running(); }, 3000));
}

TEST_F(RFDebugTest, StartAndStopOnTheLink)
{
    ASSERT_TRUE(connectReader());
    rf.AddMixerArrow(1, 1);
    const int before = int(reader.received.size());
    ASSERT_TRUE(rf.btnRFDebugStartClick());
    EXPECT_TRUE(rf.arrows().empty());
    EXPECT_TRUE(rf.running());
    EXPECT_EQ(rf.RFDebugTimer().interval(), kRfDebugStartTimeoutMs);
    ASSERT_TRUE(rf.btnRFDebugStopClick());
    EXPECT_FALSE(rf.running());
    EXPECT_EQ(reader.sentSince(before), (QStringList{"0105020132", "010500"}));

    // Data still arriving after the stop runs it again until it stops for 0.5 s.
    reader.send("0105028A8A\r\n");
    ASSERT_TRUE(waitUntil([&] { return rf.running(); }, 2000));
    ASSERT_TRUE(waitUntil([&] { return !rf.running(); }, 2000));

    // A reader that does not answer the start: the running state ends 1.5 s later.
    reader.silent << QStringLiteral("0105");
    EXPECT_FALSE(rf.btnRFDebugStartClick());
    EXPECT_TRUE(rf.running());
    ASSERT_TRUE(waitUntil([&] { return !rf.running(); }, 3000));
}

TEST(TagActivityCounts, MinuteRing)
{
    struct Row
    {
        const char* what;
        QList<QTime> events;
        QList<QPair<QTime, int>> expect;
        int ring;
    };
    const QList<Row> rows = {
        {"three at 10:15:59, one at 10:16:00",
         {QTime(10, 15, 59), QTime(10, 15, 59), QTime(10, 15, 59), QTime(10, 16, 0)},
         {{QTime(10, 15), 3}, {QTime(10, 16), 1}},
         10 * 60 + 16},
        {"07:59 is passed on the way to 08:00",
         {QTime(7, 58, 10), QTime(7, 59, 0), QTime(8, 0, 5)},
         {{QTime(7, 58), 1}, {QTime(7, 59), 1}, {QTime(8, 0), 1}},
         8 * 60},
        {"first event after the start at 00:05", {QTime(0, 5, 30)}, {{QTime(0, 0), 0}, {QTime(0, 5), 1}}, 5},
        {"around midnight", {QTime(23, 59, 1), QTime(0, 0, 1)}, {{QTime(23, 59), 1}, {QTime(0, 0), 1}}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TagActivity a;
        EXPECT_EQ(a.ringPosition(), -1);
        for (const QTime& t : r.events)
            a.CountTagActivityAt(t);
        for (const auto& [t, n] : r.expect)
            EXPECT_EQ(a.count(t.hour() * 60 + t.minute()), n) << t.toString().toStdString();
        EXPECT_EQ(a.ringPosition(), r.ring);
        int total = 0;
        for (int n : a.counts())
            total += n;
        EXPECT_EQ(total, int(r.events.size()));
    }
}

TEST(TagActivityCounts, GapsAndTheAxis)
{
    TagActivity a;
    a.CountTagActivityAt(QTime(7, 58));
    a.CountTagActivityAt(QTime(8, 0));
    // An event at 07:59 (a day later) goes forward around the day from 08:00:
    // every minute on the way is cleared, 07:58 included; 08:00, where the
    // way starts, keeps its count.
    a.CountTagActivityAt(QTime(7, 59));
    EXPECT_EQ(a.count(7 * 60 + 58), 0);
    EXPECT_EQ(a.count(8 * 60), 1);
    EXPECT_EQ(a.count(7 * 60 + 59), 1);

    // The eleventh event in one minute switches the axis to automatic, for good.
    for (int i = 0; i < TagActivity::kFixedMaximum; ++i)
        a.CountTagActivityAt(QTime(9, 0));
    EXPECT_FALSE(a.axisAutomatic());
    a.CountTagActivityAt(QTime(9, 0));
    EXPECT_TRUE(a.axisAutomatic());
    EXPECT_EQ(a.maximumCount(), 11);
    a.ResetActivity();
    EXPECT_EQ(a.maximumCount(), 0);
    EXPECT_EQ(a.ringPosition(), -1);
    EXPECT_TRUE(a.axisAutomatic());
}

TEST_F(RFDebugTest, TagEventsCountInTheActivityGraph)
{
    TagActivity& activity = session.Activity();
    activity.setClock([] { return QTime(12, 34, 56); });
    TagEventFields f;
    SetShortStatus(f, 1, 0x60);
    f.Data = QByteArray::fromHex("E2003412AB00000000000001");
    const QString line = BuildTagEventLine(OutputMessageFormat{}, f);
    dispatcher.DispatchReply(line);
    dispatcher.DispatchReply(line);
    dispatcher.DispatchReply(QStringLiteral("4001")); // no data: not counted
    EXPECT_EQ(activity.count(12 * 60 + 34), 2);
}
