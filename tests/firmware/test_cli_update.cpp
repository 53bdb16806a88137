// tessaro-cli update as a binary against reader-sim: the dialog's run from a
// script, with the versions on stdout and the exit status.

#include "HexFixtures.h"
#include "CliRun.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CliUpdate, UpdatesTheReaderAndReportsBothVersions)
{
    QTemporaryDir dir;
    // A file image whose version word says 2.61.
    hexfix::Image file = hexfix::makeImage(0x2100, 0x100, 16, 0x2100);
    const QString end = file.lines.takeLast();
    file.add(0xFFDC, QByteArray::fromHex("6102"));
    file.lines << end;
    const QString filePath = dir.filePath("reader.hex");
    ASSERT_TRUE(file.save(filePath));
    const QString badPath = dir.filePath("bad.hex");
    {
        QFile f(badPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(":10210000000102030405060708090A0B0C0D0E0F00\r\n"); // wrong checksum
    }

    struct Row
    {
        QStringList sim;
        QStringList update; // after "update"
        bool osdp;
        int exitCode;
        QStringList stdoutHas;
        QStringList stderrHas;
    };
    const QList<Row> rows = {
        {{}, {"--embedded"}, false, 0,
         {"Firmware version before: v2.54\nFirmware version after: v3.00\n"},
         {"Downloading: 100%", "Download successfully completed"}},
        {{"--osdp"}, {"--embedded", "--verify"}, true, 0,
         {"Firmware version after: v3.00\n"}, {"bsl: verify finished", "Change serial data format to:"}},
        {{}, {filePath}, false, 0, {"Firmware version after: v2.61\n"}, {}},
        {{}, {badPath}, false, 1, {}, {"Invalid firmware file"}},
        // The application does not answer: the question is answered No by rule.
        {{"--fault", "silent,code=0101"}, {"--embedded"}, false, 1, {"Firmware version before: unknown"},
         {"Continue download ?"}},
        {{}, {}, false, 2, {}, {"update needs FILE"}},
        {{}, {"--embedded", filePath}, false, 2, {}, {"update needs FILE"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.sim + r.update).join(' ').toStdString());
        const QStringList common = r.osdp ? QStringList{"--osdp"} : QStringList{};
        const testsupport::CliRun run = testsupport::runCliAgainstSim(r.sim, common + QStringList{"update"} + r.update, 30000);
        const QString& out = run.out;
        const QString& err = run.err;
        EXPECT_EQ(run.exitCode, r.exitCode) << err.toStdString();
        for (const QString& has : r.stdoutHas)
            EXPECT_TRUE(out.contains(has)) << has.toStdString() << " in\n" << out.toStdString();
        for (const QString& has : r.stderrHas)
            EXPECT_TRUE(err.contains(has)) << has.toStdString() << " in\n" << err.toStdString();
    }
}

// The long-range reader: .tfw images through its bootloader, and its R2000
// module with the built-in module images.
TEST(CliUpdate, LongRangeFirmwareAndR2000Module)
{
    QTemporaryDir dir;
    const QString images = QStringLiteral(TESSARO_BINARY_DIR "/src/firmware/longrange/images/");
    const QString badTfw = dir.filePath("bad.tfw");
    {
        QFile f(badTfw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("?7A56314B\r\n!00\r\n"); // a record of four bytes
    }
    const QString moduleDump = dir.filePath("module.bin");
    const QStringList vexa{"--type", "3", "--firmware", "0320"};
    const QStringList module{"--type", "3", "--firmware", "0330", "--r2000-dump", moduleDump};

    struct Row
    {
        QStringList sim;
        QStringList update; // after "update"
        int exitCode;
        QStringList stdoutHas;
        QStringList stderrHas;
    };
    const QList<Row> rows = {
        {vexa, {"--embedded"}, 0, {"Firmware version before: v3.20\nFirmware version after: v3.30\n"},
         {"Downloading: 50%", "Downloading: 100%", "Download successfully completed"}},
        {vexa, {images + "FIRMWARE_TVEXANT.tfw"}, 0, {"Firmware version after: v3.30\n"}, {}},
        {vexa, {badTfw}, 1, {}, {"Invalid tRELL Vexa firmware file"}},
        {vexa, {"--embedded", "--verify"}, 1, {}, {"--verify"}},
        {vexa + QStringList{"--vexa-fault", "status,cmd=5"}, {"--embedded"}, 1, {}, {"Error: failed to erase flash"}},
        {module + QStringList{"--r2000", "02060000"}, {"--r2000"}, 0,
         {"R2000 version before: 02060000\nR2000 version after: 020700F0\n"},
         {"Downloading: 100%", "Update successfully completed"}},
        {module + QStringList{"--r2000", "020700F0"}, {"--r2000"}, 0, {"R2000 version after: 020700F0\n"},
         {"R2000 firmware already up to date"}},
        {module + QStringList{"--r2000", "020700F0"}, {"--r2000", "--image", "1"}, 1,
         {"R2000 version after: 020700F0\n"}, {"Warning: downgrade to older version ?", "--downgrade"}},
        {module + QStringList{"--r2000", "02060000", "--fault", "fail,code=037F,count=1"}, {"--r2000"}, 1, {},
         {"R2000 firmware cannot be updated. Please update reader firmware"}},
        {{"--firmware", "300"}, {"--r2000"}, 1, {}, {"long-range reader"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.sim + r.update).join(' ').toStdString());
        QFile::remove(moduleDump);
        const testsupport::CliRun run = testsupport::runCliAgainstSim(r.sim, QStringList{"update"} + r.update, 60000);
        EXPECT_EQ(run.exitCode, r.exitCode) << run.err.toStdString();
        for (const QString& has : r.stdoutHas)
            EXPECT_TRUE(run.out.contains(has)) << has.toStdString() << " in\n" << run.out.toStdString();
        for (const QString& has : r.stderrHas)
            EXPECT_TRUE(run.err.contains(has)) << has.toStdString() << " in\n" << run.err.toStdString();
        // What the module took is the built-in image.
        if (r.update == QStringList{"--r2000"} && r.exitCode == 0 && r.stderrHas.contains("Update successfully completed")) {
            QFile dump(moduleDump), image(images + "FIRMWARE_R2000_V20700F0");
            ASSERT_TRUE(dump.open(QIODevice::ReadOnly) && image.open(QIODevice::ReadOnly));
            EXPECT_EQ(dump.readAll(), image.readAll());
        }
    }

    // A bad command line ends before the port is opened (nothing listens there).
    const QList<QStringList> bad = {
        {"--r2000", "--image", "2"}, {"--r2000", "--embedded"}, {"--image", "1", "--embedded"}, {"--r2000", "x.tfw"}};
    for (const QStringList& args : bad) {
        const testsupport::CliRun run = testsupport::runCli(QStringList{"--port", "127.0.0.1:1", "update"} + args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString() << run.err.toStdString();
    }
}
