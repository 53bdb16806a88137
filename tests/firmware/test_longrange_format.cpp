// The long-range model's formats: .tfw files, bootloader frames (bytes and CRC
// worked out independently), the receive side, and the R2000 chunk commands.

#include "BootFrame.h"
#include "LongRangeFirmware.h"
#include "UR2000.h"
#include "UTfw.h"

#include <gtest/gtest.h>

namespace {

// Shorthand so each expected frame in these tests reads as the hex text it is compared with.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Builds a record line of five bytes: the first three come from kTfwRecordPrefix and the last two
// from the arguments. It is written as '?' followed by lowercase hex, which is the form the
// record-line rules accept.
QString recordLine(uint8_t fourth, uint8_t fifth)
{
    QByteArray bytes(reinterpret_cast<const char*>(kTfwRecordPrefix.data()), 3);
    bytes.append(char(fourth)).append(char(fifth));
    return QStringLiteral("?") + QString::fromLatin1(bytes.toHex());
}

} // namespace

TEST(BootFrame, LengthCodesCarryAllButBitThree)
{
    // The table shows that the low three bits of n pass through and the bits from bit four up move
    // down one place. So 23 (10111) gives 0x0F (01111) and 48 (110000) gives 0x18 (11000), and any
    // n with bit three set has no code.
    const struct { int n; int code; } representable[] = {
        {0, 0x00}, {1, 0x01}, {7, 0x07}, {16, 0x08}, {23, 0x0F}, {32, 0x10}, {39, 0x17}, {48, 0x18}, {55, 0x1F}};
    for (const auto& c : representable) {
        ASSERT_TRUE(BootLengthCode(c.n).has_value()) << c.n;
        EXPECT_EQ(*BootLengthCode(c.n), c.code) << c.n;
        EXPECT_EQ(BootLengthFromCode(uint8_t(c.code)), c.n) << c.n;
    }
    // Each of these has bit three set, except -1, which is below the range.
    for (int n : {8, 15, 24, 31, 40, 47, 56, -1})
        EXPECT_FALSE(BootLengthCode(n).has_value()) << n;
    // 55 has a code, but a sender writes at most 54 data bytes.
    EXPECT_TRUE(BootFrameCanCarry(54));
    EXPECT_FALSE(BootFrameCanCarry(55));
    // 12 is 1100 in binary, with bit three set, so no frame can carry it.
    EXPECT_FALSE(BootFrameCanCarry(12));
}

TEST(BootFrame, CommandsOfTheRunAsBytes)
{
    // Sixteen bytes 0..15 take length code 0x08, as the second byte of the expected frame shows.
    QByteArray sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.append(char(i));
    // Each expected frame is the header byte, the length code, the data and two CRC bytes. Command
    // 0 with no data is therefore four bytes.
    const struct { int command; QByteArray data; QByteArray frame; } cases[] = {
        {0, {}, hex("A0000071")},
        {2, hex("01"), hex("A201013C70")},
        {7, hex("06"), hex("A70106A767")},
        {4, hex("7A56314B"), hex("A4047A56314B6924")},
        {5, hex("00"), hex("A50100A9C1")},
        {6, hex("01"), hex("A60101E0B0")},
        {3, sixteen, hex("A308000102030405060708090A0B0C0D0E0F8134")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildBootFrame(c.command, c.data).toHex().toUpper(), c.frame.toHex().toUpper()) << c.command;

    QByteArray fortyEight;
    for (int i = 0; i < 48; ++i)
        fortyEight.append(char(i));
    // 48 bytes take length code 0x18, so the frame is 2 + 48 + 2 = 52 bytes and starts A3 18.
    const QByteArray f = BuildBootFrame(3, fortyEight);
    ASSERT_EQ(f.size(), 52);
    EXPECT_EQ(f.left(2), hex("A318"));
    EXPECT_EQ(f.right(2), hex("B760"));

    EXPECT_TRUE(BuildBootFrame(3, QByteArray(12, 'x')).isEmpty()); // no length code of its own
    // Command 32 with no data also yields an empty frame.
    EXPECT_TRUE(BuildBootFrame(32, {}).isEmpty());
}

TEST(BootFrame, RepliesByStatusAndCrc)
{
    // A reply counts as good only when it is whole, its status is an accepted one and its CRC
    // matches. The last two cases flip one CRC bit or cut the CRC off.
    const struct { const char* bytes; bool good; } cases[] = {
        {"A04048B5", true},   // status 010
        {"A3603984", true},   // status 011
        {"A3207140", false},  // status 001: failed
        {"A04048B4", false},  // CRC off by one bit
        {"A04048", false},    // too short
    };
    for (const auto& c : cases)
        EXPECT_EQ(BootReplyGood(hex(c.bytes)), c.good) << c.bytes;
}

TEST(BootFrame, ReceiverSkipsNoiseAndWaitsForTheWholeFrame)
{
    // Bytes go in one at a time, and feed returns a frame only once that frame's last CRC byte has
    // arrived.
    BootFrameReceiver rx;
    QList<QByteArray> frames;
    // Three noise bytes come before the first frame. In the second frame, length code 02 announces
    // two data bytes plus two CRC bytes, six bytes in all.
    const QByteArray stream = hex("0D0A55") + hex("A04048B5") + hex("A302AABB") + hex("1234");
    for (char c : stream)
        if (auto f = rx.feed(uint8_t(c)))
            frames << *f;
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], hex("A04048B5"));
    EXPECT_EQ(frames[1], hex("A302AABB1234")); // two data bytes, then its CRC
    // A count of zero shows nothing stays buffered after the last frame.
    EXPECT_EQ(rx.count(), 0);
}

