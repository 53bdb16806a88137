// Framing without a peer: OSDP packets, port names, console masking, the
// STANDARD line assembler fed directly.
#include "LinkTestSupport.h"
#include "OsdpFraming.h"
#include "PortName.h"
#include "ScriptedPrompts.h"
#include "TFormComm.h"
#include "UTools.h"

#include <QRegularExpression>
#include <QThread>
#include <QTime>
#include <gtest/gtest.h>

using namespace linktest;

namespace {
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
QByteArray withCrc(const QByteArray& body)
{
    return osdp::BuildPacket(static_cast<uint8_t>(body[1]), static_cast<uint8_t>(body[5]), body.mid(6));
}
} // namespace

TEST(OsdpBuild, PacketsOfTheThreeCommands)
{
    EXPECT_EQ(osdp::BuildPoll(0), hex("5300080005 60DA99"));
    const QByteArray version = osdp::BuildOsdpCommand(QStringLiteral("010101"), 0x0101, 7);
    EXPECT_EQ(version.size(), 14);
    EXPECT_EQ(version.left(12), hex("53070E000580000D0A010101"));
    EXPECT_EQ(osdp::BuildComSet(3, 9).left(7), hex("5303090005 6E09"));
    // A raw-payload code carries its characters as they are.
    const QByteArray token = osdp::BuildOsdpCommand(QStringLiteral("01FAtRELL"), 0x01FA, 0);
    EXPECT_EQ(token.mid(11, 5), QByteArray("tRELL"));
    // An odd last hex digit is one byte of its own.
    EXPECT_EQ(osdp::BuildOsdpCommand(QStringLiteral("0103891"), 0x0103, 0).mid(11, 2), hex("8901"));
}

TEST(OsdpBuild, RefusesBadHexAndOversizePackets)
{
    osdp::BuildError err;
    EXPECT_TRUE(osdp::BuildOsdpCommand(QStringLiteral("0103ZZ"), 0x0103, 0, &err).isEmpty());
    EXPECT_EQ(err, osdp::BuildError::BadHex);
    // 245 payload bytes make 258: the largest packet sent; one more is refused.
    const QString fits = QStringLiteral("0103") + QString(245 * 2, QLatin1Char('A'));
    EXPECT_EQ(osdp::BuildOsdpCommand(fits, 0x0103, 0, &err).size(), 258);
    EXPECT_EQ(err, osdp::BuildError::None);
    EXPECT_TRUE(osdp::BuildOsdpCommand(fits + QStringLiteral("AA"), 0x0103, 0, &err).isEmpty());
    EXPECT_EQ(err, osdp::BuildError::TooLong);
    EXPECT_TRUE(osdp::BuildOsdpCommand(QStringLiteral("01FA") + QString(246, QLatin1Char('x')), 0x01FA, 0, &err).isEmpty());
    EXPECT_EQ(err, osdp::BuildError::TooLong);
}

TEST(OsdpParse, ReplyKinds)
{
    struct Row
    {
        const char* packetWithoutCrc;
        const char* line;
        int replyCode;
    };
    const Row rows[] = {
        {"5380080005 40", "", -1},                                   // ACK
        {"5380090005 4103", "# NAK(03)", -1},                        // NAK
        {"5380100005 50 02 01 1000 E2003412", "E2003412", -1},       // RAW, reader 2
        {"5380100005 54 05 80250000", "", -1},                       // COM
        {"5380100005 90 000D0A 8000 4F4B", "8000OK", 0x8000},        // text reply
        {"5380100005 90 000D0A 0101 0254 01", "0101025401", 0x0101}, // coded reply
        {"5380100005 90 000D0A 01", "", -1},                          // MFGREP of 10 bytes
        {"5380100005 77 0102", "# 53 80 0A 00 05 77 01 02", -1},      // unknown kind
        {"5380100005 77", "", -1},                                    // unknown, 6 bytes
    };
    for (const Row& r : rows) {
        QByteArray body = hex(r.packetWithoutCrc);
        body[2] = static_cast<char>(body.size() + 2);
        const osdp::Reply reply = osdp::ParseOsdpReply(withCrc(body));
        QString expected = QString::fromLatin1(r.line);
        if (expected.startsWith(QLatin1String("# 53")))
            expected = QStringLiteral("# ") + BytesToHexText(body, true);
        EXPECT_EQ(reply.line, expected) << r.packetWithoutCrc;
        EXPECT_EQ(reply.replyCode, r.replyCode) << r.packetWithoutCrc;
    }
    QByteArray raw = hex("5380000005 50 02 01 1000 E2003412");
    raw[2] = static_cast<char>(raw.size() + 2);
    EXPECT_EQ(osdp::ParseOsdpReply(withCrc(raw)).rawReaderNumber, 2);
}

