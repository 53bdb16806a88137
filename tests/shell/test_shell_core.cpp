#include "CommandLine.h"
#include "IniFile.h"
#include "LocalVersionFile.h"
#include "MainSettings.h"
#include "ProgramVersion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Kind = CommandLineOption::Kind;

TEST(CommandLine, OptionsByPrefixAndCaseInOrder)
{
    struct Case
    {
        QStringList args;
        QList<CommandLineOption> expected;
    };
    const QList<Case> cases = {
        {{"-EXPERT"}, {{Kind::Expert, {}}}},
        {{"/expert"}, {{Kind::Expert, {}}}},
        {{"expert"}, {}},
        {{"--expert", "-expert2", "-", "/"}, {}},
        {{"-Torve", "/CreateVersionFile", "-expert"},
         {{Kind::Torve, {}}, {Kind::CreateVersionFile, {}}, {Kind::Expert, {}}}},
        {{"-port=127.0.0.1:4001", "/PORT=server:10002"},
         {{Kind::Port, "127.0.0.1:4001"}, {Kind::Port, "server:10002"}}},
        {{"-port=", "-port", "file.ini"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCommandLine(c.args), c.expected) << c.args.join(' ').toStdString();
}

namespace {
const QRect kScreen(0, 0, 1920, 1080);

MainSettings readFrom(const QString& text)
{
    IniFile ini;
    ini.fromText(text);
    return ReadMainSettings(ini, kScreen);
}
} // namespace

TEST(MainSettings, EmptyFileGivesCentredDefaults)
{
    const MainSettings s = readFrom({});
    EXPECT_EQ(s.normalGeometry, QRect((1920 - 800) / 2, (1080 - 698) / 2, 800, 698));
    EXPECT_FALSE(s.maximized);
    EXPECT_FALSE(s.sidebar);
    EXPECT_TRUE(s.toolbar);
    EXPECT_TRUE(s.autoUpdateCheck);
    EXPECT_EQ(s.hardware, 1);
    EXPECT_EQ(s.spectrumRegion, 240);
    EXPECT_DOUBLE_EQ(s.spectrumStartFreq, 860.0);
    EXPECT_DOUBLE_EQ(s.spectrumStopFreq, 930.0);
    EXPECT_EQ(s.spectrumStepFreq, 9);
    EXPECT_EQ(s.gridRegsColWidth, (std::array<int, 3>{20, 200, 120}));
    EXPECT_TRUE(s.registerNames.isEmpty());
}

TEST(MainSettings, StoredValuesAreRead)
{
    const MainSettings s = readFrom("[formmain]\r\nLEFT=10\r\ntop=20\r\nwidth=1000\r\nheight=700\r\nmaximized=1\r\n"
                                    "sidebar=1\r\ntoolbar=0\r\nautoupdatecheck=0\r\nhardware=3\r\n"
                                    "[text]\r\nname_reg8D=Vehicle time\r\nname_reg0A=Ten\r\nname_reg20=not a register\r\n"
                                    "[spectrum]\r\nregion=3\r\nstartfreq=902.5\r\n[FormDFU1]\r\nfile=/tmp/a.hex\r\n");
    EXPECT_EQ(s.normalGeometry, QRect(10, 20, 1000, 700));
    EXPECT_TRUE(s.maximized);
    EXPECT_TRUE(s.sidebar);
    EXPECT_FALSE(s.toolbar);
    EXPECT_FALSE(s.autoUpdateCheck);
    EXPECT_EQ(s.hardware, 3);
    EXPECT_EQ(s.registerNames.value(0x8D), "Vehicle time");
    EXPECT_EQ(s.registerNames.value(0x0A), "Ten");
    EXPECT_FALSE(s.registerNames.contains(0x20));
    EXPECT_EQ(s.spectrumRegion, 3);
    EXPECT_DOUBLE_EQ(s.spectrumStartFreq, 902.5);
    EXPECT_EQ(s.dfu1File, "/tmp/a.hex");
}

TEST(MainSettings, GarbageAndOutOfRangeValuesFallBack)
{
    struct Case
    {
        const char* text;
        QRect geometry;
        int hardware;
    };
    const QRect centred((1920 - 800) / 2, (1080 - 698) / 2, 800, 698);
    const QList<Case> cases = {
        {"hardware=7", centred, 1},
        {"hardware=5", centred, 1},
        {"hardware=4", centred, 4},
        {"hardware=-1", centred, 1},
        {"hardware=two", centred, 1},
        {"width=abc\r\nheight=\r\nleft=x\r\ntop=0x", centred, 1},
        {"width=20\r\nheight=10\r\nleft=5\r\ntop=5", QRect(5, 5, 800, 698), 1},
        // wholly off the screen: centred again
        {"left=-30000\r\ntop=40000", centred, 1},
        {"left=1900\r\ntop=0", centred, 1},
        // partly visible stays where it was
        {"left=-400\r\ntop=-100", QRect(-400, -100, 800, 698), 1},
        // Found by fuzzing: positions near the ends of int overflowed the
        // window's corners; farther than any desktop reaches counts as missing.
        {"left=-2147483647\r\ntop=100", QRect(centred.x(), 100, 800, 698), 1},
        {"left=2147483647\r\ntop=2147483647\r\nwidth=16000", QRect((1920 - 16000) / 2, (1080 - 698) / 2, 16000, 698), 1},
    };
    for (const Case& c : cases) {
        const MainSettings s = readFrom(QStringLiteral("[FormMain]\r\n") + c.text);
        EXPECT_EQ(s.normalGeometry, c.geometry) << c.text;
        EXPECT_EQ(s.hardware, c.hardware) << c.text;
    }
}

TEST(MainSettings, WriteKeepsOtherSectionsAndErasesImages)
{
    const QString before = "; kept comment\r\n[options]\r\ncomport=server:10002\r\nbaudrate=9600\r\n"
                           "[FormMain]\r\nwidth=900\r\nHardware=2\r\nunknown=keep me\r\n"
                           "[images]\r\nfile0=a.bmp\r\nfile1=b.bmp\r\n"
                           "[spectrum]\r\nstartfreq=garbage\r\n[GridList]\r\ncolwidth_0=55\r\n";
    IniFile ini;
    ini.fromText(before);
    MainSettings s = ReadMainSettings(ini, kScreen);
    s.hardware = 3;
    s.maximized = true;
    WriteMainSettings(ini, s);
    const QString after = ini.toText();
    EXPECT_FALSE(ini.sectionExists("images"));
    EXPECT_TRUE(after.startsWith("; kept comment\r\n[options]\r\ncomport=server:10002\r\nbaudrate=9600\r\n"));
    EXPECT_TRUE(after.contains("[spectrum]\r\nstartfreq=garbage\r\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("[GridList]\r\ncolwidth_0=55"));
    EXPECT_EQ(ini.readString("FormMain", "unknown"), "keep me");
    EXPECT_EQ(ini.readInteger("FormMain", "hardware", 0), 3);
    EXPECT_EQ(ini.readInteger("FormMain", "width", 0), 900);
    EXPECT_TRUE(ini.readBool("FormMain", "maximized", false));
    // What was written reads back as the same settings.
    const MainSettings again = ReadMainSettings(ini, kScreen);
    EXPECT_EQ(again.normalGeometry, s.normalGeometry);
    EXPECT_EQ(again.hardware, 3);
    EXPECT_TRUE(again.maximized);
}

TEST(ProgramVersion, NumberFromProductVersion)
{
    EXPECT_EQ(ProductVersionNumber("3.63"), 363);
    EXPECT_EQ(ProductVersionNumber("1.00"), 100);
    EXPECT_EQ(ProductVersionNumber("3.6a"), 0);
    EXPECT_EQ(ProductVersionNumber(""), 0);
    const QStringList parts = ProgramVersion::productVersion().split('.');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(ProductVersionNumber(), parts[0].toInt() * 100 + parts[1].toInt());
    EXPECT_TRUE(ProgramVersion::fileVersion().startsWith(ProgramVersion::productVersion() + "."));
}

TEST(LocalVersionFile, WritesOneLineAndReportsFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = LocalVersionFilePath(dir.path(), "Tessaro");
    EXPECT_EQ(path, dir.path() + "/install/Tessaro_vn.txt");
    QString error;
    ASSERT_TRUE(WriteLocalVersionFile(path, "3.64.0.0", &error)) << error.toStdString();
    ASSERT_TRUE(WriteLocalVersionFile(path, "3.65.0.0", &error)); // overwrites
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "3.65.0.0\r\n");

    // "install" is a file here, so the folder cannot be made.
    QTemporaryDir blocked;
    QFile plug(blocked.filePath("install"));
    ASSERT_TRUE(plug.open(QIODevice::WriteOnly));
    plug.close();
    const QString badPath = LocalVersionFilePath(blocked.path(), "Tessaro");
    EXPECT_FALSE(WriteLocalVersionFile(badPath, "1.00.0.0", &error));
    EXPECT_EQ(error, "Error: failed to create version file " + QDir::toNativeSeparators(badPath));
}
