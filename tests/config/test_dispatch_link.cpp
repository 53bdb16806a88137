// The reply dispatcher of the reader session on the real communication
// module, talking to the in-memory reader with scripted answers.
#include "SessionFixture.h"

#include <gtest/gtest.h>

namespace {

class DispatchOverLink : public testsupport::SessionFixture
{
protected:
    QList<QPair<QString, quint32>> console;
    QStringList tagLines;

    void SetUp() override
    {
        reader.scripted.insert("010101", "0101025403\rDONE\r");
        reader.scripted.insert("010489", "0103890A\rDONE\r");
        reader.scripted.insert("010A", "010A0B40\rDONE\r");
        reader.plugInto(comm.Port());
        QObject::connect(&comm, &TFormComm::ConsoleLine, [this](const QString& l, quint32 rgb) { console.append({l, rgb}); });
        dispatcher.setTagEventHandler([this](const QString& l) { tagLines << l; });
        // No register handler in these tests: register replies are tag lines here.
        dispatcher.setHandler(0x103, {});
    }
    // Connects with the start-up sequence of a quiet connection.
    void connectQuietly()
    {
        ASSERT_TRUE(connectPort(FakeReader::portName(), kProtocolStandard, 0, true));
        ASSERT_TRUE(testsupport::waitUntil([&] { return reader.received.contains("010489") && !comm.IsCommandPending(); }, 5000));
    }
};

TEST_F(DispatchOverLink, StartupIdentifiesSilentlyAndMenuQueriesAnswer)
{
    identity.ReaderType = 2;
    connectQuietly();
    EXPECT_EQ(identity.FirmwareVersion, 0x254);
    EXPECT_EQ(identity.ReaderType, 3);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(tagLines, QStringList{"0103890A"}); // no register handler in this test
    bool replyLogged = false;
    for (const auto& [line, rgb] : console)
        replyLogged |= line.endsWith("\t0101025403") && rgb == 0x008000;
    EXPECT_TRUE(replyLogged);

    EXPECT_TRUE(dispatcher.mnuGetVersionClick());
    EXPECT_EQ(prompts.texts(), QStringList{"Firmware version: tRELL Vexa v254"});
    EXPECT_EQ(comm.LastReplyCode(), 0x0101);

    EXPECT_TRUE(dispatcher.mnuGetTemperatureClick());
    EXPECT_EQ(prompts.texts().value(1), QString::fromUtf8("Reader temperature: 20.6 \u00B0C"));
    EXPECT_EQ(prompts.shown.size(), 2);
}

TEST_F(DispatchOverLink, FailedReplyStatusStillUpdatesIdentityButFailsTheQuery)
{
    connectQuietly();
    reader.scripted.insert("010101", "5101029901\rDONE\r");
    prompts.answers.enqueue(UserPrompts::Answer::Ok);    // the version box
    prompts.answers.enqueue(UserPrompts::Answer::Abort); // the communication error
    EXPECT_FALSE(dispatcher.mnuGetVersionClick());
    EXPECT_EQ(identity.FirmwareVersion, 0x299);
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].text, "Firmware version: tRELL Sola v299");
    EXPECT_TRUE(prompts.shown[1].text.startsWith("Communication error: 0x0101"));
}

TEST_F(DispatchOverLink, ReaderLinesSteerTheLink)
{
    connectQuietly();
    const int before = int(reader.received.count("010101"));
    reader.send("TEST\r");
    ASSERT_TRUE(testsupport::waitUntil([&] { return dispatcher.testModeWarning(); }, 3000));
    EXPECT_TRUE(WarningPageShown(comm.IsOpen(), dispatcher.testModeWarning(), false));

    // A restarted reader is identified again.
    reader.send("START v2\r");
    ASSERT_TRUE(testsupport::waitUntil([&] { return reader.received.count("010101") > before; }, 3000));

    dispatcher.VersionQueryPending = true;
    dispatcher.TemperatureQueryPending = true;
    comm.Disconnect(false);
    EXPECT_FALSE(dispatcher.VersionQueryPending);
    EXPECT_FALSE(dispatcher.TemperatureQueryPending);
    EXPECT_EQ(identity.FirmwareVersion, 0x254); // kept while disconnected
    EXPECT_FALSE(WarningPageShown(comm.IsOpen(), dispatcher.testModeWarning(), false));

    // Connecting forgets the version until the reader tells it again.
    reader.scripted.remove("010101");
    prompts.answers.enqueue(UserPrompts::Answer::Ok);
    ASSERT_TRUE(comm.ConnectTo(FakeReader::portName(), 9600, kProtocolStandard, 0, true));
    EXPECT_EQ(identity.FirmwareVersion, kFirmwareUnknown);
}

TEST_F(DispatchOverLink, WithoutADispatcherTheLinkStillEndsCommands)
{
    // A tool that installs no dispatcher gets the link's own line handling:
    // DONE still ends commands, and nothing reaches the identity.
    comm.SetReplyDispatcher({});
    connectQuietly();
    EXPECT_EQ(comm.LastReplyText(), "0103890A");
    EXPECT_EQ(identity.FirmwareVersion, kFirmwareUnknown);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

} // namespace
