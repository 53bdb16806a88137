// The link against reader-sim: TCP in both directions, socat ptys, both
// protocols, the reader's faults, the start-up sequence and the settings.
#include "IniFile.h"
#include "LinkTestSupport.h"
#include "ScriptedPrompts.h"
#include "SerialPortList.h"
#include "StartupSequence.h"
#include "TFormComm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace linktest;
using Answer = UserPrompts::Answer;

namespace {

// The parameter of SimAllProtocols: STANDARD, OSDP as the maker's readers
// speak it, OSDP as the standard has it.
constexpr int kOsdpStandard = kProtocolOsdpStandardItem;

// Builds the sim's extra command-line arguments for one parameter value. STANDARD adds nothing.
// Both OSDP values add a dialect flag and a fixed address 3; kOsdpStandard, for example, gives
// {"--osdp-standard", "--address", "3"}. The tests below that use this pass address 3 to the link,
// so the two must be changed together.
QStringList protocolArgs(int protocol)
{
    // The STANDARD run uses the sim's default mode, so no flag is needed.
    if (protocol == kProtocolStandard)
        return {};
    return {protocol == kOsdpStandard ? QStringLiteral("--osdp-standard") : QStringLiteral("--osdp"),
            QStringLiteral("--address"), QStringLiteral("3")};
}

// Sets the dialect and gives the link's protocol index.
int linkProtocol(TFormComm& comm, int protocol)
{
    // The dialect is set on every call. STANDARD and plain OSDP both get Maker; only kOsdpStandard
    // gets Standard.
    comm.SetOsdpDialect(protocol == kOsdpStandard ? osdp::Dialect::Standard : osdp::Dialect::Maker);
    // Both OSDP parameter values collapse to kProtocolOsdp. From here on, only the dialect set
    // above tells them apart on the link.
    return protocol == kProtocolStandard ? kProtocolStandard : kProtocolOsdp;
}

// Sends three commands, each with a 1000 ms timeout and true as the last argument, and checks the
// replies of the first and third. The reply to the second command is not checked. The expected
// third reply carries the same trailing "8907" bytes that the second command sent, so the exchange
// fails if what the second command carried is not read back.
void expectVersionRoundTrip(TFormComm& comm)
{
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("010102540102070000"));
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("01038907"), 1000, true));
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010489"), 1000, true));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("01048907"));
}

} // namespace

// Its parameter is one of the three values instantiated below, so every test in it runs three
// times against differently started sims.
class SimBothProtocols : public ::testing::TestWithParam<int>
{
};

// The sim listens and the link connects out to it. The test also checks that a plain connect shows
// no prompt at all.
TEST_P(SimBothProtocols, TcpClient)
{
    Sim sim;
    // Port "0" lets the sim take a free port. The port it actually listens on is then read from
    // sim.port.
    ASSERT_TRUE(sim.start(QStringList{QStringLiteral("--tcp-server"), QStringLiteral("0")} + protocolArgs(GetParam())));
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    // linkProtocol runs while the arguments are evaluated, so the dialect is already set when
    // connectTo opens the link. Address 3 matches the one protocolArgs gives the sim.
    ASSERT_TRUE(connectTo(comm, QStringLiteral("127.0.0.1:%1").arg(sim.port), linkProtocol(comm, GetParam()), 3));
    EXPECT_EQ(comm.StatusText(), QStringLiteral("Connected with 127.0.0.1:%1").arg(sim.port));
    expectVersionRoundTrip(comm);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// The roles are reversed here: the link listens on "server:0" and the sim connects to it as a TCP
// client.
TEST_P(SimBothProtocols, TcpServer)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    // For "server:" names, ConnectTo succeeds as soon as it is listening, which is why the status
    // reads "Waiting for incoming connection ..." rather than "Connected".
    ASSERT_TRUE(comm.ConnectTo(QStringLiteral("server:0"), 9600, linkProtocol(comm, GetParam()), 3, true));
    // This is set before the sim is started, so it is already in force when the incoming
    // connection arrives.
    comm.SetStartupSuppressed(true);
    EXPECT_EQ(comm.StatusText(), QStringLiteral("Waiting for incoming connection ..."));
    Sim sim;
    // ListeningPort reports the port the OS picked for "server:0". The sim needs that number to
    // dial back.
    ASSERT_TRUE(sim.start(QStringList{QStringLiteral("--tcp-client"), QStringLiteral("127.0.0.1:%1").arg(comm.Port().ListeningPort())}
                          + protocolArgs(GetParam())));
    // The connection is accepted asynchronously, so the test polls for it instead of checking
    // once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.IsConnected(); }));
    EXPECT_EQ(comm.StatusText(), QStringLiteral("Connected with 127.0.0.1:%1").arg(comm.Port().ListeningPort()));
    expectVersionRoundTrip(comm);
}

// A socat pty pair stands in for a serial cable. The sim opens end b and the link opens end a,
// both at 115200 baud.
TEST_P(SimBothProtocols, SerialPtyPair)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    Sim sim;
    ASSERT_TRUE(sim.start(QStringList{QStringLiteral("--serial"), pty.b, QStringLiteral("--baud"), QStringLiteral("115200")}
                          + protocolArgs(GetParam())));
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    ASSERT_TRUE(connectTo(comm, pty.a, linkProtocol(comm, GetParam()), 3, true, false, 115200));
    expectVersionRoundTrip(comm);
}

// Runs each test of the suite once per value. The lambda turns each int into a readable,
// letters-only test name suffix.
INSTANTIATE_TEST_SUITE_P(Link, SimBothProtocols, ::testing::Values(kProtocolStandard, kProtocolOsdp, kOsdpStandard),
                         [](const auto& info) {
                             return info.param == kOsdpStandard ? "OsdpStandard"
                                                                : info.param == kProtocolOsdp ? "Osdp" : "Standard";
                         });

