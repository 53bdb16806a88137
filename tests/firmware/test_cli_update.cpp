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
        {{}, {}, false, 2, {}, {"update needs FILE.hex or --embedded"}},
        {{}, {"--embedded", filePath}, false, 2, {}, {"update needs FILE.hex or --embedded"}},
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
