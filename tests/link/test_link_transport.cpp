// SendCommand and its outcomes against a bare TCP peer the test controls.
#include "LinkTestSupport.h"
#include "ScriptedPrompts.h"
#include "TFormComm.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace linktest;
using Answer = UserPrompts::Answer;

namespace {

class Transport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rec.attach(comm);
        ASSERT_TRUE(connectTo(comm, peer.portName()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !peer.socket.isNull(); }));
    }
    // The peer answers every command with these bytes.
    void answerWith(const QByteArray& bytes)
    {
        peer.onLine = [this, bytes](const QString&) { peer.send(bytes); };
    }
    ScriptedPrompts prompts;
    TFormComm comm{&prompts};
    RawPeer peer;
    Recorder rec;
};

} // namespace

TEST_F(Transport, ReplyAndDoneEndTheCommand)
{
    answerWith("0101025401\r\nDONE\r\n");
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
    EXPECT_EQ(peer.lines, QStringList{QStringLiteral("010101")});
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("0101025401"));
    EXPECT_EQ(comm.LastReplyCode(), 0x0101);
    EXPECT_EQ(comm.PendingCode(), 0x0101);
    EXPECT_EQ(rec.console.value(0), QStringLiteral("010101"));
    EXPECT_EQ(rec.colours.value(0), kColorOlive);
    EXPECT_EQ(rec.dispatched, (QStringList{QStringLiteral("0101025401"), QStringLiteral("DONE")}));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(Transport, EmptyTextSendsNothing)
{
    EXPECT_TRUE(comm.SendCommand(QString(), 1000, true));
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(peer.received.isEmpty());
    EXPECT_TRUE(rec.console.isEmpty());
}

TEST_F(Transport, FailureStatusAsksAbortOrIgnore)
{
    struct Row
    {
        QByteArray reply;
        bool ask;
        Answer answer;
        bool expected;
        int boxes;
    };
    const Row rows[] = {
        {"610101\r\nDONE\r\n", true, Answer::Ignore, true, 1},
        {"610101\r\nDONE\r\n", true, Answer::Abort, false, 1},
        {"510101\r\nDONE\r\n", false, Answer::Ignore, false, 0},
        {"410101\r\nDONE\r\n", true, Answer::Abort, true, 0}, // status 4 is no failure
        // what follows "DONE" (a tag event in the same chunk) is not the answer
        {"510101\r\nDONE\r\n40010000\r\n", false, Answer::Ignore, false, 0},
        {"410101\r\nDONE\r\n62030000\r\n", true, Answer::Abort, true, 0},
    };
    for (const Row& r : rows) {
        prompts.shown.clear();
        setAnswers(prompts, {r.answer});
        answerWith(r.reply);
        EXPECT_EQ(comm.SendCommand(QStringLiteral("010101"), 1000, r.ask), r.expected) << r.reply.toStdString();
        ASSERT_EQ(prompts.shown.size(), r.boxes) << r.reply.toStdString();
        if (r.boxes) {
            EXPECT_EQ(prompts.shown[0].text,
                      QStringLiteral("Communication error: 0x0101\n\nClick Abort to abort\nClick ignore to skip and continue"));
            EXPECT_EQ(prompts.shown[0].buttons, UserPrompts::Buttons::AbortIgnore);
        }
    }
}

TEST_F(Transport, TimeoutRetryThenSuccess)
{
    int seen = 0;
    peer.onLine = [&](const QString&) {
        if (++seen == 2)
            peer.send("0101025401\r\nDONE\r\n");
    };
    setAnswers(prompts, {Answer::Retry});
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 200, true));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: communication timeout")});
    EXPECT_EQ(prompts.shown.value(0).buttons, UserPrompts::Buttons::CancelRetry);
    EXPECT_EQ(peer.lines.size(), 2);
    EXPECT_FALSE(comm.IsCommandPending());
}

