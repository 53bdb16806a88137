#include "IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    static void writeBytes(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray readBytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }
};

// Written by hand: odd case, duplicates, comments, spacing, a key before the
// first section and a section that appears twice.
const QByteArray kHandWritten = "; settings written by hand\r\n"
                                "orphan=1\r\n"
                                "\r\n"
                                "[Main]\r\n"
                                "Left = 10\r\n"
                                "TOP=20\r\n"
                                "left=99\r\n"
                                "; trailing comment of Main\r\n"
                                "\r\n"
                                "[comm]\r\n"
                                "Port=COM3\r\n"
                                "Baud=  115200\r\n"
                                "\r\n"
                                "[MAIN]\r\n"
                                "Left=55\r\n"
                                "Extra=x\r\n";

} // namespace

TEST_F(IniFileTest, HandWrittenFileReadsWithProfileSemantics)
{
    writeBytes(path("a.ini"), kHandWritten);
    IniFile ini(path("a.ini"));
    EXPECT_EQ(ini.readInteger("main", "LEFT", 0), 10); // first occurrence wins
    EXPECT_EQ(ini.readInteger("MAIN", "top", 0), 20);
    EXPECT_EQ(ini.readInteger(" main ", " top ", 0), 20);
    EXPECT_EQ(ini.readString("Comm", "baud"), "115200");
    EXPECT_FALSE(ini.valueExists("Main", "Extra")); // only the first [Main] counts
    EXPECT_FALSE(ini.valueExists("", "orphan"));
    EXPECT_EQ(ini.sections(), QStringList({"Main", "comm"}));
    EXPECT_EQ(ini.keys("main"), QStringList({"Left", "TOP"}));
    EXPECT_EQ(ini.readString("Main", "missing", "dflt"), "dflt");
    // Every key line of the first [Main], duplicates included, with its line number.
    const QList<IniFile::Entry> entries = ini.entries("MAIN");
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2].key, "left");
    EXPECT_EQ(entries[2].value, "99");
    EXPECT_EQ(entries[2].line, 7);
    EXPECT_EQ(entries[0].line, 5);
}

