// A stream of tag events from reader-sim through the reader session (the
// link, the reply dispatcher, the output-message panel and the tag reporter)
// into the visible tag list page, as the main window shows it.

#include "QtPrinters.h"
#include "GridList.h"
#include "LinkTestSupport.h"
#include "SessionFixture.h"
#include "TagListModel.h"
#include "TagListPage.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Chain
{
    testsupport::SimProcess sim;
    ScriptedPrompts prompts;
    ReaderSession session{prompts};
    TFormComm& comm = session.Comm();
    TagReporter& reporter = session.Reporter();
    TagListPage page{&reporter};
    int tagLines = 0;

    Chain()
    {
        session.Dispatcher().setTagEventHandler([this](const QString& line) {
            if (reporter.ParseTagEvent(line))
                ++tagLines;
        });
        page.resize(900, 500);
        page.show();
    }
    ~Chain()
    {
        comm.Disconnect(true);
        sim.stop();
    }
    bool start(const QStringList& simArgs)
    {
        if (!sim.start(QStringList{QStringLiteral("--tcp-server"), QStringLiteral("0")} + simArgs))
            return false;
        return linktest::connectTo(comm, sim.address());
    }
    QString cell(int row, int column) const { return page.model()->index(row, column).data().toString(); }
};

} // namespace

TEST(TagsFromReaderSim, BurstsShowInTheGrid)
{
    Chain c;
    // 1000 events a second in bursts of 20 lines: 13 kinds, three tags of each
    ASSERT_TRUE(c.start({"--tag-rate", "1000", "--tag-burst", "20", "--tag-distinct", "39", "--tags",
                         "epc,sgtin,std,vehicle,qzclear,qz,qzlong,qzbad1,qzbad2,wiegand26,wiegand37,magstripe,custom"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return c.tagLines >= 400; }, 10000)) << c.tagLines;
    ASSERT_TRUE(testsupport::waitUntil([&] { return c.page.model()->rowCount() == 39; }));

    // every line the link delivered is counted once: none lost or split
    c.page.model()->flush();
    int seen = 0;
    for (int row = 0; row < 39; ++row) {
        seen += c.cell(row, kColCount).toInt();
        EXPECT_FALSE(c.cell(row, kColDescription).isEmpty()) << row;
    }
    EXPECT_EQ(seen, c.tagLines);
    EXPECT_EQ(c.cell(2, kColDescription), QStringLiteral("TORVE UHF STD - 000002"));
    EXPECT_EQ(c.cell(7, kColDescription), QStringLiteral("TORVE UHF QZ failed to decode (invalid parity)"));

    // a new output format: prefix "<", suffix ">", antenna byte, no status
    c.page.mnuClearScreenClick();
    const int before = c.tagLines;
    ASSERT_TRUE(c.comm.SendCommand(QStringLiteral("0203") + "220000013C000000013E000000", 1000, false));
    EXPECT_EQ(c.reporter.format().prefixText(), QStringLiteral("<"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return c.tagLines >= before + 100; }, 10000));
    c.page.model()->flush();
    ASSERT_GT(c.page.model()->rowCount(), 0);
    for (int row = 0; row < c.page.model()->rowCount(); ++row) {
        EXPECT_EQ(c.cell(row, kColRssi), QStringLiteral("0")) << row;
        const int antenna = c.cell(row, kColAntenna).toInt();
        EXPECT_TRUE(antenna >= 1 && antenna <= 4) << row;
    }
}