// The reader drops the connection in the middle of a command: the command
// fails at once, the server waits again, the reader comes back and the next
// command and the next Connect work.
TEST(SimFaults, ServerSurvivesDisconnectMidCommand)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    // Address 0 with STANDARD. No sim is started yet, so only the listening side exists at this
    // point.
    ASSERT_TRUE(comm.ConnectTo(QStringLiteral("server:0"), 9600, kProtocolStandard, 0, true));
    comm.SetStartupSuppressed(true);
    const quint16 port = comm.Port().ListeningPort();
    // A zero port would mean the listener was not really bound to an OS-chosen port.
    ASSERT_NE(port, 0);
    Sim sim;
    // count=1 means only the first 010A makes the sim drop the connection. The second 010A, after
    // the reconnect, gets a normal answer.
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-client"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--fault"),
                           QStringLiteral("disconnect,code=010A,count=1")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.IsConnected(); }));

    QElapsedTimer t;
    t.start();
    // The timeout is 5000 ms, yet failure must come within 4000 ms. The lost connection has to end
    // the wait itself rather than let it run out.
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 5000, true));
    EXPECT_LT(t.elapsed(), 4000);
    // IsOpen stays true while IsConnected goes false. In server mode the listener outlives the
    // dropped client and goes back to waiting.
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.StatusText(), QStringLiteral("Waiting for incoming connection ..."));

    // In --tcp-client mode the sim dials again by itself, so no new start is needed here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.IsConnected(); }));
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010A"), 1000, true));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("010A0B40"));

    // Disconnect closes the listener as well, which is why the status becomes "No connection"
    // rather than "Waiting".
    comm.Disconnect(false);
    EXPECT_EQ(comm.StatusText(), QStringLiteral("No connection"));
    // Listening again on the same numbered port lets the still-running sim find the link and
    // reconnect.
    ASSERT_TRUE(connectTo(comm, QStringLiteral("server:%1").arg(port)));
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010A"), 1000, true));
}

// A late answer belongs to the connection that asked: after a quick
// reconnect it must not turn up as a stray line.
TEST(SimFaults, LateAnswerStaysWithItsConnection)
{
    Sim sim;
    // The sim answers the first 010A 500 ms late and answers on time after that.
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"), QStringLiteral("--fault"),
                           QStringLiteral("late,code=010A,count=1,ms=500")}));
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    Recorder rec;
    rec.attach(comm);
    const QString port = QStringLiteral("127.0.0.1:%1").arg(sim.port);
    ASSERT_TRUE(connectTo(comm, port));
    // The 150 ms timeout is shorter than the 500 ms delay, so this command is bound to fail and
    // its answer is still due.
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 150, false));
    // Disconnecting and reconnecting at once puts the new connection in place while the late
    // answer is still on its way.
    comm.Disconnect(false);
    ASSERT_TRUE(connectTo(comm, port));
    // At once after the reconnect: the reader may not have seen the old
    // connection end yet, and still takes the new one.
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));
    // A predicate that never holds turns waitUntil into a 600 ms wait that keeps events running.
    // That covers the rest of the 500 ms delay, so any stray late line would have arrived by the
    // check below.
    testsupport::waitUntil([] { return false; }, 600);
    // The late reply must not reach the dispatched lines. On failure the join prints everything
    // that was dispatched.
    EXPECT_FALSE(rec.dispatched.contains(QStringLiteral("010A0B40"))) << rec.dispatched.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010A"), 1000, false)); // the next one is on time
}

TEST(SimFaults, StandardLineFaults)
{
    Sim sim;
    // Two count=1 faults share code 0101. The expectations below assume each is used up by its own
    // 010101, in the order listed: noise on the first, the long line on the second.
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"),
                           QStringLiteral("--fault"), QStringLiteral("garbage,code=0101,count=1"),
                           QStringLiteral("--fault"), QStringLiteral("long,code=0101,count=1"),
                           QStringLiteral("--fault"), QStringLiteral("fragment,code=010A,count=1")}));
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    Recorder rec;
    rec.attach(comm);
    ASSERT_TRUE(connectTo(comm, QStringLiteral("127.0.0.1:%1").arg(sim.port)));
    // Noise bytes before the answer are dropped.
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("010102540102070000"));
    // A 300-character line arrives cut to 256.
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));
    // The sim sends 300 'A's. Only a dispatched line of exactly 256 'A's passes, so the cut length
    // is pinned.
    EXPECT_TRUE(rec.dispatched.contains(QString(256, QLatin1Char('A'))));
    // A fragment without CR: the command times out, the fragment shows in stars.
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 400, false));
    // The fragment is only shown once the link gives up on it, after the 400 ms timeout. Hence the
    // separate wait, of up to 2000 ms, for the starred console line.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rec.console.contains(QStringLiteral("*010A0B40*")); }, 2000));
    // The starred fragment is never dispatched as a reply, so nothing can mistake it for the
    // answer to 010A.
    EXPECT_FALSE(rec.dispatched.contains(QStringLiteral("010A0B40")));
}