TEST_F(IniFileTest, RoundTripKeepsEveryByteButTheChangedValues)
{
    writeBytes(path("a.ini"), kHandWritten);
    IniFile ini(path("a.ini"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readBytes(path("a.ini")), kHandWritten);

    ini.writeInteger("MAIN", "left", 11);
    ini.writeString("COMM", "BAUD", "9600");
    QString error;
    ASSERT_TRUE(ini.save(&error)) << error.toStdString();
    QByteArray expected = kHandWritten;
    expected.replace("Left = 10\r\n", "Left = 11\r\n").replace("Baud=  115200", "Baud=  9600");
    EXPECT_EQ(readBytes(path("a.ini")), expected);
    EXPECT_TRUE(filesIn(dir.path()) == QStringList{"a.ini"}) << filesIn(dir.path()).join(',').toStdString();
}

TEST_F(IniFileTest, NewKeysAndSectionsGoToTheEnd)
{
    IniFile ini;
    ini.fromText("[A]\r\nk=1\r\n; note\r\n\r\n[B]\r\nz=2\r\n");
    ini.writeString("a", "New", "v");
    ini.writeBool("C", "flag", true);
    EXPECT_EQ(ini.toText(), "[A]\r\nk=1\r\n; note\r\nNew=v\r\n\r\n[B]\r\nz=2\r\n[C]\r\nflag=1\r\n");

    // A document without a final line break stays without one.
    IniFile lf;
    lf.fromText("[A]\nk=1");
    lf.writeString("A", "m", "2");
    lf.writeString("B", "n", "3");
    EXPECT_EQ(lf.toText(), "[A]\nk=1\nm=2\n[B]\nn=3");

    IniFile fresh;
    fresh.writeInteger("S", "x", -4);
    EXPECT_EQ(fresh.toText(), "[S]\r\nx=-4\r\n");
}

TEST_F(IniFileTest, DeleteAndErase)
{
    IniFile ini;
    ini.fromText("[A]\r\nk=1\r\nK=2\r\nj=3\r\n[b]\r\nq=1\r\n[a]\r\nk=4\r\n");
    ini.deleteKey("a", "k");
    EXPECT_FALSE(ini.valueExists("A", "k")); // no duplicate shows through
    EXPECT_EQ(ini.readInteger("A", "j", 0), 3);

    ini.eraseSection("A");
    EXPECT_FALSE(ini.sectionExists("a"));
    EXPECT_EQ(ini.toText(), "[b]\r\nq=1\r\n");
    ini.eraseSection("missing");
    ini.deleteKey("b", "missing");
    EXPECT_EQ(ini.toText(), "[b]\r\nq=1\r\n");
}

TEST_F(IniFileTest, TypedReaders)
{
    IniFile ini;
    ini.fromText("[V]\r\ndec=12\r\nneg=-5\r\ndollar=$1F\r\nhex=0x1f\r\nall=0xFFFFFFFF\r\n"
                 "word=abc\r\nempty=\r\nbad=$\r\nhuge=99999999999\r\nzero=0\r\n"
                 "f=2.5\r\nfc=2,5\r\n");
    struct Case
    {
        const char* key;
        int integer;
        bool boolean;
    };
    const Case cases[] = {
        {"dec", 12, true},   {"neg", -5, true},  {"dollar", 31, true}, {"hex", 31, true},
        {"all", -1, true},   {"word", 77, false}, {"empty", 77, false}, {"bad", 77, false},
        {"huge", 77, false}, {"zero", 0, false},  {"missing", 77, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.readInteger("v", c.key, 77), c.integer);
        EXPECT_EQ(ini.readBool("v", c.key, false), c.boolean);
    }
    EXPECT_TRUE(ini.readBool("v", "word", true)); // not a number: the default
    EXPECT_DOUBLE_EQ(ini.readFloat("V", "f", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("V", "fc", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("V", "word", -1), -1);

    ini.writeFloat("V", "f", 0.1);
    EXPECT_EQ(ini.readString("V", "f"), "0.1");
}

TEST_F(IniFileTest, LineBreaksInValuesCannotAddKeysOrSections)
{
    IniFile ini;
    ini.writeString("A", "k", "x\r\n[Evil]\r\nadmin=1");
    ini.writeString("A", "key=2\nz", "y");
    IniFile reread;
    reread.fromText(ini.toText());
    EXPECT_FALSE(reread.sectionExists("Evil"));
    EXPECT_EQ(reread.readString("A", "k"), "x [Evil] admin=1");
    EXPECT_EQ(reread.keys("A"), QStringList({"k", "key2 z"}));
}

TEST_F(IniFileTest, EncodingsAreKept)
{
    const QByteArray latin1 = "[S]\r\nname=Caf\xE9\r\n";
    writeBytes(path("l.ini"), latin1);
    IniFile l(path("l.ini"));
    EXPECT_EQ(l.readString("S", "name"), QString::fromUtf8("Café"));
    l.writeString("S", "other", QString::fromUtf8("ü"));
    ASSERT_TRUE(l.save());
    EXPECT_EQ(readBytes(path("l.ini")), "[S]\r\nname=Caf\xE9\r\nother=\xFC\r\n");

    const QByteArray utf8 = "\xEF\xBB\xBF[S]\nname=Caf\xC3\xA9\n";
    writeBytes(path("u.ini"), utf8);
    IniFile u(path("u.ini"));
    EXPECT_EQ(u.readString("s", "NAME"), QString::fromUtf8("Café"));
    ASSERT_TRUE(u.save());
    EXPECT_EQ(readBytes(path("u.ini")), utf8);

    // A character Latin-1 cannot hold is not lost.
    l.writeString("S", "name", QString::fromUtf8("5 €"));
    ASSERT_TRUE(l.save());
    IniFile back(path("l.ini"));
    EXPECT_EQ(back.readString("S", "name"), QString::fromUtf8("5 €"));
    EXPECT_EQ(back.readString("S", "other"), QString::fromUtf8("ü"));
}

// Found by fuzzing: saving and loading again must give the same text.
TEST_F(IniFileTest, SaveAndLoadAgainKeepTheText)
{
    // An edit removes the only byte that was no UTF-8; the Latin-1 "Ã©" left
    // must not come back as "é".
    writeBytes(path("l.ini"), "[S]\r\nname=Caf\xE9\r\nother=\xC3\xA9\r\n");
    IniFile l(path("l.ini"));
    EXPECT_EQ(l.readString("S", "other"), QString::fromUtf8("Ã©"));
    l.writeString("S", "name", "Cafe");
    ASSERT_TRUE(l.save());
    IniFile back(path("l.ini"));
    EXPECT_EQ(back.readString("S", "name"), "Cafe");
    EXPECT_EQ(back.readString("S", "other"), QString::fromUtf8("Ã©"));

    // Byte-order marks in front of a Latin-1 file all go, not one per load.
    writeBytes(path("m.ini"), "\xEF\xBB\xBF\xEF\xBB\xBF[S]\r\nname=\xE9\r\n");
    IniFile marked(path("m.ini"));
    EXPECT_EQ(marked.readString("S", "name"), QString::fromUtf8("é"));
    ASSERT_TRUE(marked.save());
    EXPECT_EQ(readBytes(path("m.ini")), "[S]\r\nname=\xE9\r\n");
}

// The fuzz target's seeds are settings files as the programs and people write
// them; each one is saved again byte for byte (byte-order marks in front of
// text that is no UTF-8 are not kept: that text is read as Latin-1).
TEST_F(IniFileTest, SeedCorpusFilesSaveByteForByte)
{
    const QDir seeds(QStringLiteral(TESSARO_SOURCE_DIR "/tests/common/corpus/fuzz_ini"));
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_GE(names.size(), 4);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = readBytes(seeds.filePath(name));
        IniFile ini(seeds.filePath(name));
        EXPECT_FALSE(ini.sections().isEmpty());
        ASSERT_TRUE(ini.saveAs(path(name)));
        const QByteArray saved = readBytes(path(name));
        EXPECT_TRUE(saved == bytes || (bytes.startsWith("\xEF\xBB\xBF") && saved == bytes.mid(3)));
    }
}

TEST_F(IniFileTest, LoadingMissingOrUnreadableFiles)
{
    IniFile ini(path("none.ini"));
    QString error;
    EXPECT_TRUE(ini.load(&error));
    EXPECT_TRUE(ini.sections().isEmpty());

    ini.fromText("[Keep]\r\nx=1\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    ini.setPath(path("folder.ini"));
    EXPECT_FALSE(ini.load(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ini.readInteger("Keep", "x", 0), 1); // the document as it was
}

TEST_F(IniFileTest, FailedSaveLeavesTheOldFileIntact)
{
    // The target is a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.ini"));
    IniFile ini;
    ini.writeString("S", "k", "v");
    QString error;
    EXPECT_FALSE(ini.saveAs(path("taken.ini"), &error));
    EXPECT_TRUE(error.contains("taken.ini")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path("taken.ini")).isDir());

    // The folder is missing.
    EXPECT_FALSE(ini.saveAs(path("no/such/dir/x.ini"), &error));

    // The disk fills up while writing: the file size limit stands in for it
    // and also holds for root, unlike folder permissions.
    writeBytes(path("old.ini"), kHandWritten);
    IniFile big(path("old.ini"));
    big.writeString("Main", "Left", QString(64 * 1024, QLatin1Char('x')));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = big.save(&error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved_ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path("old.ini")), kHandWritten);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"old.ini"}); // no temporary left behind
}

TEST_F(IniFileTest, ReadOnlyFolderLeavesTheOldFileIntact)
{
    writeBytes(path("old.ini"), kHandWritten);
    IniFile ini(path("old.ini"));
    ini.writeString("Main", "Left", "1");
    testsupport::UnwritableFolder lock(dir.path());
    if (!lock.locked())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    const bool savedOk = ini.save();
    lock.release();
    EXPECT_FALSE(savedOk);
    EXPECT_EQ(readBytes(path("old.ini")), kHandWritten);
}
