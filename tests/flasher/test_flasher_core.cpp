#include "FlasherCommandLine.h"
#include "HexFixtures.h"
#include "ScriptedPrompts.h"
#include "TFlasher.h"
#include "UCustCodeBlock.h"
#include "UCustCodes.h"
#include "UIntelHex.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using hexfix::record;

namespace {
QStringList codeImage(const QByteArray& block = QByteArray(16, '\xff'))
{
    return {record(0, 0x2100, "abcd"), record(0, 0xFFA0, block), QStringLiteral(":00000001FF")};
}
} // namespace

TEST(CustCodeBlock, WrittenCodesReadBack)
{
    QStringList lines = codeImage();
    WriteCodesIntoImage(lines, {123, 4567, 89});
    TCustCodes back;
    ASSERT_TRUE(ReadCodesFromImage(lines, back));
    EXPECT_EQ(back, (TCustCodes{123, 4567, 89}));
    uint8_t lo = 0, hi = 0;
    GetHexByte(lines, 0xFFA8, lo);
    GetHexByte(lines, 0xFFA9, hi);
    EXPECT_EQ(lo | hi << 8, 89);
    GetHexByte(lines, 0xFFA2, lo); // filler untouched
    EXPECT_EQ(lo, 0xFF);
    EXPECT_EQ(lines[0], codeImage()[0]);
}

TEST(CustCodeBlock, DfWordsAndErasedBlock)
{
    QStringList lines = codeImage();
    WriteCodesIntoImage(lines, {0, 7, 0});
    uint8_t lo = 0, hi = 0;
    GetHexByte(lines, 0xFFA4, lo);
    GetHexByte(lines, 0xFFA5, hi);
    EXPECT_EQ(uint16_t(lo | hi << 8), uint16_t(CustomerCodeTableEntry(0) + 7));
    WriteCodesIntoImage(lines, {0, 10, 0});
    GetHexByte(lines, 0xFFA4, lo);
    GetHexByte(lines, 0xFFA5, hi);
    EXPECT_EQ(uint16_t(lo | hi << 8), CustomerCodeTableEntry(1));

    TCustCodes erased;
    ASSERT_TRUE(ReadCodesFromImage(codeImage(), erased));
    EXPECT_EQ(erased, (TCustCodes{0, 15, 65535}));
}

TEST(CustCodeBlock, ImageWithoutTheBlockIsLeftAlone)
{
    const QStringList plain = {record(0, 0x2100, "abcd"), QStringLiteral(":00000001FF")};
    QStringList lines = plain;
    WriteCodesIntoImage(lines, {1, 2, 3});
    EXPECT_EQ(lines, plain);
    TCustCodes c{5, 6, 7};
    EXPECT_FALSE(ReadCodesFromImage(lines, c));
    EXPECT_EQ(c, (TCustCodes{5, 6, 7}));
}

TEST(CustCodeBlock, DecodeReaderCodes)
{
    auto text = [](uint16_t cf, uint16_t df, uint16_t gf) {
        return QStringLiteral("%1%2FFFF%3%4FFFF%5%6FFFF")
            .arg(cf & 0xFF, 2, 16, QLatin1Char('0')).arg(cf >> 8, 2, 16, QLatin1Char('0'))
            .arg(df & 0xFF, 2, 16, QLatin1Char('0')).arg(df >> 8, 2, 16, QLatin1Char('0'))
            .arg(gf & 0xFF, 2, 16, QLatin1Char('0')).arg(gf >> 8, 2, 16, QLatin1Char('0')).toUpper();
    };
    EXPECT_EQ(DecodeReaderCodes(text(CfCodeWord(123), DfCodeWord(4567), 89)), (TCustCodes{123, 4567, 89}));
    EXPECT_EQ(DecodeReaderCodes(text(CfCodeWord(5), DfCodeWord(6), 300)), (TCustCodes{5, 6, 0})); // GF >= 256
    EXPECT_EQ(DecodeReaderCodes(QString()), TCustCodes{});
    EXPECT_EQ(DecodeReaderCodes(QStringLiteral("zz")), TCustCodes{});
}

TEST(CustCodeBlock, EditRangeChecks)
{
    struct Case { QString cf, df, gf; QString message; TCustCodes codes; };
    const QList<Case> cases = {
        {"", "", "", {}, {0, 0, 0}},
        {"123", "4567", "89", {}, {123, 4567, 89}},
        {"0", "", "", "CF-code out of range (1 - 999)", {}},
        {"1000", "", "", "CF-code out of range (1 - 999)", {}},
        {"x", "", "", "CF-code out of range (1 - 999)", {}},
        {"5", "10000", "", "DF-code out of range (1 - 9999)", {5, 0, 0}},
        {"5", "9", "65535", "GF-code out of range (1 - 255)", {5, 9, 0}},
    };
    for (const auto& c : cases) {
        TCustCodes codes;
        const auto err = CheckCodeEdits(c.cf, c.df, c.gf, codes);
        EXPECT_EQ(err ? err->message : QString(), c.message) << c.cf.toStdString();
        EXPECT_EQ(codes, c.codes) << c.cf.toStdString();
    }
}