TEST(SimFaults, OsdpReplyFaults)
{
    Sim sim;
    // The sim runs the maker's OSDP. Two count=1 faults are queued on 0104, so the two 010489
    // sends below meet the oversize fault and then the noise fault, one each.
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"), QStringLiteral("--osdp"),
                           QStringLiteral("--fault"), QStringLiteral("nak,code=0101,count=1,status=3"),
                           QStringLiteral("--fault"), QStringLiteral("shortmfg,code=010A,count=1"),
                           QStringLiteral("--fault"), QStringLiteral("oversize,code=0104,count=1"),
                           QStringLiteral("--fault"), QStringLiteral("garbage,code=0104,count=1"),
                           QStringLiteral("--fault"), QStringLiteral("fail,code=0103,count=1,status=6")}));
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    Recorder rec;
    rec.attach(comm);
    ASSERT_TRUE(connectTo(comm, QStringLiteral("127.0.0.1:%1").arg(sim.port), kProtocolOsdp, 0));

    // NAK: shown, and it ends its command at once, saying why.
    QElapsedTimer nak;
    nak.start();
    // The timeout is 3000 ms, yet the NAK must end the command within 1500 ms. The refusal
    // finishes it instead of the wait running out.
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010101"), 3000, false));
    EXPECT_LT(nak.elapsed(), 1500);
    EXPECT_TRUE(rec.console.contains(QStringLiteral("# NAK(03)")));
    // The NAK status=3 from the fault shows as "03" both in the raw console line and in the
    // explained error line.
    EXPECT_TRUE(
        rec.console.contains(QStringLiteral("Error: the reader refused command 0x0101 (NAK 03: unknown command code)")));
    // A short MFGREP gives an empty line and completes nothing.
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 300, false));
    // An empty string must be among the dispatched lines, while LastReplyText stays empty because
    // no reply was taken as the answer.
    EXPECT_TRUE(rec.dispatched.contains(QString()));
    EXPECT_EQ(comm.LastReplyText(), QString());
    // An oversize length field and noise are skipped; the real reply follows.
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010489"), 1000, false));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("01048900"));
    // The second 010489 meets the count=1 noise fault and must still succeed.
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010489"), 1000, false));
    // A failure reply ends its command at once and is judged as failed.
    QElapsedTimer t;
    t.start();
    // With true as the last argument a failure is put to the prompts. The scripted Abort is the
    // answer given to that error box.
    setAnswers(prompts, {Answer::Abort});
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("01038901"), 3000, true));
    EXPECT_LT(t.elapsed(), 2500);
    // left(27) takes exactly "Communication error: 0x0103", so only the start of the message is
    // fixed and the rest may vary.
    EXPECT_EQ(prompts.texts().value(0).left(27), QStringLiteral("Communication error: 0x0103"));
}

TEST(SimOsdp, PollsBringTagsAndAddressChanges)
{
    Sim sim;
    // The sim sits at address 4 and sends tag reports (--tag-rate 50) that the link only sees when
    // it polls.
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"), QStringLiteral("--osdp"),
                           QStringLiteral("--address"), QStringLiteral("4"), QStringLiteral("--tag-rate"), QStringLiteral("50")}));
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    Recorder rec;
    rec.attach(comm);
    ASSERT_TRUE(connectTo(comm, QStringLiteral("127.0.0.1:%1").arg(sim.port), kProtocolOsdp, 4, true, false, 115200));
    comm.StartPolling();
    // The wait ends at the first dispatched line starting "4001", which shows that polling brought
    // a tag report through.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const QString& l : rec.dispatched)
            if (l.startsWith(QLatin1String("4001")))
                return true;
        return false;
    }));
    EXPECT_EQ(comm.RawReaderNumber(), 0);

    // The address list prompt is answered with 9. ChangeDeviceAddress returns 1 when the address
    // changed, and the confirmation text must be shown.
    setListAnswers(prompts, {9});
    EXPECT_EQ(comm.ChangeDeviceAddress(), 1);
    EXPECT_EQ(comm.DeviceAddress(), 9);
    EXPECT_TRUE(prompts.texts().contains(QStringLiteral("Device address changed to 9")));
    // The command succeeds at address 9, so the sim took the new address too, not only the link.
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
    setListAnswers(prompts, {9}); // the same address: nothing to do
    // Choosing the address already in use returns 0.
    EXPECT_EQ(comm.ChangeDeviceAddress(), 0);
    setListAnswers(prompts, {});
    // An empty answer list leaves the list prompt unanswered, and that also returns 0.
    EXPECT_EQ(comm.ChangeDeviceAddress(), 0);
}

// A corrupt reply is dropped with a console line in both dialects. The
// maker's reader sends its one reply and the command times out; a conforming
// device answers the repeat from its last reply.
TEST(SimOsdp, CorruptRepliesAreDropped)
{
    // Each dialect gets a fresh sim and link, so the count=1 faults and the packet sequence start
    // over.
    for (const bool standard : {false, true}) {
        SCOPED_TRACE(standard ? "standard" : "maker");
        Sim sim;
        ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"),
                               standard ? QStringLiteral("--osdp-standard") : QStringLiteral("--osdp"),
                               QStringLiteral("--fault"), QStringLiteral("badcrc,code=0101,count=1"),
                               QStringLiteral("--fault"), QStringLiteral("badaddress,code=0101,count=1"),
                               QStringLiteral("--fault"), QStringLiteral("badseq,code=0101,count=1")}));
        ScriptedPrompts prompts;
        TFormComm comm(&prompts);
        Recorder rec;
        rec.attach(comm);
        // The dialect is set before connectTo, so the session opens in that dialect.
        comm.SetOsdpDialect(standard ? osdp::Dialect::Standard : osdp::Dialect::Maker);
        ASSERT_TRUE(connectTo(comm, QStringLiteral("127.0.0.1:%1").arg(sim.port), kProtocolOsdp, 0));
        // The session's first packet (sequence 0) starts it afresh each time it
        // comes: the repeats below are of later packets.
        EXPECT_TRUE(comm.SendCommand(QStringLiteral("010489"), 1000, false));
        // Each prefix matches the console line of one fault, in the order they are queued.
        // "sequence " is left open after its first word.
        for (const char* why : {"bad CRC", "address 81, expected 80", "sequence "}) {
            rec.console.clear();
            // With the 700 ms timeout, the maker's dialect fails (false) and the standard one
            // succeeds (true) through the repeat. That is why the expected result is simply the
            // loop variable.
            EXPECT_EQ(comm.SendCommand(QStringLiteral("010101"), 700, false), standard) << why;
            const QString dropped = QStringLiteral("OSDP: reply dropped (") + QLatin1String(why);
            EXPECT_TRUE(std::any_of(rec.console.begin(), rec.console.end(),
                                    [&](const QString& l) { return l.startsWith(dropped); }))
                << rec.console.join('\n').toStdString();
            // rec.dispatched is never cleared, so in the maker's dialect no corrupt reply may
            // appear at any point. For standard, the && makes the check always pass, because the
            // repeat is allowed to dispatch the good reply.
            EXPECT_FALSE(rec.dispatched.contains(QStringLiteral("010102540102070000")) && !standard);
        }
        EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));
        EXPECT_EQ(comm.LastReplyText(), QStringLiteral("010102540102070000"));
    }
}