TEST_F(Transport, TimeoutCancelThenAbortOrIgnore)
{
    setAnswers(prompts, {Answer::Cancel, Answer::Ignore});
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010A"), 150, true));
    EXPECT_EQ(prompts.texts().value(1).left(27), QStringLiteral("Communication error: 0x010A"));
    prompts.shown.clear();
    setAnswers(prompts, {Answer::Cancel, Answer::Abort});
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 150, true));
    EXPECT_EQ(prompts.shown.size(), 2);
    prompts.shown.clear();
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 150, false)); // not asking: silent failure
    EXPECT_GE(t.elapsed(), 150); // never early
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// Nothing but the reply code ties a STANDARD answer to its command: the late
// answer of a command that timed out ends nothing it does not name.
TEST_F(Transport, LateAnswerDoesNotEndTheNextCommand)
{
    struct Row
    {
        const char* what;
        QByteArray late;  // arrives while the next command is awaited, before its own answer
        QByteArray own;   // the next command's own answer
        bool expected;
        const char* lastReply;
    };
    const Row rows[] = {
        {"own answer fails", "01048900\r\nDONE\r\n", "62030000\r\nDONE\r\n", false, "62030000"},
        {"own answer succeeds", "01048900\r\nDONE\r\n", "02030000\r\nDONE\r\n", true, "02030000"},
        {"both in one chunk", "", "01048900\r\nDONE\r\n62030000\r\nDONE\r\n", false, "62030000"},
        {"own answer is DONE alone", "01048900\r\nDONE\r\n", "DONE\r\n", true, nullptr},
    };
    for (const Row& r : rows) {
        peer.onLine = nullptr;
        EXPECT_FALSE(comm.SendCommand(QStringLiteral("010489"), 100, false)) << r.what;
        peer.onLine = [&](const QString& line) {
            if (line != QLatin1String("0203"))
                return;
            if (!r.late.isEmpty())
                peer.send(r.late);
            QTimer::singleShot(100, &comm, [&] { peer.send(r.own); });
        };
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(comm.SendCommand(QStringLiteral("0203"), 2000, false), r.expected) << r.what;
        EXPECT_GE(t.elapsed(), 90) << r.what; // ended by its own answer
        if (r.lastReply)
            EXPECT_EQ(comm.LastReplyText(), QString::fromLatin1(r.lastReply)) << r.what;
        EXPECT_FALSE(comm.IsCommandPending()) << r.what;
    }
    // Sent again after its time-out, a command gets two answers: the late
    // one ends the second sending, and the second answer ends nothing.
    int asked = 0;
    peer.onLine = [&](const QString& line) {
        if (line == QLatin1String("010101") && ++asked == 2)
            peer.send("0101025401\r\nDONE\r\n"); // the first one's answer, late
        if (line == QLatin1String("010A")) {
            peer.send("0101025401\r\nDONE\r\n"); // the second one's
            QTimer::singleShot(100, &comm, [&] { peer.send("610A\r\nDONE\r\n"); });
        }
    };
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010101"), 100, false));
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 1000, false));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("610A"));
}

TEST_F(Transport, TimeoutZeroReturnsAtOnceRepliesStillArrive)
{
    answerWith("0104890A\r\nDONE\r\n");
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010489"), 0, true));
    EXPECT_FALSE(comm.IsCommandPending());
    EXPECT_TRUE(rec.dispatched.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return rec.dispatched.size() == 2; }));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("0104890A"));
}

TEST_F(Transport, CommandFromAHandlerWaitsForThePendingOne)
{
    // The reader answers each command 100 ms later; a second command sent
    // while the first waits must not go out before the first has ended.
    peer.onLine = [&](const QString& line) {
        QTimer::singleShot(100, &peer, [this, line] { peer.send(line.toLatin1() + "\r\nDONE\r\n"); });
    };
    bool inner = false;
    QTimer::singleShot(20, &comm, [&] { inner = comm.SendCommand(QStringLiteral("010A"), 1000, true); });
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return inner; }));
    EXPECT_EQ(peer.lines, (QStringList{QStringLiteral("010101"), QStringLiteral("010A")}));
}