TEST(OsdpParse, WhichRepliesEndThePendingCommand)
{
    osdp::Reply ack;
    ack.kind = osdp::kAck;
    EXPECT_TRUE(osdp::ReplyCompletes(ack, 0x60));
    EXPECT_TRUE(osdp::ReplyCompletes(ack, 0x105));
    EXPECT_TRUE(osdp::ReplyCompletes(ack, 0x109));
    EXPECT_FALSE(osdp::ReplyCompletes(ack, 0x101));
    osdp::Reply com;
    com.kind = osdp::kCom;
    EXPECT_TRUE(osdp::ReplyCompletes(com, 0x6E));
    EXPECT_FALSE(osdp::ReplyCompletes(com, 0x60));
    osdp::Reply mfg;
    mfg.kind = osdp::kMfgRep;
    mfg.replyCode = 0x20C;
    EXPECT_TRUE(osdp::ReplyCompletes(mfg, 0x20C));
    EXPECT_TRUE(osdp::ReplyCompletes(mfg, 0x10C));
    EXPECT_FALSE(osdp::ReplyCompletes(mfg, 0x60)); // an MFG reply after a poll ends nothing
    // a memory read's data reply carries status 4 and still ends its request
    mfg.replyCode = 0x41FB;
    EXPECT_TRUE(osdp::ReplyCompletes(mfg, 0x1FB));
    EXPECT_FALSE(osdp::ReplyCompletes(mfg, 0x101));
    mfg.replyCode = 0x4101;
    EXPECT_FALSE(osdp::ReplyCompletes(mfg, 0x101));
    osdp::Reply nak;
    nak.kind = osdp::kNak;
    EXPECT_FALSE(osdp::ReplyCompletes(nak, 0x101));
}

TEST(OsdpAssembler, SkipsNoiseAndRefusesOversizeLengths)
{
    osdp::PacketAssembler a;
    const QByteArray ack = osdp::BuildPacket(0x80, osdp::kAck, {});
    QByteArray stream = hex("00FF0D0A");                 // noise before the first SOM
    stream += hex("53800002");                           // length 512: cannot be held
    stream += ack;
    QList<QByteArray> packets;
    for (char c : stream) {
        if (a.feed(static_cast<uint8_t>(c))) {
            packets << a.packet();
            a.clear();
        }
    }
    ASSERT_EQ(packets.size(), 1);
    EXPECT_EQ(packets.first(), ack);

    // A length of exactly 256 is accepted and never overruns the buffer.
    QByteArray big = osdp::BuildPacket(0x80, 0x77, QByteArray(248, '\x11'));
    ASSERT_EQ(big.size(), 256);
    int complete = 0;
    for (char c : big)
        complete += a.feed(static_cast<uint8_t>(c)) ? 1 : 0;
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(a.packet(), big);
}