// Half-duplex: after a time-out the poll and the next command do not go out
// together; every packet waits for the reply (or the reply time) of the one before.
TEST(SimOsdp, OnePacketOnTheLineAtATime)
{
    // RawPeer never answers, so every command runs into its timeout and the timing of the link's
    // own packets can be measured alone.
    RawPeer peer;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> arrivals; // one per packet
    QByteArray stream;
    // Collects the incoming bytes and splits them into packets by the little-endian length in
    // bytes 2 and 3. Bytes 08 00 there, for example, give 8 and remove one 8-byte packet. A length
    // below 8, or a packet not yet complete, stops the split until more bytes come.
    peer.onBytes = [&](const QByteArray& bytes) {
        stream += bytes;
        while (stream.size() >= 4) {
            const int length = static_cast<uint8_t>(stream[2]) | (static_cast<uint8_t>(stream[3]) << 8);
            if (length < 8 || stream.size() < length)
                break;
            arrivals << clock.elapsed();
            stream.remove(0, length);
        }
    };
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    ASSERT_TRUE(connectTo(comm, peer.portName(), kProtocolOsdp, 0));
    comm.StartPolling();
    // Both commands time out with polling on, so a poll is due between them, as the expected
    // packet count assumes.
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010101"), 300, false));
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("010A"), 300, false));
    comm.StopPolling();
    // A 100 ms pause lets the last packets arrive before they are counted.
    testsupport::waitUntil([] { return false; }, 100);
    ASSERT_GE(arrivals.size(), 3); // command, the poll after its time-out, command
    // The exact bytes of a poll to address 0 must be among what the peer received.
    EXPECT_TRUE(peer.received.contains(osdp::BuildPoll(0)));
    for (int i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - arrivals[i - 1], osdp::Exchange::kReplyTimeoutMs - 30) << "packet " << i;
}

// A conforming device: osdp_ID and osdp_CAP at connect, its buffer size
// respected, BUSY answered by sending again, the 5-byte COMSET.
TEST(SimOsdp, StandardDeviceFromConnectToAddressChange)
{
    Sim sim;
    // The device takes packets of at most 64 bytes and answers the first two 0101 commands with
    // BUSY.
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"), QStringLiteral("--osdp-standard"),
                           QStringLiteral("--address"), QStringLiteral("4"), QStringLiteral("--osdp-buffer"),
                           QStringLiteral("64"), QStringLiteral("--fault"), QStringLiteral("busy,code=0101,count=2")}));
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    Recorder rec;
    rec.attach(comm);
    comm.SetOsdpDialect(osdp::Dialect::Standard);
    ASSERT_TRUE(connectTo(comm, QStringLiteral("127.0.0.1:%1").arg(sim.port), kProtocolOsdp, 4, true, true));
    // The link reports polling only after the connect steps are done, so the console lines checked
    // below are already there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return comm.PollingEnabled(); }));
    EXPECT_TRUE(rec.console.contains(
        QStringLiteral("OSDP device: vendor 00 0D 0A, model 1, version 1, serial number 74565, firmware 2.54.0")))
        << rec.console.join('\n').toStdString();
    EXPECT_TRUE(rec.console.contains(
        QStringLiteral("OSDP capabilities: CRC, receive buffer 64 bytes, largest message 64 bytes, 4 functions")));
    // The 64 here comes from the buffer size the device reported, not from a setting on the link.
    EXPECT_EQ(comm.DeviceMaxPacket(), 64);

    // Within 1000 ms the two BUSY answers are sent again and the third try gets the reply.
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, true));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("010102540102070000"));
    // A 124-character command is refused before it is sent. The prompt list holding exactly that
    // one error also shows that the BUSY retries above raised no prompt.
    EXPECT_FALSE(comm.SendCommand(QStringLiteral("0103") + QString(120, QLatin1Char('A')), 1000, true));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: command too long")});

    setListAnswers(prompts, {9});
    EXPECT_EQ(comm.ChangeDeviceAddress(), 1);
    EXPECT_EQ(comm.DeviceAddress(), 9);
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010489"), 1000, true));
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("01048900"));
    // No reply was dropped in the whole run, including the BUSY retries and the address change.
    EXPECT_FALSE(std::any_of(rec.console.begin(), rec.console.end(),
                             [](const QString& l) { return l.startsWith(QLatin1String("OSDP: reply dropped")); }))
        << rec.console.join('\n').toStdString();
}