TEST(TfwFile, LinesAndTheirRules)
{
    const QString record = recordLine(0x4B, 0x00);
    const QString payload = QStringLiteral("!0011223344");
    // Blank lines are skipped, a file needs at least one payload line, and errors name the first
    // bad line counting from 1. Payloads of 12 and 55 bytes fail for the same reason
    // BootFrameCanCarry rejects them.
    const struct { QString text; bool valid; QString error; } cases[] = {
        {record + "\r\n" + payload + "\r\n\r\n", true, {}},
        {payload, true, {}},                                           // no record line
        {{}, false, "the file holds no lines"},
        {"\r\n\r\n", false, "the file holds no payload line"},
        {record, false, "the file holds no payload line"},
        {"#comment\r\n" + payload, false, "line 1: a line must start with ! or ?"},
        {payload + "\n!", false, "line 2: a payload line needs pairs of hex digits"},
        {payload + "\n!0G", false, "line 2: a payload line needs pairs of hex digits"},
        {payload + "\n!123", false, "line 2: a payload line needs pairs of hex digits"},
        {"?7A56314B\n" + payload, false, "line 1: the record line needs exactly 5 bytes"},   // 4 bytes
        {"?7A56314B0000\n" + payload, false, "line 1: the record line needs exactly 5 bytes"}, // 6 bytes
        {"?7A57314B00\n" + payload, false, "line 1: the record is not one of this reader model"},
        {"!" + QString(24, 'A'), false, "line 1: a bootloader frame cannot carry 12 bytes"},
        {"!" + QString(110, 'A'), false, "line 1: a bootloader frame cannot carry 55 bytes"},
        {"!" + QString(108, 'A'), true, {}},                           // 54 bytes
    };
    for (const auto& c : cases) {
        TTfwImage image;
        EXPECT_EQ(ParseTfwText(image, c.text.toLatin1()), c.valid) << qPrintable(c.text.left(40));
        EXPECT_EQ(image.valid, c.valid);
        EXPECT_EQ(image.error, c.error) << qPrintable(c.text.left(40));
        // A failed parse leaves no payloads behind, so a caller never holds half a file.
        if (!c.valid) {
            EXPECT_TRUE(image.payloads.isEmpty());
        }
    }
}

TEST(TfwFile, RecordGivesUnlockBytesAndCommandSixValue)
{
    TTfwImage image;
    // One image is reused across parses, so these checks also show that a new parse replaces the
    // earlier fields.
    ASSERT_TRUE(ParseTfwText(image, (recordLine(0x4B, 0x00) + "\n!01\n!0203").toLatin1()));
    EXPECT_EQ(image.unlock, (std::array<uint8_t, 4>{0x7A, 0x56, 0x31, 0x4B}));
    EXPECT_EQ(image.command6Value, 1);
    EXPECT_EQ(image.payloads, (QList<QByteArray>{hex("01"), hex("0203")}));

    // Only the fifth record byte changes, and command6Value drops from 1 to 0.
    ASSERT_TRUE(ParseTfwText(image, (recordLine(0x4B, 0x02) + "\n!01").toLatin1()));
    EXPECT_EQ(image.command6Value, 0);

    // Without a record: four zero unlock bytes and the value 1.
    ASSERT_TRUE(ParseTfwText(image, "!01"));
    EXPECT_EQ(image.unlock, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(image.command6Value, 1);
    EXPECT_FALSE(image.hasRecord);

    // An unreadable path makes LoadTfwImage return false.
    EXPECT_FALSE(LoadTfwImage(image, QStringLiteral("/nonexistent/tVEXANT.tfw")));
}

TEST(R2000Chunks, CommandTextsAndCounts)
{
    // The address text is 0x104000 plus the offset, in eight hex digits. Offset 44 gives 0010402C,
    // and offset 211948 (0x33BEC) gives 00137BEC. Each data byte follows as two hex digits.
    const struct { qint64 offset; QByteArray bytes; QString text; } cases[] = {
        {0, hex("0102"), "038C001040000102"},
        {44, hex("FF"), "038C0010402CFF"},
        {211948, QByteArray(20, char(0xAB)), "038C00137BEC" + QString("AB").repeated(20)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R2000ChunkCommand(c.offset, c.bytes), c.text);
    // 4,817 chunks of 44 bytes and one of the remaining 20.
    EXPECT_EQ(R2000ChunkCount(211968), 4818);
    EXPECT_EQ(211968 - 4817 * 44, 20);
    // A full 44-byte chunk is 100 characters: the four-character prefix, the eight-digit address
    // and 88 hex digits.
    EXPECT_EQ(R2000ChunkCommand(0, QByteArray(44, 'x')).size(), 4 + 8 + 88);
}

TEST(R2000Chunks, VersionFromTheResourceName)
{
    // The digits after _V are read as hex. An empty, non-hex or nine-digit tail, or no _V at all,
    // gives 0.
    const struct { const char* name; int version; } cases[] = {
        {"FIRMWARE_R2000_V20700F0", 0x020700F0},
        {"FIRMWARE_R2000_V2060000", 0x02060000},
        {"FIRMWARE_R2000_V", 0},
        {"FIRMWARE_R2000_VXYZ", 0},
        {"FIRMWARE_R2000", 0},
        {"FIRMWARE_R2000_V123456789", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R2000VersionFromResourceName(QString::fromLatin1(c.name)), c.version) << c.name;
}