TEST(FlasherCommandLine, OptionsAndErrors)
{
    auto cl = ParseFlasherCommandLine({"-PORT=COM3", "-Baud=38400", "-mode=AUTO", "Image.HEX"});
    EXPECT_EQ(cl.port, "COM3");
    EXPECT_EQ(cl.baud, "38400");
    EXPECT_TRUE(cl.automatic);
    EXPECT_EQ(cl.file, "Image.HEX");
    EXPECT_FALSE(cl.codesPanel);

    cl = ParseFlasherCommandLine({"-cf=999", "-df=9999", "-gf=255"});
    EXPECT_TRUE(cl.error.isEmpty());
    EXPECT_TRUE(cl.codesPanel);
    EXPECT_EQ(cl.codes, (TCustCodes{999, 9999, 255}));

    struct Bad { const char* arg; const char* message; };
    for (const Bad b : {Bad{"-cf=1000", "Error: invalid CF customer code"}, Bad{"-df=10000", "Error: invalid DF customer code"},
                        Bad{"-gf=256", "Error: invalid GF customer code"}, Bad{"-cf=abc", "Error: invalid CF customer code"},
                        Bad{"/gf=-1", "Error: invalid GF customer code"}}) {
        cl = ParseFlasherCommandLine({"-mode=auto", b.arg});
        EXPECT_EQ(cl.error, b.message) << b.arg;
        EXPECT_FALSE(cl.automatic) << b.arg;
        EXPECT_TRUE(cl.endsProgram());
    }

    EXPECT_TRUE(ParseFlasherCommandLine({"/?"}).usage);
    cl = ParseFlasherCommandLine({"x.hex", "-custcodes"});
    EXPECT_TRUE(cl.fileGiven && cl.file.isEmpty() && cl.codesPanel);
    cl = ParseFlasherCommandLine({"/tmp/fw/Reader.hex", "-Batch", "-unknown=1"});
    EXPECT_EQ(cl.file, "/tmp/fw/Reader.hex");
    EXPECT_TRUE(cl.batch && cl.automatic);
    EXPECT_EQ(FlasherUsageText("/opt/borrik"),
              "Usage: /opt/borrik [ -port=COMn ] [ -baud=b ] [ -mode=AUTO ] [ -cf=c ] [ -df=d ] [ -gf=g ] [ filename.hex ]");
}

TEST(FlasherCommandLine, PortSelection)
{
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyFAKE");
    QFile(device).open(QIODevice::WriteOnly);
    struct Case { QString arg; QString selected; bool added; };
    for (const Case& c : {Case{"/DEV/TTYUSB0", "/dev/ttyUSB0", false}, Case{"/dev/ttyUSB7", "", false},
                          Case{device, device, true}}) {
        QStringList ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
        ScriptedPrompts prompts;
        TFlasher f(prompts);
        f.portText = "/dev/ttyS0";
        f.applyCommandLine(ParseFlasherCommandLine({"-port=" + c.arg}), ports);
        EXPECT_EQ(f.portText, c.selected) << c.arg.toStdString();
        EXPECT_EQ(ports.contains(device), c.added);
    }
}

TEST(FlasherSettings, RoundTripAndDefaults)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("borrik");
    const QString path = FlasherSettingsPath(program);
    EXPECT_EQ(path, dir.filePath("borrik.ini"));
    // A program folder the user cannot write to: the settings go to the user's config folder.
    EXPECT_EQ(FlasherSettingsPath(dir.filePath("gone/borrik")),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/borrik/borrik.ini");
    // Installed below /usr: the user's config folder as well, even for root.
    EXPECT_EQ(FlasherSettingsPath("/usr/bin/borrik"),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/borrik/borrik.ini");
    auto s = ReadFlasherSettings(path, "/dev/ttyS0");
    EXPECT_EQ(s.comport, "/dev/ttyS0");
    EXPECT_EQ(s.baudrate, "9600");
    EXPECT_EQ(s.file, "");
    EXPECT_EQ(s.left, -1);
    ASSERT_TRUE(WriteFlasherSettings(path, {"/dev/ttyUSB1", "38400", "/fw/a.hex", 10, 20}));
    s = ReadFlasherSettings(path, "/dev/ttyS0");
    EXPECT_EQ(s.comport, "/dev/ttyUSB1");
    EXPECT_EQ(s.baudrate, "38400");
    EXPECT_EQ(s.file, "/fw/a.hex");
    EXPECT_EQ(s.top, 20);
    QFile blocker(dir.filePath("file"));
    blocker.open(QIODevice::WriteOnly);
    EXPECT_FALSE(WriteFlasherSettings(dir.filePath("file/borrik.ini"), s));
}

TEST(FlasherWindowText, ShortenFileNameKeepsTheFileName)
{
    auto len = [](const QString& t) { return int(t.size()); };
    EXPECT_EQ(ShortenFileName("/home/user/firmware/reader.hex", 40, len), "/home/user/firmware/reader.hex");
    EXPECT_EQ(ShortenFileName("/home/user/firmware/reader.hex", 20, len), "/home/.../reader.hex");
    EXPECT_EQ(ShortenFileName("/home/user/firmware/reader.hex", 5, len), ".../reader.hex");
}