// A handler that waits inside the delivery of a line (a box of its own, or a
// command it sends) must still see the bytes behind that line and the answer
// to its own command; nothing may sit in the receive queue until a time-out.
TEST_F(Transport, CommandSentWhileALineIsBeingHandled)
{
    answerWith("0101025401\r\nDONE\r\n");
    bool innerResult = false;
    qint64 innerMs = -1;
    comm.SetReplyDispatcher([&](const QString& line) {
        rec.dispatched << line;
        comm.BasicDispatch(line);
        if (line.startsWith(QLatin1String("0101")) && innerMs < 0) {
            // "DONE" of this command is already received, behind this line.
            QElapsedTimer t;
            t.start();
            peer.onLine = [this](const QString&) { peer.send("010A0B40\r\nDONE\r\n"); };
            innerResult = comm.SendCommand(QStringLiteral("010A"), 1000, true);
            innerMs = t.elapsed();
        }
    });
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
    EXPECT_TRUE(innerResult);
    EXPECT_LT(innerMs, 800); // well before the 1000 ms time-out of the command before it
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rec.dispatched, (QStringList{"0101025401", "DONE", "010A0B40", "DONE"}));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("010A0B40"));
}

TEST_F(Transport, SecretsGoOnTheWireButNotToTheConsole)
{
    answerWith("DONE\r\n");
    const QString text = QStringLiteral("0102B00100020000000000000000001122334455667788");
    EXPECT_TRUE(comm.SendCommand(text, 1000, true));
    EXPECT_EQ(peer.lines.value(0), text);
    EXPECT_FALSE(rec.console.join(QLatin1Char('\n')).contains(QLatin1String("11223344")));
}

TEST_F(Transport, PeerGoneMidCommandFailsWithoutHanging)
{
    peer.onLine = [&](const QString&) { peer.socket->abort(); };
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010101"), 5000, true));
    EXPECT_LT(t.elapsed(), 4000); // ended by the disconnect, not by the time-out
    EXPECT_EQ(comm.StatusText(), QStringLiteral("No connection"));
    EXPECT_FALSE(comm.IsOpen());
    prompts.shown.clear();
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: no connection")});
}

TEST(TransportClosed, NotOpenRefusesButRecordsTheCommand)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 1000, true));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: no connection")});
    EXPECT_EQ(comm.LastCommandText(), QStringLiteral("010A"));
    EXPECT_EQ(comm.PendingCode(), 0x010A);
    EXPECT_FALSE(comm.IsCommandPending());
}

TEST(TransportOsdp, PollsOnlyAddressesBelow128)
{
    for (int address : {127, 128}) {
        ScriptedPrompts prompts;
        TFormComm comm(&prompts);
        RawPeer peer;
        ASSERT_TRUE(connectTo(comm, peer.portName(), kProtocolOsdp, address));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !peer.socket.isNull(); }));
        comm.SetBaudRate(115200); // 20 ms polls
        comm.StartPolling();
        testsupport::waitUntil([] { return false; }, 200);
        if (address == 127) {
            ASSERT_GE(peer.received.size(), 8);
            EXPECT_EQ(peer.received.left(8), osdp::BuildPoll(127));
            EXPECT_EQ(comm.PendingCode(), 0x60);
        } else {
            EXPECT_TRUE(peer.received.isEmpty());
        }
    }
}

TEST(TransportOsdp, KeyGoesOnTheWireButNotToTheConsole)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    Recorder rec;
    rec.attach(comm);
    RawPeer peer;
    ASSERT_TRUE(connectTo(comm, peer.portName(), kProtocolOsdp, 0));
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("0155") + key, 0, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return peer.received.size() >= 29; }));
    EXPECT_EQ(peer.received.mid(11, 16), QByteArray::fromHex(key.toLatin1()));
    EXPECT_EQ(rec.console.value(0), QStringLiteral("0155") + QString(32, QLatin1Char('*')));
}

TEST(TransportOsdp, BadHexPayloadIsRefusedAndTheLinkStays)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    RawPeer peer;
    ASSERT_TRUE(connectTo(comm, peer.portName(), kProtocolOsdp, 0));
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("0103ZZ"), 1000, true));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: invalid command 0103ZZ")});
    EXPECT_TRUE(comm.IsConnected());
    EXPECT_FALSE(comm.IsCommandPending());
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(peer.received.isEmpty());
}