TEST(PortNames, ParseAndText)
{
    struct Row
    {
        const char* name;
        PortKind kind;
        int com;
        const char* host;
        const char* service;
        const char* text;
    };
    const Row rows[] = {
        {"COM3", PortKind::Serial, 3, "", "telnet", "COM3"},
        {"com3 (USB Serial Port)", PortKind::Serial, 3, "", "telnet", "COM3"},
        {"COM0", PortKind::TcpClient, 0, "COM0", "telnet", "COM0"},
        {"COM256", PortKind::TcpClient, 0, "COM256", "telnet", "COM256"},
        {"server:10002", PortKind::TcpServer, 0, "", "10002", "server:10002"},
        {"Server", PortKind::TcpServer, 0, "", "telnet", "server"},
        {"reader.local", PortKind::TcpClient, 0, "reader.local", "telnet", "reader.local"},
        {"192.168.0.7:10001", PortKind::TcpClient, 0, "192.168.0.7", "10001", "192.168.0.7:10001"},
        {"/dev/ttyUSB0", PortKind::Serial, 0, "", "telnet", "/dev/ttyUSB0"},
        {"ttyUSB1 (FT232R)", PortKind::Serial, 0, "", "telnet", "/dev/ttyUSB1"},
        // Found by fuzzing: hosts named like serial ports keep their service in
        // the text, so it does not read back as that serial port.
        {"COM3:", PortKind::TcpClient, 0, "COM3", "telnet", "COM3:telnet"},
        {"ttyS0:telnet", PortKind::TcpClient, 0, "ttyS0", "telnet", "ttyS0:telnet"},
    };
    for (const Row& r : rows) {
        const PortAddress a = ParsePortName(QString::fromLatin1(r.name));
        EXPECT_EQ(a.kind, r.kind) << r.name;
        EXPECT_EQ(a.comNumber, r.com) << r.name;
        EXPECT_EQ(a.host, QString::fromLatin1(r.host)) << r.name;
        EXPECT_EQ(a.service, QString::fromLatin1(r.service)) << r.name;
        EXPECT_EQ(PortNameText(a), QString::fromLatin1(r.text)) << r.name;
        EXPECT_EQ(ParsePortName(PortNameText(a)), a) << r.name; // as the settings file reads it back
    }
    EXPECT_EQ(ServicePortNumber(QStringLiteral("telnet")), 23);
    EXPECT_EQ(ServicePortNumber(QStringLiteral("10001")), 10001);
    EXPECT_EQ(ServicePortNumber(QStringLiteral("http")), -1);
    EXPECT_EQ(PortNameText(PortAddress{}), QStringLiteral("COM0")); // first start
}

TEST(Console, SecretsAreMaskedOtherTextsKept)
{
    const QString readData = QStringLiteral("0102B0010002000000000000000000") + QStringLiteral("1122334455667788");
    EXPECT_EQ(TFormComm::MaskSecrets(readData), readData.left(26) + QString(20, QLatin1Char('*')));
    EXPECT_EQ(TFormComm::MaskSecrets(QStringLiteral("0102000000000000000000000000")).count(QLatin1Char('*')), 2);
    EXPECT_EQ(TFormComm::MaskSecrets(QStringLiteral("0102")), QStringLiteral("0102")); // a Get
    EXPECT_EQ(TFormComm::MaskSecrets(QStringLiteral("0155000102030405060708090A0B0C0D0E0F")),
              QStringLiteral("0155") + QString(32, QLatin1Char('*')));
    EXPECT_EQ(TFormComm::MaskSecrets(QStringLiteral("01038902")), QStringLiteral("01038902"));
}

TEST(Console, LineHasTimePrefixAndIsTrimmed)
{
    TFormComm comm;
    QString got;
    QObject::connect(&comm, &TFormComm::ConsoleLine, [&](const QString& l, quint32) { got = l; });
    comm.ConsoleLog(QString::fromLatin1(" \tA\0B\r\n", 7), kColorGreen);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\tA B$")).match(got).hasMatch()) << got.toStdString();

    // The stamp is the local time of the line, also after a new second began.
    for (int i = 0; i < 12; ++i) {
        const QTime before = QTime::currentTime();
        comm.ConsoleLog(QStringLiteral("x"), kColorGreen);
        const QTime after = QTime::currentTime();
        const QTime stamp = QTime::fromString(got.left(12), QStringLiteral("hh:mm:ss.zzz"));
        ASSERT_TRUE(stamp.isValid()) << got.toStdString();
        if (before <= after) { // not across midnight
            EXPECT_LE(before, stamp) << got.toStdString();
            EXPECT_LE(stamp, after) << got.toStdString();
        }
        QThread::msleep(90);
    }
}

