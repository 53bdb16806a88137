// Regions: the regions file, the channel list replies and their watchdog, the
// frequency panel's state and the steps of the region dialog.
#include "RegisterFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Feeds one 0x10F reply through the dispatcher as the link would.
void channelLine(ReplyDispatcher& d, const QString& hexPayload)
{
    d.DispatchReply(QStringLiteral("010F") + hexPayload);
}

TEST(RegionsFile, FieldRulesQuotesAndBadLines)
{
    RegionTable t;
    const QString text = QStringLiteral(
        "index;name;hopping;group\r\n"
        "7;Chile;1;3\r\n"
        "150;Too far;1;1\r\n"             // outside 0-99: ignored
        "x;Position two;0;2\r\n"          // not a number: its position (2)
        "20;;Gap;;0;;1\r\n"               // ";;" is one separator: name "Gap", hopping "0", group 1
        "21;\"Semi;colon\";'2';1\r\n"      // quoted ";" does not separate; "2" is not below "1"
        "22;Half\r\n"                     // missing fields
        "\r\n"
        "23;Bad group;1;three\r\n");
    EXPECT_EQ(ParseRegionsText(text, t), 6);
    struct Row { int index; const char* name; bool hopping; int group; };
    const Row rows[] = {
        {7, "Chile", true, 3},     {2, "Position two", false, 2}, {20, "Gap", false, 1},
        {21, "Semi;colon", true, 1}, {22, "Half", false, 0},      {23, "Bad group", true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(t[size_t(r.index)].Name, QString::fromUtf8(r.name));
        EXPECT_EQ(t[size_t(r.index)].HoppingRequired, r.hopping);
        EXPECT_EQ(t[size_t(r.index)].HardwareGroup, r.group);
    }
    EXPECT_TRUE(t[1].Name.isEmpty()); // the header is no region
}

TEST(RegionsFile, FileOrBuiltInTable)
{
    ReaderIdentity identity;
    ScriptedPrompts prompts;
    ReplyDispatcher dispatcher(identity, prompts);
    RegisterTable table;
    FrequencyRegions regions(table, dispatcher);

    QTemporaryDir dir;
    EXPECT_FALSE(regions.LoadRegions(dir.filePath("tessaro_regions.txt")));
    EXPECT_EQ(regions.region(15).Name, "Russia 1F");
    EXPECT_EQ(regions.region(1).HardwareGroup, 2);
    EXPECT_TRUE(regions.region(1).HoppingRequired);
    EXPECT_TRUE(regions.region(6).Name.isEmpty());
    EXPECT_EQ(regions.editRegionItems(), QStringList({"« UNKNOWN »", "NONE"}));

    QFile f(dir.filePath("tessaro_regions.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("header\n7;Chile;1;3\n");
    f.close();
    EXPECT_TRUE(regions.LoadRegions(f.fileName()));
    EXPECT_EQ(regions.region(7).Name, "Chile");
    EXPECT_TRUE(regions.region(0).Name.isEmpty()); // the file replaces the whole table
}

// The fuzz target's seeds are regions files as they come (CR LF, LF, Latin-1,
// UTF-8 with a byte-order mark); each defines its regions when loaded.
TEST(RegionsFile, SeedCorpusFilesLoad)
{
    ReaderIdentity identity;
    ScriptedPrompts prompts;
    ReplyDispatcher dispatcher(identity, prompts);
    RegisterTable table;
    FrequencyRegions regions(table, dispatcher);
    const QDir seeds(QStringLiteral(TESSARO_SOURCE_DIR "/tests/config/corpus/fuzz_regions"));
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_GE(names.size(), 4);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(regions.LoadRegions(seeds.filePath(name)));
        int named = 0;
        for (const TRegionInfo& r : regions.regions())
            named += r.Name.isEmpty() ? 0 : 1;
        EXPECT_GE(named, 1);
    }
    regions.LoadRegions(seeds.filePath(QStringLiteral("latin1.txt")));
    EXPECT_EQ(regions.region(30).Name, QString::fromUtf8("España"));
    regions.LoadRegions(seeds.filePath(QStringLiteral("utf8_bom.txt")));
    EXPECT_EQ(regions.region(31).Name, QString::fromUtf8("Türkiye"));
}

class RegionsTest : public RegisterFixture
{
};

TEST_F(RegionsTest, ChannelLinesFillTheirRegionAndDropWhatDoesNotFit)
{
    regions.ApplyRegion(true, 0);
    dispatcher.ListReadCount = 0;
    channelLine(dispatcher, "0021D1");   // 3 bytes: frequency in bytes 1-2
    channelLine(dispatcher, "000221D7"); // 4 bytes: frequency in bytes 2-3
    channelLine(dispatcher, "9621D1");   // region 150: dropped
    EXPECT_EQ(regions.region(0).ChannelCount, 2);
    EXPECT_EQ(regions.region(0).Channels[1], 8663);
    EXPECT_EQ(dispatcher.ListReadCount, 2);
    EXPECT_EQ(regions.frequencyChannelItems(),
              QStringList({QLocale().toString(865.7, 'f', 1) + " MHz", QLocale().toString(866.3, 'f', 1) + " MHz"}));
    channelLine(dispatcher, "");
    EXPECT_EQ(dispatcher.ListReadCount, ReplyDispatcher::kListComplete);

    // A list of 51 lines: the 51st does not fit a plan.
    dispatcher.ListReadCount = 0;
    for (int i = 0; i < 51; ++i)
        channelLine(dispatcher, QStringLiteral("01%1").arg(9000 + i, 4, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(regions.region(1).ChannelCount, 50);
    EXPECT_EQ(regions.region(1).Channels[49], 9049);
    EXPECT_EQ(regions.region(0).ChannelCount, 2);
}

// Found by fuzzing: a list that starts with another region's line used to
// append the current region's lines to what the previous list had left, so
// the panel outgrew its 50 channels and item i was no longer channel i.
TEST_F(RegionsTest, PanelListMirrorsTheRecordWhenAListStartsWithAnotherRegion)
{
    regions.ApplyRegion(true, 0);
    auto itemsOfRecord = [&] {
        QStringList items;
        const TRegionInfo& r = regions.region(0);
        for (int i = 0; i < r.ChannelCount; ++i)
            items << ChannelText(r.Channels[size_t(i)]);
        return items;
    };
    dispatcher.ListReadCount = 0;
    for (int i = 0; i < 3; ++i)
        channelLine(dispatcher, QStringLiteral("00%1").arg(8650 + i, 4, 16, QLatin1Char('0')).toUpper());
    channelLine(dispatcher, "");
    ASSERT_EQ(regions.frequencyChannelItems().size(), 3);

    for (int list = 0; list < 3; ++list) {
        SCOPED_TRACE(list);
        dispatcher.ListReadCount = 0;
        channelLine(dispatcher, "0521D1"); // region 5 first
        for (int i = 0; i < 49; ++i)
            channelLine(dispatcher, QStringLiteral("00%1").arg(9000 + list * 100 + i, 4, 16, QLatin1Char('0')).toUpper());
        channelLine(dispatcher, "");
        EXPECT_EQ(regions.region(0).ChannelCount, 50);
        EXPECT_EQ(regions.region(0).Channels[0], 8650); // channel 1 is what the earlier list left
        EXPECT_EQ(regions.region(0).Channels[49], 9000 + list * 100 + 48);
        EXPECT_EQ(regions.frequencyChannelItems(), itemsOfRecord());
    }

    // A shorter list for the region again: the panel shrinks with the record.
    dispatcher.ListReadCount = 0;
    channelLine(dispatcher, "0021D1");
    EXPECT_EQ(regions.frequencyChannelItems(), itemsOfRecord());
    EXPECT_EQ(regions.frequencyChannelItems().size(), 1);
}

TEST_F(RegionsTest, ChannelListWatchdogRestartsWithEveryLine)
{
    reader.endlessChannelList = true; // a line every 100 ms, never an end
    ASSERT_TRUE(connectReader());
    QElapsedTimer clock;
    clock.start();
    // The lines stop after 1.5 s: the watchdog fires 1 s after the last one.
    QTimer::singleShot(1500, &reader, [&] { reader.stopEndless(); });
    EXPECT_FALSE(regions.ReadChannelList());
    // Well past one watchdog period (it restarted), and about one after the stop.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_LT(clock.elapsed(), 4500);
    EXPECT_GT(regions.region(0).ChannelCount, 10);
}

TEST_F(RegionsTest, RegionFollowsRegister89AndShowsInThePanel)
{
    QSignalSpy changed(&regions, &FrequencyRegions::regionChanged);
    const uint8_t etsi[] = {0x00};
    table.applyReply(0x89, etsi, 1);
    ASSERT_EQ(regions.CurrentRegion(), 0);
    EXPECT_FALSE(regions.regionWarningVisible());
    EXPECT_EQ(regions.editRegionItems().first(), "ETSI countries");
    EXPECT_EQ(regions.editRegionIndex(), 0);
    EXPECT_FALSE(regions.regionPanelClickable());
    const uint8_t none[] = {0xF2};
    table.applyReply(0x89, none, 1);
    EXPECT_EQ(regions.CurrentRegion(), 242);
    EXPECT_TRUE(regions.regionWarningVisible());
    EXPECT_EQ(regions.editRegionIndex(), 1);
    EXPECT_TRUE(regions.regionPanelClickable());
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(regions.panelRules(true).editRegionEnabled);
    EXPECT_FALSE(regions.panelRules(true).setEnabled);
    EXPECT_TRUE(regions.panelRules(true).regionPanelEnabled);
    EXPECT_FALSE(regions.panelRules(false).regionPanelEnabled);
}

TEST_F(RegionsTest, HoppingBoxByUserModeAndRegion)
{
    struct Row { int mode; int region; bool editable; };
    const Row rows[] = {
        {UserModeBasic, 0, false},   {UserModeExpert, 0, true},
        {UserModeExpert, 1, false},  // FCC requires hopping
        {UserModeExpert, 240, false}, // unknown counts as required
        {UserModeTorve, 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.region);
        regions.setUserMode(r.mode);
        regions.ApplyRegion(true, r.region);
        EXPECT_EQ(regions.hopEditable(), r.editable);
    }
}

TEST(RegionDialogLayout, Steps)
{
    // Reader type 2 has three variants; the others combine regions 2 and 3.
    RegionDialogLayout l = RegionDialogStep(0, 2, true);
    EXPECT_TRUE(l.titleShown);
    EXPECT_EQ(l.prompt, "Select reader hardware model");
    EXPECT_TRUE(l.cancelShown);
    EXPECT_FALSE(l.backShown);
    EXPECT_FALSE(l.okEnabled);
    EXPECT_EQ(l.columnShown, (std::array<bool, 3>{true, true, true}));
    EXPECT_TRUE(l.pictureCaption[2].endsWith("\ntRELL Duna\nRegion 3"));

    l = RegionDialogStep(0, 1, true);
    EXPECT_EQ(l.columnShown, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(l.columnTitle[1], "Region 2 && 3");
    EXPECT_TRUE(l.pictureCaption[1].endsWith("\ntRELL Sola\nRegion 2&3"));
    EXPECT_TRUE(RegionDialogStep(0, 4, true).pictureCaption[0].isEmpty());

    struct Row { int step; int type; std::array<bool, 3> shown; };
    const Row rows[] = {
        {1, 2, {true, false, false}}, {2, 2, {false, true, false}}, {3, 2, {false, false, true}},
        {2, 1, {false, true, true}},  {3, 3, {false, true, true}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step * 10 + r.type);
        const RegionDialogLayout c = RegionDialogStep(r.step, r.type, false);
        EXPECT_EQ(c.columnShown, r.shown);
        EXPECT_FALSE(c.titleShown);
        EXPECT_EQ(c.prompt, "Select country / frequency region");
        EXPECT_TRUE(c.warning.startsWith("It is important to ensure"));
        EXPECT_TRUE(c.cancelShown);
        EXPECT_FALSE(c.backShown);
        EXPECT_EQ(c.columnTitle[1], "Region 2");
    }
    EXPECT_TRUE(RegionDialogStep(1, 2, true).backShown);
    EXPECT_FALSE(RegionDialogStep(1, 2, true).cancelShown);

    QStringList third;
    for (int i : RegionGroupIndexes(BuiltInRegions(), 3))
        third << BuiltInRegions()[size_t(i)].Name;
    EXPECT_EQ(third, QStringList({"Brazil", "China, Singapore, Thailand", "Australia", "Korea", "New Zealand", "Japan",
                                  "Malaysia", "Taiwan", "Philippines"}));
    EXPECT_EQ(RegionListName("ETSI 865-868"), "ETSI countries");
    EXPECT_TRUE(RegionHint("FCC countries").startsWith("FCC countries: \r\nArgentina"));
    EXPECT_TRUE(RegionHint("Japan").isEmpty());
}

} // namespace
