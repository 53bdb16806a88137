#include "HexFixtures.h"
#include "UIntelHex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using hexfix::record;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QStringList& lines)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (const QString& l : lines)
        f.write(l.toLatin1() + "\r\n");
    return path;
}

const QString kEnd = QStringLiteral(":00000001FF");

} // namespace

struct LoadCase
{
    const char* name;
    QStringList lines;
    bool valid;
    bool hasCodeRecord;
};

TEST(IntelHex, LoadValidationRules)
{
    const QString data2100 = record(0, 0x2100, QByteArray(16, 'A'));
    QString badSum = data2100;
    badSum[badSum.size() - 1] = badSum.endsWith(QLatin1Char('0')) ? QLatin1Char('1') : QLatin1Char('0');
    const QList<LoadCase> cases = {
        {"plain", {data2100, kEnd}, true, false},
        {"trailing blank", {data2100 + QLatin1Char(' '), kEnd}, false, false},
        {"bad checksum", {badSum, kEnd}, false, false},
        {"record at 0x2000", {record(0, 0x2000, "ab"), data2100, kEnd}, false, false},
        {"end record only", {kEnd}, true, false},
        {"no records", {QStringLiteral("; comment"), QString()}, false, false},
        {"comments and blanks skipped", {QStringLiteral("# made by hand"), QString(), data2100, kEnd}, true, false},
        {"type 06 accepted", {record(6, 0x0000, "xy"), data2100, kEnd}, true, false},
        {"extended linear not applied", {record(4, 0, QByteArray::fromHex("0001")), data2100, kEnd}, true, false},
        {"255-byte record", {record(0, 0x3000, QByteArray(255, 'z')), kEnd}, true, false},
        {"code record", {data2100, record(0, 0xFFA0, QByteArray(12, '\xff')), kEnd}, true, true},
        {"record over the block is not the code record", {data2100, record(0, 0xFF90, QByteArray(32, 1)), kEnd}, true, false},
        {"bad line after good ones", {data2100, QStringLiteral(":zz"), kEnd}, false, false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        THexImage img;
        const QString path = writeFile(dir, QStringLiteral("x.hex"), c.lines);
        EXPECT_EQ(LoadHexImage(img, path), c.valid) << c.name;
        EXPECT_EQ(img.valid, c.valid) << c.name;
        EXPECT_EQ(img.hasCodeRecord, c.hasCodeRecord) << c.name;
    }
}

TEST(IntelHex, LoadResolvesWildcardsAndLetterCaseAndKeepsLines)
{
    QTemporaryDir dir;
    const QStringList lines = {QStringLiteral("; header"), record(0, 0x2100, "abcd"), kEnd};
    writeFile(dir, QStringLiteral("Reader_V2.HEX"), lines);
    THexImage img;
    ASSERT_TRUE(LoadHexImage(img, dir.filePath(QStringLiteral("reader_*.hex"))));
    EXPECT_EQ(img.sourceName, dir.filePath(QStringLiteral("Reader_V2.HEX")));
    EXPECT_EQ(img.lines, lines);

    EXPECT_FALSE(LoadHexImage(img, dir.filePath(QStringLiteral("none*.hex"))));
    EXPECT_FALSE(LoadHexImage(img, dir.filePath(QStringLiteral("missing/x.hex"))));
    EXPECT_FALSE(LoadHexImage(img, QStringLiteral("no-such-resource.hex"), true));
    // Embedded images are named without their resource folder.
    ASSERT_TRUE(LoadHexImage(img, QStringLiteral("embedded.hex"), true));
    EXPECT_EQ(img.sourceName, QStringLiteral("embedded.hex"));
    EXPECT_EQ(img.lines.size(), 3);
    EXPECT_TRUE(img.hasCodeRecord);

    // A huge file picked by mistake is refused before it is read (sparse here).
    QFile big(writeFile(dir, QStringLiteral("big.hex"), lines));
    ASSERT_TRUE(big.resize(kHexMaxFileSize + 1));
    EXPECT_FALSE(LoadHexImage(img, big.fileName()));
    EXPECT_TRUE(img.lines.isEmpty());
}

TEST(IntelHex, ParseHexRecord)
{
    THexRecord r;
    ASSERT_TRUE(ParseHexRecord(QStringLiteral(":10210000000102030405060708090A0B0C0D0E0F57"), &r));
    EXPECT_EQ(r.count, 16);
    EXPECT_EQ(r.address, 0x2100);
    EXPECT_EQ(r.type, 0);
    EXPECT_TRUE(ParseHexRecord(record(5, 0, QByteArray(4, 0))));
    EXPECT_FALSE(ParseHexRecord(record(6, 0, QByteArray(2, 0))));    // type 06
    EXPECT_FALSE(ParseHexRecord(QStringLiteral(":10210000000102030405060708090A0B0C0D0E0F58"))); // checksum
    EXPECT_FALSE(ParseHexRecord(QString()));
    EXPECT_FALSE(ParseHexRecord(QStringLiteral("10210000")));
}

TEST(IntelHex, FixHexChecksum)
{
    EXPECT_EQ(FixHexChecksum(QStringLiteral(":0300300002337A00")), QStringLiteral(":0300300002337A1E"));
    EXPECT_EQ(FixHexChecksum(QStringLiteral(":00000001AA")), QStringLiteral(":00000001FF"));
}

TEST(IntelHex, SetAndGetApplyExtendedAddressing)
{
    QStringList lines = {
        record(0, 0xFFA0, QByteArray(16, '\xff')),
        record(2, 0, QByteArray::fromHex("1000")),   // segment base 0x10000
        record(0, 0x0010, QByteArray::fromHex("A1A2A3")),
        record(4, 0, QByteArray::fromHex("0002")),   // linear base 0x20000
        record(0, 0x0000, QByteArray::fromHex("B1B2")),
        record(4, 0x0001, QByteArray::fromHex("0003")), // wrong shape: ignored
        record(6, 0x0000, QByteArray::fromHex("C1C2")), // type 06: skipped
        kEnd,
    };
    uint8_t v = 0;
    EXPECT_TRUE(GetHexByte(lines, 0x10012, v));
    EXPECT_EQ(v, 0xA3);
    EXPECT_TRUE(GetHexByte(lines, 0x20001, v));
    EXPECT_EQ(v, 0xB2);
    EXPECT_FALSE(GetHexByte(lines, 0x0012, v));
    EXPECT_FALSE(GetHexByte(lines, 0x30000, v));
    EXPECT_FALSE(GetHexByte(lines, 0x20002, v));

    const QStringList before = lines;
    EXPECT_FALSE(SetHexByte(lines, 0x20002, 0x55));
    EXPECT_EQ(lines, before);

    ASSERT_TRUE(SetHexByte(lines, 0x10011, 0x5A));
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 2) {
            EXPECT_EQ(lines[i], record(0, 0x0010, QByteArray::fromHex("A15AA3")));
            EXPECT_TRUE(ParseHexRecord(lines[i]));
        } else {
            EXPECT_EQ(lines[i], before[i]) << i;
        }
    }
}

