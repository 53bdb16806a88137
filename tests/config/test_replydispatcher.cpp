#include "ReplyDispatcher.h"
#include "ReaderLink.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Records what the dispatcher asks of the link.
struct RecordingLink : ReaderLink
{
    int completed = 0;
    int startups = 0;
    int lastReplyCode = -1;
    QStringList sent;
    bool open = true;
    bool sendResult = true;
    void CompleteCommand() override { ++completed; }
    void StartStartupTimer() override { ++startups; }
    void SetLastReplyCode(int code) override { lastReplyCode = code; }
    bool SendCommand(const QString& text, int timeoutMs, bool ask) override
    {
        sent << QStringLiteral("%1/%2/%3").arg(text).arg(timeoutMs).arg(ask);
        return sendResult;
    }
    bool IsOpen() const override { return open; }
    // Not used by the dispatcher.
    QString LastReplyText() const override { return {}; }
    bool WaitForListRead(int, const std::function<bool()>& endSeen) override { return endSeen(); }
    void ConsoleLog(const QString&, quint32) override {}
    bool IsConnected() const override { return open; }
    bool IsOsdp() const override { return false; }
    int BaudRate() const override { return 9600; }
    void SetBaudRate(int) override {}
};

class Dispatcher : public ::testing::Test
{
protected:
    ReaderIdentity identity;
    ScriptedPrompts prompts;
    RecordingLink link;
    ReplyDispatcher d{identity, prompts};
    QStringList tagLines;
    QStringList logged;
    int uiUpdates = 0;
    QList<Reply> handled;

    void SetUp() override
    {
        d.setLink(&link);
        d.setTagEventHandler([this](const QString& line) { tagLines << line; });
        QObject::connect(&d, &ReplyDispatcher::consoleLog, [this](const QString& t, unsigned rgb) {
            EXPECT_EQ(rgb, 0x008000u);
            logged << t;
        });
        QObject::connect(&d, &ReplyDispatcher::updateUiRequested, [this] { ++uiUpdates; });
    }
    void handle(int code)
    {
        ASSERT_TRUE(d.setHandler(code, [this](const Reply& r) { handled << r; }));
    }
};

TEST_F(Dispatcher, LinkLinesAndTagEventPath)
{
    handle(0x102);
    const struct
    {
        QString line;
        bool toTags;
        int completed, startups, replyCode;
        bool testMode;
    } rows[] = {
        {"DONE", false, 1, 0, -1, false},
        {"DONE ", true, 0, 0, 0, false},
        {"done", true, 0, 0, 0, false},     // 'do' is not hex
        {"START123", false, 0, 1, -1, false},
        {"ASTART", true, 0, 0, 0, false},
        {"TEST", false, 0, 0, -1, true},
        {"0106AB", true, 0, 0, 0x0106, false},
        {"010EAB", true, 0, 0, 0x010E, false},
        {"0106A", true, 0, 0, 0x0106, false}, // odd last character ignored
        {"#NAK(03)", true, 0, 0, 0, false},
        {"01", true, 0, 0, 0, false},        // one byte: code 0
        {"", true, 0, 0, 0, false},
        {"01FB1234", false, 0, 0, 0x01FB, false},
        {"0103", true, 0, 0, 0x0103, false}, // no register handler yet: tag path
    };
    for (const auto& r : rows) {
        link = RecordingLink{};
        tagLines.clear();
        logged.clear();
        d.SetTestMode(false);
        d.DispatchReply(r.line);
        const std::string where = r.line.toStdString();
        EXPECT_EQ(tagLines, r.toTags ? QStringList{r.line} : QStringList{}) << where;
        EXPECT_EQ(link.completed, r.completed) << where;
        EXPECT_EQ(link.startups, r.startups) << where;
        EXPECT_EQ(link.lastReplyCode, r.replyCode) << where;
        EXPECT_EQ(d.testModeWarning(), r.testMode) << where;
        EXPECT_EQ(logged, r.line.isEmpty() ? QStringList{} : QStringList{r.line}) << where;
    }
    EXPECT_TRUE(handled.isEmpty());
}