// A list read: the command goes out unawaited, the watchdog bounds the wait
// for the end mark.
TEST(SimLists, ListReadEndsAtDoneOrByItsWatchdog)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent reader" : "reader answers");
        Sim sim;
        QStringList args{QStringLiteral("--tcp-server"), QStringLiteral("0")};
        if (silent)
            args << QStringLiteral("--fault") << QStringLiteral("silent,code=0104");
        ASSERT_TRUE(sim.start(args));
        ScriptedPrompts prompts;
        TFormComm comm(&prompts);
        Recorder rec;
        rec.attach(comm);
        ASSERT_TRUE(connectTo(comm, QStringLiteral("127.0.0.1:%1").arg(sim.port)));
        // A timeout of 0 sends the command without waiting for its answer, so it reports success
        // at once even for the silent reader.
        EXPECT_TRUE(comm.SendCommand(QStringLiteral("0104"), 0, true));
        QElapsedTimer t;
        t.start();
        // Waits up to 1000 ms for the predicate, here a dispatched "DONE", and returns whether it
        // became true in time.
        const bool ended = comm.WaitForListRead(1000, [&] { return rec.dispatched.contains(QStringLiteral("DONE")); });
        EXPECT_EQ(ended, !silent);
        // The list read must be over in both cases, whether it ended at DONE or when its 1000 ms
        // ran out.
        EXPECT_FALSE(comm.ListReadRunning());
        if (silent) {
            // Silent reader: the full 1000 ms must have passed.
            EXPECT_GE(t.elapsed(), 1000);
        } else {
            EXPECT_LT(t.elapsed(), 1000);
            EXPECT_GT(rec.dispatched.size(), 10); // every register, then DONE
        }
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
}

// ---- start-up sequence with stand-ins for the later parts ---------------------

namespace {

// The link with the start-up sequence of the configuration core on it, as the
// reader session binds them; the later parts are stand-ins that record.
struct StartupRun
{
    QStringList calls;
    ScriptedPrompts prompts;
    TFormComm comm{&prompts};
    StartupSequence startup{comm, prompts};
    Sim sim;
    // Every StartupDue from the link runs the sequence again. StartLineRunsItAgain relies on that.
    StartupRun() { QObject::connect(&comm, &TFormComm::StartupDue, &startup, &StartupSequence::Run); }
    // Replaces the sequence's later steps with lambdas that record their names in calls. upToDate
    // and regionOk fix the answers the checks give.
    void hook(bool upToDate, bool regionOk)
    {
        auto& h = startup.parts();
        h.firmwareUpToDate = [this, upToDate] { calls << QStringLiteral("check"); return upToDate; };
        // The bool goes through the int overload of arg, so autoStart true is recorded as
        // "update:1".
        h.startFirmwareUpdate = [this](bool autoStart) { calls << QStringLiteral("update:%1").arg(autoStart); };
        h.regionConfigured = [this, regionOk] { calls << QStringLiteral("region?"); return regionOk; };
        h.runRegionSetup = [this] { calls << QStringLiteral("region setup"); };
        h.readAllSettings = [this] { calls << QStringLiteral("read all"); };
        // The link is the context object, so the recording connection goes away with it.
        QObject::connect(&startup, &StartupSequence::ReaderIdentified, &comm,
                         [this] { calls << QStringLiteral("identified"); });
    }
    bool run(const QStringList& simArgs, bool quiet)
    {
        if (!sim.start(QStringList{QStringLiteral("--tcp-server"), QStringLiteral("0")} + simArgs))
            return false;
        // The last argument is always true here, while quiet is passed through from the caller.
        // The protocol is STANDARD at address 0.
        return connectTo(comm, QStringLiteral("127.0.0.1:%1").arg(sim.port), kProtocolStandard, 0, quiet, true);
    }
};

} // namespace

TEST(Startup, StepsFollowTheAnswers)
{
    // Each row holds the inputs, the answers to the two questions, the steps expected in order and
    // the boxes expected in order. For example, row three has firmware out of date, update
    // answered Yes, and ends at "update:1" without asking about reading.
    struct Row
    {
        bool upToDate, answerUpdate, regionOk, answerRead;
        QStringList calls;
        QStringList boxes;
    };
    const QString upd = QStringLiteral("Firmware update recommended. Update now?");
    const QString read = QStringLiteral("Read configuration settings from reader now?");
    const QList<Row> rows = {
        {true, false, true, true, {"identified", "check", "region?", "read all"}, {read}},
        {true, false, false, false, {"identified", "check", "region?", "region setup"}, {read}},
        {false, true, true, true, {"identified", "check", "update:1"}, {upd}},
        {false, false, true, false, {"identified", "check", "region?"}, {upd, read}},
    };
    for (const Row& r : rows) {
        StartupRun run;
        run.hook(r.upToDate, r.regionOk);
        // Answers are queued in the order the boxes come: the update question first, and the read
        // question only when it will be asked.
        if (!r.upToDate)
            run.prompts.answers << (r.answerUpdate ? Answer::Yes : Answer::No);
        if (r.upToDate || !r.answerUpdate)
            run.prompts.answers << (r.answerRead ? Answer::Yes : Answer::No);
        ASSERT_TRUE(run.run({}, false));
        // Waits until at least as many steps as expected have been recorded, for up to 4000 ms.
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.calls.size() >= r.calls.size(); }, 4000));
        // An extra 100 ms catches any step recorded after the expected ones, which would make the
        // list comparison fail.
        testsupport::waitUntil([] { return false; }, 100);
        EXPECT_EQ(run.calls, r.calls);
        EXPECT_EQ(run.prompts.texts(), r.boxes);
        EXPECT_TRUE(run.comm.PollingEnabled());
    }
}

TEST(Startup, QuietConnectAsksNothing)
{
    StartupRun run;
    // Without quiet, this hook would raise the update box. A quiet connect must stop after
    // identifying.
    run.hook(false, false);
    ASSERT_TRUE(run.run({}, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.calls.contains(QStringLiteral("identified")); }));
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(run.calls, QStringList{QStringLiteral("identified")});
    EXPECT_TRUE(run.prompts.shown.isEmpty());
}