TEST(IntelHex, RecordAcrossTheCodeBlockIsPatched)
{
    QStringList lines = {record(0, 0xFF90, QByteArray(32, '\xff')), kEnd};
    ASSERT_TRUE(SetHexByte(lines, 0xFFA0, 0x12));
    uint8_t v = 0;
    ASSERT_TRUE(GetHexByte(lines, 0xFFA0, v));
    EXPECT_EQ(v, 0x12);
    EXPECT_EQ(lines[0].mid(9 + 32, 2), QStringLiteral("12"));
}

TEST(IntelHex, SaveWritesLinesBackAndReportsUnwritablePaths)
{
    QTemporaryDir dir;
    const QStringList lines = {QStringLiteral("; kept"), record(0, 0x2100, "ab"), kEnd};
    const QString path = dir.filePath(QStringLiteral("out.hex"));
    ASSERT_TRUE(SaveHexImage(lines, path));
    THexImage img;
    ASSERT_TRUE(LoadHexImage(img, path));
    EXPECT_EQ(img.lines, lines);

    QString err;
    EXPECT_FALSE(SaveHexImage(lines, dir.filePath(QStringLiteral("no/such/dir/out.hex")), &err));
    EXPECT_FALSE(err.isEmpty());
}

// The fuzz target's seeds are valid images of the kinds the tools meet (CR LF
// and LF, lower case, extended addresses, a split code block, a comment line);
// reading a copy of each from disk must accept it with its code block.
TEST(IntelHex, SeedCorpusImagesAreValid)
{
    const QDir seeds(QStringLiteral(TESSARO_SOURCE_DIR "/tests/firmware/corpus/fuzz_hex"));
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_GE(names.size(), 5);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        THexImage image;
        EXPECT_TRUE(LoadHexImage(image, seeds.filePath(name)));
        EXPECT_TRUE(image.hasCodeRecord);
        uint8_t low = 0;
        EXPECT_TRUE(GetHexByte(image.lines, kHexCodeBlockAddress, low));
    }
}