TEST_F(Dispatcher, HandlersGetPayloadOfTheirLength)
{
    handle(0x102);
    handle(0x103);
    handle(0x10C);
    handle(0x314);
    const struct
    {
        QString line;
        bool handled;
        int uiUpdates;
    } rows[] = {
        {"0102" + QString(20, '0'), false, 0},
        {"0102" + QString(22, '0'), true, 0},
        {"0103", false, 1},   // refresh in any case
        {"010389", false, 0}, // placeholder row replaced below
        {"010C", false, 0},
        {"010C04", true, 1},  // refresh after the handler
        {"0314010203040506", false, 0},
        {"031401020304050607", true, 0},
        {"5314010203040506070809", true, 0}, // failed status dispatches by its low bits
    };
    for (const auto& r : rows) {
        if (r.line == "010389")
            continue;
        handled.clear();
        uiUpdates = 0;
        d.DispatchReply(r.line);
        const std::string where = r.line.toStdString();
        EXPECT_EQ(handled.size(), r.handled ? 1 : 0) << where;
        EXPECT_EQ(uiUpdates, r.uiUpdates) << where;
        EXPECT_TRUE(tagLines.isEmpty()) << where;
    }
    handled.clear();
    d.DispatchReply("01038900F0");
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled[0].code, 0x0103);
    EXPECT_EQ(handled[0].payload, QByteArray::fromHex("8900F0"));
    EXPECT_EQ(handled[0].line, "01038900F0");
    d.DispatchReply("5314010203040506070809");
    EXPECT_EQ(handled.last().code, 0x5314);
    EXPECT_EQ(link.lastReplyCode, 0x5314);
}

TEST_F(Dispatcher, ChannelListEndsOnShortEntry)
{
    handle(0x10F);
    const struct
    {
        QString line;
        bool handled;
        bool ends;
    } rows[] = {
        {"010F", true, true},
        {"010F00", true, true},
        {"010F0001", false, false},
        {"010F000102", true, false},
    };
    for (const auto& r : rows) {
        handled.clear();
        d.ListReadCount = 3;
        d.DispatchReply(r.line);
        EXPECT_EQ(handled.size(), r.handled ? 1 : 0) << r.line.toStdString();
        EXPECT_EQ(d.ListReadCount, r.ends ? 255 : 3) << r.line.toStdString();
    }
    d.DispatchReply("DONE");
    EXPECT_EQ(d.ListReadCount, 255);
}

TEST_F(Dispatcher, RegistryAcceptsOnlyTableKinds)
{
    for (int code : {0x101, 0x10A, 0x1FB, 0x106, 0x10E, 0x000, 0xFFF, -1, 0x1000})
        EXPECT_FALSE(d.setHandler(code, [](const Reply&) {})) << code;
    EXPECT_TRUE(d.setHandler(0x20C, [](const Reply&) {}));
    EXPECT_TRUE(d.hasHandler(0x20C));
    EXPECT_TRUE(d.setHandler(0x20C, {}));
    EXPECT_FALSE(d.hasHandler(0x20C));
    d.DispatchReply("020C0104ABCD");
    EXPECT_EQ(tagLines, QStringList{"020C0104ABCD"});
}

TEST_F(Dispatcher, VersionRepliesSetTheIdentity)
{
    const struct
    {
        QString line;
        int type, firmware, r2000;
        QString status;
    } rows[] = {
        {"0101", 1, 0x999, 0x02060000, ""},
        {"01010254", 1, 0x254, 0x02060000, "Firmware version: v254"},
        {"0101031903", 3, 0x319, 0x02060000, "Firmware version: v319"},
        {"0101031903020700F0", 3, 0x319, 0x020700F0, "Firmware version: v319"},
        {"01010319030007000F", 3, 0x319, 0x02060000, "Firmware version: v319"},
        {"5101031904", 4, 0x319, 0x02060000, "Firmware version: v319"},
        {"010102", 1, 0x999, 0x02060000, ""},
        {"010102A1", 1, 0x2A1, 0x02060000, "Firmware version: v2A1"},
    };
    for (const auto& r : rows) {
        identity.ReaderType = 2; // a type picked by hand is overwritten
        identity.R2000Version = 0x01000000;
        uiUpdates = 0;
        d.DispatchReply(r.line);
        const std::string where = r.line.toStdString();
        EXPECT_EQ(identity.ReaderType, r.type) << where;
        EXPECT_EQ(identity.FirmwareVersion, r.firmware) << where;
        EXPECT_EQ(identity.R2000Version, r.r2000) << where;
        EXPECT_EQ(StatusFirmwareText(identity), r.status) << where;
        EXPECT_EQ(uiUpdates, 1) << where;
    }
    EXPECT_TRUE(prompts.shown.isEmpty()); // nobody asked
    EXPECT_EQ(link.completed, 0);
    EXPECT_TRUE(tagLines.isEmpty());
}

