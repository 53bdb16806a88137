#include "UTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

const uint8_t* u8(const QByteArray& b)
{
    return reinterpret_cast<const uint8_t*>(b.constData());
}

} // namespace

TEST(HexText, BytesToHexText)
{
    const QByteArray data = bytes({0x0A, 0xFF});
    EXPECT_EQ(BytesToHexText(data, true), "0A FF");
    EXPECT_EQ(BytesToHexText(data, false), "0AFF");
    EXPECT_EQ(BytesToHexText(QByteArray(), true), "");
    EXPECT_EQ(BytesToHexText(bytes({0x00}), true), "00");
    EXPECT_EQ(BytesToHexText(u8(data), 0, false), "");
}

TEST(HexText, HexTextToBytesCases)
{
    struct Case
    {
        const char* text;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"0x12 0x34", bytes({0x12, 0x34})},
        {"1G", bytes({0x00})},
        {"123", bytes({0x12, 0x03})},
        {"ab CD", bytes({0xAB, 0xCD})},
        {"0X7f", bytes({0x7F})},
        {"", QByteArray()},
        {"zz01", bytes({0x00, 0x01})},
        {"F", bytes({0x0F})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexTextToBytes(QString::fromLatin1(c.text)), c.expected);
        uint8_t buffer[16] = {};
        const int n = HexTextToBytes(QString::fromLatin1(c.text), buffer, sizeof buffer);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), n), c.expected);
    }
}

TEST(HexText, HexTextToBytesNeverWritesBeyondCapacity)
{
    uint8_t buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_EQ(HexTextToBytes("0102030405060708", buffer, 4), 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 6), bytes({1, 2, 3, 4, 0xEE, 0xEE}));
    EXPECT_EQ(HexTextToBytes("01", buffer, 0), 0);
    EXPECT_EQ(HexTextToBytes("01", nullptr, 4), 0);
}