TEST(Startup, LateFirstAnswerStillIdentifies)
{
    StartupRun run;
    run.hook(true, true);
    // The first 0101 answer comes 650 ms late. The sequence must still identify the reader, and no
    // error box may appear.
    ASSERT_TRUE(run.run({QStringLiteral("--fault"), QStringLiteral("late,code=0101,count=1,ms=650")}, true));
    EXPECT_TRUE(testsupport::waitUntil([&] { return run.calls.contains(QStringLiteral("identified")); }, 4000));
    EXPECT_TRUE(run.prompts.shown.isEmpty());
}

TEST(Startup, NoVersionTwiceStopsWithTheMessage)
{
    StartupRun run;
    run.hook(true, true);
    // With no count the sim never answers 0101, so both attempts fail and the sequence stops
    // before identifying.
    ASSERT_TRUE(run.run({QStringLiteral("--fault"), QStringLiteral("silent,code=0101")}, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !run.prompts.shown.isEmpty(); }, 4000));
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(run.prompts.texts(),
              QStringList{QStringLiteral("Error: failed to get firmware version\n\nPlease re-connect and check "
                                         "communication-port, protocol and baudrate")});
    EXPECT_TRUE(run.calls.isEmpty());
    // The failed sequence leaves the link connected and polling.
    EXPECT_TRUE(run.comm.IsConnected());
    EXPECT_TRUE(run.comm.PollingEnabled());
}

TEST(Startup, StartLineRunsItAgain)
{
    StartupRun run;
    run.hook(true, true);
    ASSERT_TRUE(run.run({}, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.calls.count(QStringLiteral("identified")) == 1; }));
    // The sim's control channel sends "START", which must make the sequence run a second time.
    run.sim.control(QStringLiteral("START"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return run.calls.count(QStringLiteral("identified")) == 2; }));
}

// ---- connect, port names, settings ----------------------------------------------

namespace {
// Keeps a copy of what TFormComm filled in before it was shown.
struct CapturingSelector : PresetPortSelector
{
    std::shared_ptr<PresetPortSelector> out;
    bool Execute() override
    {
        *out = *this;
        return accept;
    }
};
} // namespace

TEST(Connection, SelectorIsFilledAndCancelOrEmptyPortStops)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    comm.SetPortName(QStringLiteral("server:10002"));
    comm.SetDeviceAddress(5);
    auto filled = std::make_shared<PresetPortSelector>();
    // Cancel (false) and OK with a blank port (true) must both stop the connect before any port is
    // opened.
    for (bool accept : {false, true}) {
        comm.SetPortSelectorFactory([&] {
            auto s = std::make_unique<CapturingSelector>();
            s->out = filled;
            s->accept = accept;
            s->port = QStringLiteral("  "); // OK with an empty port counts as Cancel
            return s;
        });
        EXPECT_FALSE(comm.Connect(false));
        EXPECT_FALSE(comm.IsOpen());
    }
    // Neither way out raises a prompt.
    EXPECT_TRUE(prompts.shown.isEmpty());
    // filled holds the second pass's copy. It shows what the link put into the dialog from its own
    // settings.
    EXPECT_EQ(filled->filledPort, QStringLiteral("server:10002"));
    EXPECT_EQ(filled->filledAddress, 5);
    EXPECT_EQ(filled->filledBaud, 9600);
    EXPECT_EQ(filled->filledProtocol, kProtocolStandard);
    EXPECT_TRUE(filled->tcpAllowed);
    EXPECT_EQ(filled->shownRates, (QStringList{"1200", "2400", "9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(filled->shownProtocols, (QStringList{"STANDARD", "OSDP"}));
    // 127 address entries, the last being "126".
    EXPECT_EQ(filled->shownAddresses.size(), 127);
    EXPECT_EQ(filled->shownAddresses.last(), QStringLiteral("126"));
}

TEST(Connection, OpenFailureIsReported)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    QString status;
    QObject::connect(&comm, &TFormComm::StatusChanged, [&](const QString& s) { status = s; });
    EXPECT_FALSE(connectTo(comm, QStringLiteral("/dev/tessaro-no-such-tty")));
    // The failure gives one error box naming the port.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Error: failed to open /dev/tessaro-no-such-tty")});
    // StatusChanged is never emitted, so status is still the empty QString it started as.
    EXPECT_TRUE(status.isEmpty()); // the status text is left as it was
}

TEST(Connection, SameNameLeavesAnOpenPortAlone)
{
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    ASSERT_TRUE(comm.ConnectTo(QStringLiteral("server:0"), 9600, kProtocolStandard, 0, true));
    ASSERT_TRUE(comm.IsOpen());
    const quint16 port = comm.Port().ListeningPort();
    // If the port were reopened, "server:0" would bind a new OS-chosen port. The port number
    // staying the same shows the open port was kept.
    comm.SetPortName(QStringLiteral("server:0"));
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.Port().ListeningPort(), port);
}

TEST(Connection, SerialStartupBeginsAfterOpening)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    Sim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--serial"), pty.b}));
    ScriptedPrompts prompts;
    TFormComm comm(&prompts);
    StartupSequence startup(comm, prompts);
    QObject::connect(&comm, &TFormComm::StartupDue, &startup, &StartupSequence::Run);
    bool identified = false;
    QObject::connect(&startup, &StartupSequence::ReaderIdentified, [&] { identified = true; });
    ASSERT_TRUE(connectTo(comm, pty.a, kProtocolStandard, 0, true, true));
    // The start-up is pending right after the serial port opens and is carried out afterwards,
    // when the reader is identified.
    EXPECT_TRUE(comm.StartupPending());
    EXPECT_TRUE(testsupport::waitUntil([&] { return identified; }));
}

