// The dispatcher bound to the real communication module, talking to a reader
// played by the test on a loopback TCP port.
#include "CommReplyLink.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"
#include "TFormComm.h"
#include "TestSupport.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Answers each command line with the lines scripted for it.
class ScriptedReader : public QObject
{
public:
    QHash<QString, QByteArray> answers;
    QStringList commands;
    QPointer<QTcpSocket> socket;

    ScriptedReader()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this] {
                pending += socket->readAll();
                int end;
                while ((end = int(pending.indexOf("\r\n"))) >= 0) {
                    const QString line = QString::fromLatin1(pending.left(end));
                    pending.remove(0, end + 2);
                    commands << line;
                    socket->write(answers.value(line));
                }
            });
        });
    }
    QString portName() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
    void send(const QByteArray& bytes) { socket->write(bytes); }

private:
    QTcpServer server;
    QByteArray pending;
};

class DispatchOverLink : public ::testing::Test
{
protected:
    ScriptedPrompts prompts;
    ReaderIdentity identity;
    TFormComm comm{&prompts};
    ReplyDispatcher dispatcher{identity, prompts};
    CommReplyLink binding{comm, dispatcher};
    ScriptedReader reader;
    QList<QPair<QString, quint32>> console;
    QStringList tagLines;

    void SetUp() override
    {
        reader.answers.insert("010101", "0101025403\rDONE\r");
        reader.answers.insert("010489", "0103890A\rDONE\r");
        reader.answers.insert("010A", "010A0B40\rDONE\r");
        comm.SetPortSelectorFactory([port = reader.portName()] {
            auto s = std::make_unique<PresetPortSelector>();
            s->port = port;
            return std::unique_ptr<PortSelector>(std::move(s));
        });
        QObject::connect(&comm, &TFormComm::ConsoleLine, [this](const QString& l, quint32 rgb) { console.append({l, rgb}); });
        dispatcher.setTagEventHandler([this](const QString& l) { tagLines << l; });
    }
    void connectQuietly()
    {
        ASSERT_TRUE(comm.Connect(true));
        ASSERT_TRUE(testsupport::waitUntil([&] { return reader.commands.contains("010489") && !comm.IsCommandPending(); }, 5000));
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
    reader.answers.insert("010101", "5101029901\rDONE\r");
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
    const int before = int(reader.commands.count("010101"));
    reader.send("TEST\r");
    ASSERT_TRUE(testsupport::waitUntil([&] { return dispatcher.testModeWarning(); }, 3000));
    EXPECT_TRUE(WarningPageShown(comm.IsOpen(), dispatcher.testModeWarning(), false));

    // A restarted reader is identified again.
    reader.send("START v2\r");
    ASSERT_TRUE(testsupport::waitUntil([&] { return reader.commands.count("010101") > before; }, 3000));

    dispatcher.VersionQueryPending = true;
    dispatcher.TemperatureQueryPending = true;
    comm.Disconnect(false);
    EXPECT_FALSE(dispatcher.VersionQueryPending);
    EXPECT_FALSE(dispatcher.TemperatureQueryPending);
    EXPECT_EQ(identity.FirmwareVersion, 0x254); // kept while disconnected
    EXPECT_FALSE(WarningPageShown(comm.IsOpen(), dispatcher.testModeWarning(), false));

    // Connecting forgets the version until the reader tells it again.
    reader.answers.remove("010101");
    prompts.answers.enqueue(UserPrompts::Answer::Ok);
    ASSERT_TRUE(comm.Connect(true));
    EXPECT_EQ(identity.FirmwareVersion, kFirmwareUnknown);
}

TEST_F(DispatchOverLink, UnbindingLeavesTheLinkUsable)
{
    {
        ReaderIdentity other;
        ReplyDispatcher second(other, prompts);
        CommReplyLink temporary(comm, second);
    }
    // Owners may destroy the dispatcher before the binding: the link falls
    // back to its own line handling, so DONE still ends commands.
    ReaderIdentity other;
    auto second = std::make_unique<ReplyDispatcher>(other, prompts);
    CommReplyLink temporary(comm, *second);
    second.reset();
    connectQuietly();
    EXPECT_EQ(comm.LastReplyText(), "0103890A");
    EXPECT_EQ(identity.FirmwareVersion, kFirmwareUnknown);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(DispatchOverLink, AdapterOnlyLeavesRoutingToTheCaller)
{
    ReaderIdentity other;
    ReplyDispatcher second(other, prompts);
    {
        CommReplyLink adapter(comm);
        second.setLink(&adapter);
        comm.SetReplyDispatcher([&](const QString& line) { second.DispatchReply(line); });
        connectQuietly();
        EXPECT_EQ(other.FirmwareVersion, 0x254);
        EXPECT_TRUE(second.mnuGetVersionClick());
        second.setLink(nullptr);
    }
    EXPECT_EQ(prompts.texts(), QStringList{"Firmware version: tRELL Vexa v254"});
    comm.SetReplyDispatcher({});
}

} // namespace