TEST_F(Dispatcher, VersionQueryShowsTheAnswerOnce)
{
    EXPECT_TRUE(d.mnuGetVersionClick());
    EXPECT_EQ(link.sent, QStringList{"010101/1000/1"});
    EXPECT_TRUE(d.VersionQueryPending);
    d.DispatchReply("0101025401");
    EXPECT_FALSE(d.VersionQueryPending);
    EXPECT_EQ(link.completed, 1);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "Firmware version: tRELL Sola v254");
    EXPECT_EQ(prompts.shown[0].icon, UserPrompts::Icon::Information);
    d.DispatchReply("0101031903");
    EXPECT_EQ(prompts.shown.size(), 1);

    // Closing the link ends an unanswered query.
    d.mnuGetVersionClick();
    d.OnLinkClosed();
    d.DispatchReply("0101025401");
    EXPECT_EQ(prompts.shown.size(), 1);
}

TEST_F(Dispatcher, TemperatureReplies)
{
    EXPECT_TRUE(d.mnuGetTemperatureClick());
    EXPECT_EQ(link.sent, QStringList{"010A/1000/1"});
    d.DispatchReply("010A0B");
    EXPECT_TRUE(d.TemperatureQueryPending);
    EXPECT_DOUBLE_EQ(d.ReaderTemperature, 0.0);
    EXPECT_TRUE(prompts.shown.isEmpty());

    d.DispatchReply("010A0B40");
    EXPECT_NEAR(d.ReaderTemperature, 20.58, 0.005);
    EXPECT_FALSE(d.TemperatureQueryPending);
    EXPECT_EQ(link.completed, 1);
    EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8("Reader temperature: 20.6 \u00B0C")});

    d.DispatchReply("510A0000"); // unasked, failed status: value still taken
    EXPECT_NEAR(d.ReaderTemperature, (-0.986) / 0.00335, 1e-9);
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(tagLines.isEmpty());
}

TEST_F(Dispatcher, QueriesWithoutLinkFailClearly)
{
    d.setLink(nullptr);
    EXPECT_FALSE(d.mnuGetVersionClick());
    EXPECT_EQ(prompts.texts(), QStringList{"Error: no connection"});
    d.DispatchReply("DONE"); // no link: nothing to complete, no crash
    d.DispatchReply("START");
}

TEST_F(Dispatcher, ConnectingForgetsTheFirmwareVersionOnly)
{
    d.DispatchReply("0101025403");
    identity.R2000Version = 0x02070000;
    d.OnLinkConnecting();
    EXPECT_EQ(identity.FirmwareVersion, kFirmwareUnknown);
    EXPECT_EQ(identity.ReaderType, 3);
    EXPECT_EQ(identity.R2000Version, 0x02070000);
}

TEST_F(Dispatcher, TestModeNeedsALineEverySecond)
{
    QList<bool> changes;
    QObject::connect(&d, &ReplyDispatcher::testModeChanged, [&](bool on) { changes << on; });
    QElapsedTimer clock;
    clock.start();
    d.DispatchReply("TEST");
    EXPECT_TRUE(d.testModeWarning());
    testsupport::waitUntil([&] { return clock.elapsed() >= 500; }, 2000);
    d.DispatchReply("TEST mode 2");
    // 1200 ms after the first line the warning would be gone had the second
    // line not restarted the hold time.
    testsupport::waitUntil([&] { return clock.elapsed() >= 1200; }, 2000);
    EXPECT_TRUE(d.testModeWarning());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !d.testModeWarning(); }, 3000));
    EXPECT_GE(clock.elapsed(), 1400); // hold time after the second line, timer slack allowed
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_TRUE(tagLines.isEmpty());
}

TEST(ReaderIdentityTexts, StatusAndWarningPage)
{
    ReaderIdentity id;
    EXPECT_EQ(StatusReaderTypeText(id), "tRELL Sola");
    EXPECT_EQ(StatusFirmwareText(id), "");
    id.FirmwareVersion = 0;
    EXPECT_EQ(StatusFirmwareText(id), "");
    id.FirmwareVersion = 0x998;
    EXPECT_EQ(StatusFirmwareText(id), "Firmware version: v998");
    id.ReaderType = 7;
    EXPECT_EQ(StatusReaderTypeText(id), "");
    EXPECT_EQ(StatusProtocolText(0), "Protocol: STANDARD");
    EXPECT_EQ(StatusProtocolText(1), "Protocol: OSDP");
    EXPECT_FALSE(id.setReaderTypeIfKnown(5));
    EXPECT_TRUE(id.setReaderTypeIfKnown(4));
    EXPECT_EQ(id.ReaderType, 4);

    EXPECT_FALSE(WarningPageShown(false, true, true));
    EXPECT_TRUE(WarningPageShown(true, true, false));
    EXPECT_TRUE(WarningPageShown(true, false, true));
    EXPECT_FALSE(WarningPageShown(true, false, false));
}

} // namespace