// A write that fails because the pty's other side is gone: a command and an
// OSDP poll both close the link with one "Error: connection lost".
TEST(TransportSerial, FailedWriteClosesTheLink)
{
    for (const bool poll : {false, true}) {
        SCOPED_TRACE(poll ? "poll" : "command");
        PtyPair pty;
        ASSERT_TRUE(pty.start());
        ScriptedPrompts prompts;
        TFormComm comm(&prompts);
        ASSERT_TRUE(connectTo(comm, pty.a, poll ? kProtocolOsdp : kProtocolStandard, 0, true, false, 115200));
        EXPECT_EQ(comm.StatusText(), QStringLiteral("Connected with %1").arg(pty.a));
        pty.stop();
        if (poll) {
            comm.StartPolling();
            EXPECT_TRUE(testsupport::waitUntil([&] { return !comm.IsOpen(); }, 3000));
            testsupport::waitUntil([] { return false; }, 100); // no second report
        } else {
            EXPECT_FALSE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
        }
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: connection lost")});
        EXPECT_EQ(comm.StatusText(), QStringLiteral("No connection"));
        EXPECT_FALSE(comm.IsOpen());
        EXPECT_FALSE(comm.PollingEnabled());
    }
}

using testsupport::cpuSeconds;
using testsupport::idleFor;

// The device goes away under a connected link, as when an adapter is pulled
// (the pty pair's socat ends): one "connection lost", the status back to no
// connection, polling and the start-up timer stopped, the process idle; once
// the same path is back, Connect works at once.
TEST(TransportSerial, VanishedDeviceClosesTheLinkOnceAndConnectsAgain)
{
    for (const int protocol : {kProtocolStandard, kProtocolOsdp}) {
        SCOPED_TRACE(protocol == kProtocolOsdp ? "osdp" : "standard");
        PtyPair pty;
        ASSERT_TRUE(pty.start());
        ScriptedPrompts prompts;
        TFormComm comm(&prompts);
        int uiUpdates = 0;
        QObject::connect(&comm, &TFormComm::UpdateUIRequested, &comm, [&] { ++uiUpdates; });
        ASSERT_TRUE(connectTo(comm, pty.a, protocol, 0, true, false, 115200));
        if (protocol == kProtocolOsdp)
            comm.StartPolling();
        pty.stop();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !comm.IsOpen(); }, 3000));
        const double before = cpuSeconds();
        idleFor(500);
        EXPECT_LT(cpuSeconds() - before, 0.15); // a spinning loop takes the whole 0.5 s
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: connection lost")});
        EXPECT_EQ(comm.StatusText(), QStringLiteral("No connection"));
        EXPECT_GE(uiUpdates, 1);
        EXPECT_FALSE(comm.PollingEnabled());
        EXPECT_FALSE(comm.StartupPending());

        ASSERT_TRUE(pty.start());
        prompts.shown.clear();
        EXPECT_TRUE(connectTo(comm, pty.a, protocol, 0, true, false, 115200));
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('\n').toStdString();
        EXPECT_EQ(comm.StatusText(), QStringLiteral("Connected with %1").arg(pty.a));
    }
}

// "Reconnect automatically": the adapter pulled, no box but a console line and
// the status; silent attempts while the path is missing, the link open again
// as soon as it is back; the user's Disconnect ends the waiting.
TEST(TransportSerial, AutoReconnectOpensTheLinkAgainWhenTheDeviceIsBack)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    comm.SetAutoReconnect(true);
    QStringList console;
    QObject::connect(&comm, &TFormComm::ConsoleLine, &comm,
                     [&](const QString& line, quint32) { console << line.section(QLatin1Char('\t'), 1); });
    ASSERT_TRUE(connectTo(comm, pty.a, kProtocolStandard, 0, true, false, 115200));
    const QString waiting = QStringLiteral("Connection lost, reconnecting to %1 ...").arg(pty.a);

    pty.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.Reconnecting(); }, 3000));
    EXPECT_EQ(comm.StatusText(), waiting);
    const double before = cpuSeconds();
    idleFor(2500); // two attempts while the device is missing
    EXPECT_LT(cpuSeconds() - before, 0.3);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.StatusText(), waiting);
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(console.count(QStringLiteral("Error: connection lost")), 1);

    ASSERT_TRUE(pty.start());
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.IsConnected(); }, 3000));
    EXPECT_FALSE(comm.Reconnecting());
    EXPECT_EQ(comm.StatusText(), QStringLiteral("Connected with %1").arg(pty.a));
    EXPECT_EQ(comm.BaudRate(), 115200);
    EXPECT_TRUE(console.contains(QStringLiteral("Reconnected with %1").arg(pty.a)));
    EXPECT_TRUE(prompts.shown.isEmpty());

    pty.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.Reconnecting(); }, 3000));
    comm.Disconnect(false);
    EXPECT_FALSE(comm.Reconnecting());
    ASSERT_TRUE(pty.start());
    idleFor(1500);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.StatusText(), QStringLiteral("No connection"));
}