TEST(Polling, IntervalFollowsBaudRate)
{
    EXPECT_EQ(TFormComm::PollIntervalFor(9600), 104);
    EXPECT_EQ(TFormComm::PollIntervalFor(19200), 52);
    EXPECT_EQ(TFormComm::PollIntervalFor(57600), 20);
    EXPECT_EQ(TFormComm::PollIntervalFor(115200), 20);
    EXPECT_EQ(TFormComm::PollIntervalFor(1200), 833);
}

// The STANDARD assembler, fed as the port would feed it.
TEST(StandardLines, Assembly)
{
    struct Row
    {
        QByteArray input;
        QStringList lines;
    };
    const QList<Row> rows = {
        {"0101AB\r\nDONE\r\n", {"0101AB", "DONE"}},
        {"AB\r\rCD\r", {"AB", "CD"}},                 // CR CR gives no empty line
        {"\r\n\r\n", {}},
        {"\x01" "A\x80" "B\xFF\x1B" "C\r", {"ABC"}}, // control and 8-bit bytes dropped
        {QByteArray(300, 'A') + "\r", {QString(256, QLatin1Char('A'))}},
    };
    for (const Row& r : rows) {
        TFormComm comm;
        Recorder rec;
        rec.attach(comm);
        comm.CP1TriggerAvail(r.input);
        EXPECT_EQ(rec.dispatched, r.lines) << r.input.toStdString();
    }
}

TEST(StandardLines, DoneNeverBecomesLastReplyText)
{
    TFormComm comm;
    comm.CP1TriggerAvail("0103890A\r\nDONE\r\n");
    EXPECT_EQ(comm.LastReplyText(), QStringLiteral("0103890A"));
    EXPECT_EQ(comm.LastReplyCode(), 0x0103);
}

TEST(StandardLines, IdleFragmentIsShownNotDispatched)
{
    TFormComm comm;
    Recorder rec;
    rec.attach(comm);
    comm.CP1TriggerAvail("0101AB");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !rec.console.isEmpty(); }, 2000));
    EXPECT_EQ(rec.console, QStringList{QStringLiteral("*0101AB*")});
    EXPECT_EQ(rec.colours.value(0), kColorGreen);
    EXPECT_TRUE(rec.dispatched.isEmpty());
    // The buffer is empty again: the next line stands alone.
    comm.CP1TriggerAvail("DONE\r");
    EXPECT_EQ(rec.dispatched, QStringList{QStringLiteral("DONE")});
}

TEST(BasicDispatch, SteeringLines)
{
    TFormComm comm;
    comm.BasicDispatch(QStringLiteral("START123"));
    EXPECT_TRUE(comm.StartupPending());
    comm.StopStartupTimer();
    comm.BasicDispatch(QStringLiteral("ASTART"));
    EXPECT_FALSE(comm.StartupPending());
    comm.BasicDispatch(QStringLiteral("6101"));
    EXPECT_EQ(comm.LastReplyCode(), 0x6101);
    comm.BasicDispatch(QStringLiteral("#garbage"));
    EXPECT_EQ(comm.LastReplyCode(), 0);
}

// ---- reply checks and the one-packet exchange -----------------------------------

namespace {

// A reply as a device sends it: CRC mode with a sequence number, or a
// checksum instead of the CRC.
QByteArray devicePacket(int address, int sequence, uint8_t kind, const QByteArray& data = {}, bool crc = true)
{
    if (crc)
        return osdp::BuildPacket(0x80 | address, kind, data, osdp::ControlFor(sequence));
    QByteArray p = hex("53000000");
    p[1] = static_cast<char>(0x80 | address);
    p.append(static_cast<char>(sequence & 3));
    p.append(static_cast<char>(kind));
    p.append(data);
    p[2] = static_cast<char>(p.size() + 1);
    uint8_t sum = 0;
    for (char c : p)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    p.append(static_cast<char>(-sum));
    return p;
}

// The exchange on a line that records what is written.
struct ExchangeLine
{
    osdp::Exchange ex;
    QList<QByteArray> written;
    QList<QPair<osdp::Reply, osdp::Exchange::Purpose>> replies;
    QStringList notes;
    QList<osdp::Exchange::Purpose> gaveUp;
    explicit ExchangeLine(osdp::Dialect dialect, int address = 3)
    {
        ex.setWriter([this](const QByteArray& b) {
            written << b;
            return true;
        });
        QObject::connect(&ex, &osdp::Exchange::replied, &ex,
                         [this](const osdp::Reply& r, osdp::Exchange::Purpose p) { replies.append({r, p}); });
        QObject::connect(&ex, &osdp::Exchange::note, &ex, [this](const QString& t) { notes << t; });
        QObject::connect(&ex, &osdp::Exchange::gaveUp, &ex,
                         [this](osdp::Exchange::Purpose p, uint8_t) { gaveUp << p; });
        ex.reset(dialect, address);
    }
    int lastSequence() const { return static_cast<uint8_t>(written.last().at(4)) & 3; }
};

} // namespace