TEST(HexText, DecodeReplyBytes)
{
    uint8_t buffer[kReplyBufferSize + 8];
    int count = -1;
    EXPECT_TRUE(DecodeReplyBytes("0101A", buffer, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buffer[0], 0x01);
    EXPECT_EQ(buffer[1], 0x01);

    EXPECT_FALSE(DecodeReplyBytes("#0101", buffer, count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(DecodeReplyBytes("01 2", buffer, count)); // the blank is not hex
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(DecodeReplyBytes("", buffer, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(DecodeReplyBytes("ab", buffer, count));
    EXPECT_EQ(buffer[0], 0xAB);

    // A line longer than the buffer fills it and no more.
    buffer[kReplyBufferSize] = 0x5A;
    EXPECT_TRUE(DecodeReplyBytes(QString(600, QLatin1Char('F')), buffer, count));
    EXPECT_EQ(count, kReplyBufferSize);
    EXPECT_EQ(buffer[kReplyBufferSize], 0x5A);
}

TEST(Crc, CheckValuesOfTheThreeParameterSets)
{
    const QByteArray digits("123456789");
    EXPECT_EQ(Crc16(kCrcInitOsdp, kCrcPolynomial, u8(digits), 9), 0xE5CC);
    EXPECT_EQ(Crc16(kCrcInitFrame, kCrcPolynomial, u8(digits), 9), 0x29B1);
    EXPECT_EQ(Crc16(kCrcInitXmodem, kCrcPolynomial, u8(digits), 9), 0x31C3);
}

TEST(Crc, OsdpPollAndLongBuffers)
{
    const QByteArray poll = bytes({0x53, 0x00, 0x08, 0x00, 0x05, 0x60});
    EXPECT_EQ(Crc16(kCrcInitOsdp, kCrcPolynomial, u8(poll), int(poll.size())), 0x99DA);
    EXPECT_EQ(Crc16(0x1234, kCrcPolynomial, u8(poll), 0), 0x1234);

    // More than 255 bytes: must equal a CRC continued in two steps.
    QByteArray big(1000, 0);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    const uint16_t first = Crc16(kCrcInitFrame, kCrcPolynomial, u8(big), 300);
    EXPECT_EQ(Crc16(kCrcInitFrame, kCrcPolynomial, u8(big), 1000),
              Crc16(first, kCrcPolynomial, u8(big) + 300, 700));
}

TEST(Crc, AppendThenCheck)
{
    uint8_t frame[16] = {0xA1, 0x02, 0x10, 0x20};
    uint8_t length = 4;
    AppendCrc16(kCrcInitFrame, kCrcPolynomial, frame, length);
    ASSERT_EQ(length, 6);
    const uint16_t crc = Crc16(kCrcInitFrame, kCrcPolynomial, frame, 4);
    EXPECT_EQ(frame[4], crc >> 8);
    EXPECT_EQ(frame[5], crc & 0xFF);
    EXPECT_TRUE(CheckCrc16(kCrcInitFrame, kCrcPolynomial, frame, length));

    frame[2] ^= 0x01;
    EXPECT_FALSE(CheckCrc16(kCrcInitFrame, kCrcPolynomial, frame, length));
    frame[2] ^= 0x01;
    std::swap(frame[4], frame[5]); // low byte first is not this format
    EXPECT_FALSE(CheckCrc16(kCrcInitFrame, kCrcPolynomial, frame, length));

    // Too short to hold data and a CRC.
    uint8_t two[2] = {0, 0};
    EXPECT_FALSE(CheckCrc16(kCrcInitXmodem, kCrcPolynomial, two, 2));
}

TEST(Crc, AppendRefusesWhenTheLengthByteWouldOverflow)
{
    std::vector<uint8_t> buffer(258, 0x11);
    uint8_t length = 254;
    AppendCrc16(kCrcInitFrame, kCrcPolynomial, buffer.data(), length);
    EXPECT_EQ(length, 254);
    EXPECT_EQ(buffer[254], 0x11);
    length = 253;
    AppendCrc16(kCrcInitFrame, kCrcPolynomial, buffer.data(), length);
    EXPECT_EQ(length, 255);
    EXPECT_TRUE(CheckCrc16(kCrcInitFrame, kCrcPolynomial, buffer.data(), length));
}

TEST(Bits, Rotations)
{
    struct Case
    {
        QByteArray in, left, right;
    };
    const std::vector<Case> cases = {
        {bytes({0x80, 0x01}), bytes({0x00, 0x03}), bytes({0xC0, 0x00})},
        {bytes({0x81}), bytes({0x03}), bytes({0xC0})},
        {bytes({0x12, 0x34, 0x56}), bytes({0x24, 0x68, 0xAC}), bytes({0x09, 0x1A, 0x2B})},
        {bytes({0xFF, 0x00}), bytes({0xFE, 0x01}), bytes({0x7F, 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BytesToHexText(c.in, true).toStdString());
        QByteArray l = c.in, r = c.in;
        RotateLeft1(reinterpret_cast<uint8_t*>(l.data()), int(l.size()));
        RotateRight1(reinterpret_cast<uint8_t*>(r.data()), int(r.size()));
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
        RotateRight1(reinterpret_cast<uint8_t*>(l.data()), int(l.size()));
        EXPECT_EQ(l, c.in);
    }
    RotateLeft1(nullptr, 0); // nothing to do, nothing touched
}

TEST(Bits, ParityAndBitLength)
{
    EXPECT_FALSE(ByteParityOdd(0x00));
    EXPECT_TRUE(ByteParityOdd(0x01));
    EXPECT_FALSE(ByteParityOdd(0x03));
    EXPECT_TRUE(ByteParityOdd(0x07));
    EXPECT_FALSE(ByteParityOdd(0xFF));
    EXPECT_TRUE(ByteParityOdd(0x80));

    EXPECT_TRUE(BufferParityEven(u8(bytes({0x01, 0x01})), 2));
    EXPECT_FALSE(BufferParityEven(u8(bytes({0x01, 0x03})), 2));
    EXPECT_TRUE(BufferParityEven(nullptr, 0));

    const std::vector<std::pair<int64_t, int>> lengths = {
        {0, 0}, {-1, 0}, {1, 1}, {255, 8}, {256, 9}, {0x7FFFFFFFFFFFFFFFLL, 63}};
    for (const auto& [value, bits] : lengths)
        EXPECT_EQ(BitLength(value), bits) << value;
}

TEST(Texts, VersionText)
{
    const std::vector<std::pair<int, const char*>> cases = {
        {0x5, "v5"},          {0x45, "v45"},         {0x123, "v1.23"}, {0x1234, "v12.34"},
        {0x10203, "v1.02.03"}, {0x999, "v9.99"},     {0x3AF, "v3.AF"}, {0, "v0"},
    };
    for (const auto& [version, text] : cases)
        EXPECT_EQ(VersionText(version), QString::fromLatin1(text)) << version;
}

TEST(Texts, ReaderTypesAndCapacities)
{
    const std::vector<std::tuple<int, const char*, int>> cases = {
        {0, "tRELL Sola (old)", 0}, {1, "tRELL Sola", 10}, {2, "tRELL Duna", 10},
        {3, "tRELL Vexa", 20},      {4, "ZMV7731", 20},    {5, "", 0},
        {255, "", 0},
    };
    for (const auto& [type, name, capacity] : cases) {
        EXPECT_EQ(ReaderTypeName(uint8_t(type)), QString::fromLatin1(name)) << type;
        EXPECT_EQ(CustomerCodeCapacity(uint8_t(type)), capacity) << type;
    }
}

TEST(Texts, ControlCharEscapes)
{
    EXPECT_EQ(EscapeControlChars(QString::fromLatin1("A B\r")), "A B<CR>");
    EXPECT_EQ(EscapeControlChars(QString::fromLatin1("\r\n")), "<CR><LF>");
    EXPECT_EQ(UnescapeControlChars("<cr>"), "\r");
    EXPECT_EQ(UnescapeControlChars("<Stx>x<ETX><XYZ>"), QString::fromLatin1("\x02x\x03<XYZ>"));

    QString all;
    for (int c = 0; c < 32; ++c)
        all += QChar(c);
    all += QLatin1String(" z~");
    const QString escaped = EscapeControlChars(all);
    EXPECT_TRUE(escaped.startsWith("<NUL><SOH><STX>"));
    EXPECT_TRUE(escaped.endsWith("<RS><US> z~"));
    EXPECT_EQ(UnescapeControlChars(escaped), all);
}

TEST(Lists, FindInList)
{
    const QStringList ports = {"COM1 (Communications Port)", "ttyUSB0 - FT232R USB UART", "COM12"};
    EXPECT_EQ(FindInList(ports, "usb0"), 1);
    EXPECT_EQ(FindInList(ports, "COM1"), 0); // first that contains it
    EXPECT_EQ(FindInList(ports, "COM3"), -1);
    EXPECT_EQ(FindInList({}, "x"), -1);
}

TEST(Folders, AppDataFolderIsMadeOnRequest)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Tessaro");

    const QString folder = AppDataFolder("TORVE", false);
    EXPECT_EQ(folder, home.path() + "/TORVE/Tessaro/");
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(AppDataFolder("TORVE", true), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    QCoreApplication::setApplicationName(oldName);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(Folders, TempFolderEndsWithSeparator)
{
    const QString temp = TempFolder();
    EXPECT_TRUE(temp.endsWith('/'));
    EXPECT_EQ(QDir(temp).absolutePath(), QDir(QDir::tempPath()).absolutePath());
}