// A serial port that another program holds: the box keeps its first line and
// says why below it; the link stays closed.
TEST(TransportSerial, PortHeldElsewhereSaysSo)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    QSerialPort other;
    other.setPortName(pty.a);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    EXPECT_FALSE(connectTo(comm, pty.a));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: failed to open %1\n%1 is in use by another program. "
                                                          "Close that program and try again.").arg(pty.a)});
    EXPECT_FALSE(comm.IsOpen());
    other.close();
    prompts.shown.clear();
    EXPECT_TRUE(connectTo(comm, pty.a));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// The server takes one reader; a second caller is turned away and cannot
// take the link over, and the first reader's bytes still arrive.
TEST(TransportServer, SecondReaderIsTurnedAway)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    Recorder rec;
    rec.attach(comm);
    ASSERT_TRUE(comm.ConnectTo(QStringLiteral("server:0"), 9600, kProtocolStandard, 0, true));
    comm.SetStartupSuppressed(true);
    const quint16 port = comm.Port().ListeningPort();
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.IsConnected(); }));
    second.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(testsupport::waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(first.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(comm.StatusText(), QStringLiteral("Connected with 127.0.0.1:%1").arg(port));
    first.write("0101025401\r");
    EXPECT_TRUE(testsupport::waitUntil([&] { return rec.dispatched.size() == 1; }));
    EXPECT_EQ(rec.dispatched.value(0), QStringLiteral("0101025401"));
}

// Nobody listens: the client reports the socket error in the status text,
// never starts up, and refuses commands.
TEST(TransportClosed, RefusedClientShowsTheSocketError)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    QStringList statuses;
    QObject::connect(&comm, &TFormComm::StatusChanged, [&](const QString& s) { statuses << s; });
    ASSERT_TRUE(comm.ConnectTo(QStringLiteral("127.0.0.1:%1").arg(port), 9600, kProtocolStandard, 0, false));
    EXPECT_FALSE(comm.StartupPending()); // a client starts up once connected, not before
    ASSERT_TRUE(testsupport::waitUntil([&] { return statuses.size() >= 2; }, 3000));
    EXPECT_EQ(statuses.value(0), QStringLiteral("Trying to open communication ..."));
    EXPECT_TRUE(statuses.value(1).startsWith(QLatin1String("WinSock error: "))) << statuses.value(1).toStdString();
    EXPECT_FALSE(comm.IsConnected());
    EXPECT_FALSE(comm.StartupPending());
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: no connection")});
}

// A reader that never answers the address change: the time-out prompts, then
// the failure box; the address stays.
TEST(TransportOsdp, AddressChangeNotAnswered)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    RawPeer peer;
    ASSERT_TRUE(connectTo(comm, peer.portName(), kProtocolOsdp, 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !peer.socket.isNull(); }));
    setListAnswers(prompts, {9});
    setAnswers(prompts, {Answer::Cancel, Answer::Abort});
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(comm.ChangeDeviceAddress(), -1);
    EXPECT_GE(t.elapsed(), 4900);
    EXPECT_EQ(peer.received, osdp::BuildComSet(2, 9));
    EXPECT_EQ(comm.DeviceAddress(), 2);
    const QStringList texts = prompts.texts();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], QStringLiteral("OSDP device address"));
    EXPECT_EQ(texts[1], QStringLiteral("Error: communication timeout"));
    EXPECT_TRUE(texts[2].startsWith(QLatin1String("Communication error: 0x006E")));
    EXPECT_EQ(texts[3], QStringLiteral("Error: failed to change device address"));
}