TEST(Settings, OptionsRoundTripAndBadValues)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("t.ini")));
    {
        // The first TFormComm lives only in this block. The checks after it read what was written
        // to ini.
        TFormComm comm;
        comm.SetPortName(QStringLiteral("reader.local:10001"));
        comm.SetBaudRate(57600);
        comm.SetProtocol(kProtocolOsdp);
        comm.SetDeviceAddress(12);
        comm.SaveSettings(ini);
    }
    // The port name is written under [options] as "comport".
    EXPECT_EQ(ini.readString(QStringLiteral("options"), QStringLiteral("comport")), QStringLiteral("reader.local:10001"));
    TFormComm loaded;
    loaded.LoadSettings(ini);
    EXPECT_EQ(loaded.GetPortName(), QStringLiteral("reader.local:10001"));
    EXPECT_EQ(loaded.BaudRate(), 57600);
    EXPECT_TRUE(loaded.IsOsdp());
    EXPECT_EQ(loaded.DeviceAddress(), 12);

    IniFile bad;
    // None of these values can be used: the rate is not a number, 7 is given as the protocol
    // index, and the address is negative. Every setting must fall back to its default.
    bad.fromText(QStringLiteral("[options]\r\nbaudrate=fast\r\nprotindex=7\r\naddress=-4\r\n"));
    TFormComm fresh;
    fresh.LoadSettings(bad);
    // The text has no comport key, so the default name "COM0" is kept.
    EXPECT_EQ(fresh.GetPortName(), QStringLiteral("COM0"));
    EXPECT_EQ(fresh.BaudRate(), 9600);
    EXPECT_FALSE(fresh.IsOsdp());
    EXPECT_EQ(fresh.DeviceAddress(), 0);
}

// ---- tessaro-cli ------------------------------------------------------------------

TEST(Cli, ExitStatusFollowsTheCommands)
{
    Sim sim;
    // With no count, every 010A gets the failure reply.
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"), QStringLiteral("--fault"),
                           QStringLiteral("fail,code=010A,status=6")}));
    const QString port = QStringLiteral("127.0.0.1:%1").arg(sim.port);
    // Each row gives the arguments, the exit code, the text expected on output and the text
    // expected on the error side. Exit 0 is success, 1 is a failed command or port, and 2 is a bad
    // command line.
    expectCliRuns({
        {{"--port", port, "send", "010101", "010489"}, 0, "010102540102070000", ""},
        {{"--port", port, "send", "010101", "010A"}, 1, "610A0B40", "Communication error: 0x010A"},
        {{"--port", port, "monitor", "--seconds", "0"}, 0, "", ""},
        {{"--port", port, "send"}, 2, "", "usage"},
        {{"--port", "/dev/tessaro-no-such-tty", "send", "010101"}, 1, "", "Error: failed to open"},
    });
}

// Help, usage errors and the verbs without a reader need no port; a bad
// command line is refused before anything is opened.
TEST(Cli, CommandLineIsCheckedBeforeTheReaderIsOpened)
{
    // The expected ports output is the first row of the same table the tool builds from the ports
    // present on the machine.
    const QByteArray ports = SerialPortTable(ListSerialPorts()).value(0).toLatin1();
    // The nonexistent port gets exit 2 with a usage message wherever the command line is wrong.
    // That shows the line is checked before the port is opened, which would have given exit 1
    // "failed to open".
    expectCliRuns({
        {{"--help"}, 0, "Verbs:", ""},
        {{"send", "--help"}, 0, "usage: tessaro-cli", ""},
        {{"help", "registers"}, 0, "registers [--write", ""},
        {{"--version"}, 0, "tessaro-cli ", ""},
        {{"ports"}, 0, ports.constData(), ""},
        {{"ports", "extra"}, 2, "", "ports takes no arguments"},
        {{"--port", "/dev/tessaro-no-such-tty", "monitor"}, 2, "", "monitor needs --seconds"},
        {{"--port", "/dev/tessaro-no-such-tty", "monitor", "--seconds", "-1"}, 2, "", "monitor needs --seconds"},
        {{"--port", "/dev/tessaro-no-such-tty", "--baud", "fast", "send", "0101"}, 2, "", "--baud needs a rate"},
        {{"--bogus", "send", "0101"}, 2, "", "Unknown option"},
        {{"send", "0101"}, 2, "", "--port is required"},
        {{"--port", "/dev/tessaro-no-such-tty", "frobnicate"}, 2, "", "unknown verb frobnicate"},
    });
}

// --log: the console's lines also go to the file, time-stamped and with the
// secrets masked as on screen; a log that cannot be written stops the run.
TEST(Cli, LogFileTakesTheConsoleLines)
{
    Sim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0")}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("cli.log"));
    const QString port = QStringLiteral("127.0.0.1:%1").arg(sim.port);
    // The bytes after the "0155" prefix are the part the log must show masked.
    const QString key = QStringLiteral("0155000102030405060708090A0B0C0D0E0F");
    // "plain" is created as an ordinary file, so "plain/cli.log" cannot be created and the second
    // run must end with exit 1.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    expectCliRuns({
        {{"--log", log, "--port", port, "send", "010101", key}, 0, "010102540102070000", ""},
        {{"--log", dir.filePath(QStringLiteral("plain/cli.log")), "--port", port, "send", "010101"}, 1, "",
         "cannot write the log file"},
    });
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Each logged line starts with a time of the form hh:mm:ss.mmm and a tab.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t010102540102070000")).match(text).hasMatch())
        << text.toStdString();
    // The 32 hex digits after "0155" show as 32 stars.
    EXPECT_TRUE(text.contains(QStringLiteral("0155") + QString(32, QLatin1Char('*')))) << text.toStdString();
    // No piece of the masked bytes may appear anywhere in the log.
    EXPECT_FALSE(text.contains(QStringLiteral("0A0B0C0D"))) << text.toStdString();
}