TEST(OsdpCheck, RepliesAreCheckedBeforeUse)
{
    const QByteArray ack = devicePacket(3, 1, osdp::kAck);
    QByteArray badCrc = ack;
    badCrc[badCrc.size() - 1] = static_cast<char>(badCrc.back() ^ 1);
    const QByteArray mfgSum = devicePacket(3, 2, osdp::kMfgRep, hex("000D0A 0101 0254"), false);
    QByteArray sumCut = mfgSum.left(mfgSum.size() - 1); // the checksum byte missing
    sumCut[2] = static_cast<char>(sumCut.size());
    const struct
    {
        QByteArray packet;
        int address;
        const char* why;
    } rows[] = {
        {ack, 3, ""},
        {badCrc, 3, "bad CRC"},
        {devicePacket(4, 1, osdp::kAck), 3, "address 84, expected 83"},
        {osdp::BuildPacket(3, osdp::kAck, {}), 3, "address 03, expected 83"}, // a command, not a reply
        {devicePacket(4, 1, osdp::kAck), 0x7F, ""},                           // broadcast: any device
        {mfgSum, 3, ""},
        {sumCut, 3, "bad checksum"},
        {hex("538006"), 3, "too short"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(osdp::CheckReply(r.packet, r.address), QString::fromLatin1(r.why)) << r.packet.toHex().constData();
    // A checksum-mode reply loses one byte, not two, to its check.
    const osdp::Reply parsed = osdp::ParseOsdpReply(mfgSum);
    EXPECT_EQ(parsed.line, QStringLiteral("01010254"));
    EXPECT_EQ(parsed.sequence, 2);
}

TEST(OsdpExchange, MakerDialectKeepsItsBytesAndDoesNotRetry)
{
    ExchangeLine line(osdp::Dialect::Maker, 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(line.ex.send(osdp::kPoll, {}, osdp::Exchange::Purpose::Poll));
        EXPECT_EQ(line.written.last(), hex("5300080005 60DA99"));
        line.ex.onPacket(devicePacket(0, 1, osdp::kAck));
        EXPECT_FALSE(line.ex.busy());
    }
    // A reply with another sequence number is dropped; the packet stays outstanding.
    ASSERT_TRUE(line.ex.send(osdp::kPoll, {}, osdp::Exchange::Purpose::Poll));
    line.ex.onPacket(devicePacket(0, 2, osdp::kAck));
    EXPECT_TRUE(line.ex.busy());
    EXPECT_EQ(line.notes.value(0), QStringLiteral("OSDP: reply dropped (sequence 2, expected 1)"));
    // No reply: given up after the reply time, nothing written again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !line.gaveUp.isEmpty(); }, 1000));
    EXPECT_EQ(line.written.size(), 3);
    // A late reply with nothing outstanding still reaches the link, which
    // lets it complete nothing.
    line.ex.onPacket(devicePacket(0, 1, osdp::kMfgRep, hex("000D0A 0101 02")));
    ASSERT_EQ(line.replies.size(), 3);
    EXPECT_EQ(line.replies.last().second, osdp::Exchange::Purpose::None);
}

TEST(OsdpExchange, StandardSequenceAdvancesOnlyAfterASoundReply)
{
    ExchangeLine line(osdp::Dialect::Standard);
    const int expected[] = {0, 1, 2, 3, 1, 2};
    for (int seq : expected) {
        ASSERT_TRUE(line.ex.send(osdp::kPoll, {}, osdp::Exchange::Purpose::Poll));
        EXPECT_EQ(static_cast<uint8_t>(line.written.last().at(4)), 0x04 | seq);
        if (seq == 2) {
            // An earlier exchange's reply is stale: dropped, nothing resent.
            line.ex.onPacket(devicePacket(3, 1, osdp::kMfgRep, hex("000D0A 0101 02")));
            EXPECT_TRUE(line.ex.busy());
            EXPECT_EQ(line.notes.last(), QStringLiteral("OSDP: reply dropped (sequence 1, expected 2)"));
            // A corrupt reply: the same bytes again at once.
            const int before = static_cast<int>(line.written.size());
            QByteArray bad = devicePacket(3, seq, osdp::kAck);
            bad[bad.size() - 2] = static_cast<char>(bad.at(bad.size() - 2) ^ 0x10);
            line.ex.onPacket(bad);
            ASSERT_EQ(line.written.size(), before + 1);
            EXPECT_EQ(line.written.last(), line.written.at(before - 1));
        }
        line.ex.onPacket(devicePacket(3, seq, osdp::kAck));
        EXPECT_FALSE(line.ex.busy());
    }
    EXPECT_EQ(line.replies.size(), 6);
    // Abandoning an exchange restarts at 0: the device may or may not have taken it.
    ASSERT_TRUE(line.ex.send(osdp::kPoll, {}, osdp::Exchange::Purpose::Poll));
    line.ex.abandon();
    EXPECT_EQ(line.ex.sequence(), 0);
    // Nothing asked: a reply is stale.
    line.ex.onPacket(devicePacket(3, 0, osdp::kAck));
    EXPECT_EQ(line.replies.size(), 6);
}

TEST(OsdpExchange, StandardNakBusyAndSilence)
{
    ExchangeLine line(osdp::Dialect::Standard);
    const QByteArray mfg = hex("000D0A 0101 01");
    ASSERT_TRUE(line.ex.send(osdp::kPoll, {}, osdp::Exchange::Purpose::Poll));
    line.ex.onPacket(devicePacket(3, 0, osdp::kAck));
    // NAK 04: the same command again with sequence 0.
    ASSERT_TRUE(line.ex.send(osdp::kMfg, mfg, osdp::Exchange::Purpose::Command));
    EXPECT_EQ(line.lastSequence(), 1);
    line.ex.onPacket(devicePacket(3, 1, osdp::kNak, hex("04")));
    EXPECT_EQ(line.lastSequence(), 0);
    EXPECT_EQ(line.written.last().mid(5, mfg.size() + 1), char(osdp::kMfg) + mfg);
    // BUSY: the same bytes again after a moment.
    const QByteArray resynced = line.written.last();
    line.ex.onPacket(devicePacket(3, 0, osdp::kBusy));
    EXPECT_TRUE(line.replies.size() == 1 && line.ex.busy());
    ASSERT_TRUE(testsupport::waitUntil([&] { return line.written.size() == 4; }, 1000));
    EXPECT_EQ(line.written.last(), resynced);
    line.ex.onPacket(devicePacket(3, 0, osdp::kMfgRep, hex("000D0A 0101 0254")));
    ASSERT_EQ(line.replies.size(), 2);
    EXPECT_EQ(line.replies.last().first.line, QStringLiteral("01010254"));
    EXPECT_EQ(line.replies.last().second, osdp::Exchange::Purpose::Command);
    // Silence: the same bytes three more times, then once with sequence 0, then given up.
    ASSERT_TRUE(line.ex.send(osdp::kMfg, mfg, osdp::Exchange::Purpose::Command));
    const QByteArray sent = line.written.last();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !line.gaveUp.isEmpty(); }, 3000));
    const QList<QByteArray> tries = line.written.mid(line.written.size() - 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tries.at(i), sent);
    EXPECT_EQ(static_cast<uint8_t>(tries.at(4).at(4)) & 3, 0);
    EXPECT_EQ(line.gaveUp.value(0), osdp::Exchange::Purpose::Command);
    EXPECT_FALSE(line.ex.busy());
    EXPECT_EQ(line.ex.sequence(), 0);
}