// OSDP with a conforming device: several commands in a row (each answer
// fetched by a poll after the device's ACK), the tag reports of the polls, the
// register list polled to its end, the identification.
TEST(Cli, OsdpStandardDialect)
{
    Sim sim;
    // A conforming device at address 5 that sends tag reports, with a set region and reader type
    // that the info verb reports.
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"), QStringLiteral("--osdp-standard"),
                           QStringLiteral("--address"), QStringLiteral("5"), QStringLiteral("--tag-rate"),
                           QStringLiteral("20"), QStringLiteral("--region"), QStringLiteral("0F"), QStringLiteral("--type"),
                           QStringLiteral("2")}));
    const QString port = QStringLiteral("127.0.0.1:%1").arg(sim.port);
    // The first row sends four commands in one run. Its expected output is the tab-led third
    // reply, which carries the second command's bytes.
    expectCliRuns({
        {{"--port", port, "--osdp-standard", "--address", "5", "send", "010101", "01038907", "010489", "010A"}, 0,
         "\t01048907", ""},
        {{"--port", port, "--osdp", "--osdp-standard", "--address", "5", "--baud", "115200", "monitor", "--seconds", "1"},
         0, "\t4001", ""},
        {{"--port", port, "--osdp-standard", "--address", "5", "--baud", "115200", "registers"}, 0,
         "8D\tvehicle hold time\t0A", ""},
        {{"--port", port, "--osdp-standard", "--address", "5", "info"}, 0, "Reader type: tRELL Duna (2)", ""},
    });
}

// OSDP: commands travel in packets, monitor polls and prints the tag reports,
// a reader at another address stays silent and the command times out.
TEST(Cli, OsdpSendAndMonitor)
{
    Sim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--tcp-server"), QStringLiteral("0"), QStringLiteral("--osdp"), QStringLiteral("--address"),
                           QStringLiteral("5"), QStringLiteral("--tag-rate"), QStringLiteral("20")}));
    const QString port = QStringLiteral("127.0.0.1:%1").arg(sim.port);
    // The third row asks address 6 of a reader at 5. The reader stays silent, and the run ends
    // with exit 1 and the timeout error.
    expectCliRuns({
        {{"--port", port, "--osdp", "--address", "5", "send", "010101"}, 0, "\t010102540102070000", ""},
        {{"--port", port, "--osdp", "--address", "5", "--baud", "115200", "monitor", "--seconds", "1"}, 0, "\t4001", ""},
        {{"--port", port, "--osdp", "--address", "6", "send", "010101"}, 1, "", "Error: communication timeout"},
    });
}

// monitor --reconnect: the reader goes away (its TCP connection ends) and comes
// back on the same port; the run goes on through it and ends well.
TEST(Cli, MonitorReconnectsWhenTheReaderIsBack)
{
    testsupport::SimProcess first;
    ASSERT_TRUE(first.start({"--tcp-server", "0"}));
    // The port number is kept so the second sim can listen on the same port.
    const QString port = QString::number(first.port);
    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels); // the console's lines and the status
    cli.start(testsupport::toolPath(QStringLiteral("tessaro-cli")),
              {QStringLiteral("--port"), first.address(), QStringLiteral("monitor"), QStringLiteral("--seconds"),
               QStringLiteral("8"), QStringLiteral("--reconnect")});
    ASSERT_TRUE(cli.waitForStarted());
    QByteArray err;
    // err keeps everything read so far, so text seen earlier stays found. The single "connection
    // lost" is therefore checked only at the end.
    const auto seen = [&](const char* text) {
        return testsupport::waitUntil([&] {
            err += cli.readAll();
            return err.contains(text);
        }, 5000);
    };
    ASSERT_TRUE(seen("Connected with")) << err.constData();
    // Stopping the first sim ends the TCP connection, which the running monitor must report.
    first.stop();
    ASSERT_TRUE(seen("Error: connection lost")) << err.constData();
    testsupport::SimProcess second;
    ASSERT_TRUE(second.start({"--tcp-server", port}));
    ASSERT_TRUE(seen("Reconnected with")) << err.constData();
    // The run lasts 8 seconds, and 15000 ms leaves time for the reconnect.
    ASSERT_TRUE(cli.waitForFinished(15000));
    err += cli.readAll();
    EXPECT_EQ(cli.exitCode(), 0) << err.constData();
    // The loss must be reported exactly once.
    EXPECT_EQ(QString::fromLocal8Bit(err).count(QLatin1String("Error: connection lost")), 1) << err.constData();
}

// The serial device goes away under a running monitor (the pty pair's socat
// ends, as when an adapter is pulled): "connection lost" once and exit 1 at
// once, not at the end of --seconds.
TEST(Cli, VanishedDeviceEndsTheRun)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    QProcess cli;
    cli.start(testsupport::toolPath(QStringLiteral("tessaro-cli")),
              {QStringLiteral("--port"), pty.a, QStringLiteral("monitor"), QStringLiteral("--seconds"), QStringLiteral("60")});
    ASSERT_TRUE(cli.waitForStarted());
    QByteArray err;
    // The channels are not merged here, so "Connected with" is looked for on standard error.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        err += cli.readAllStandardError();
        return err.contains("Connected with");
    })) << err.constData();
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    // Ending socat removes the pty out from under the running monitor.
    pty.stop();
    ASSERT_TRUE(cli.waitForFinished(10000));
    // The run must end within 5000 ms of the loss rather than after its 60 seconds.
    EXPECT_LT(sinceLoss.elapsed(), 5000);
    err += cli.readAllStandardError();
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(err).count(QLatin1String("Error: connection lost")), 1) << err.constData();
}
