// Faults in the middle of a transfer: tessaro-cli as a binary against a
// reader-sim that drops the link, falls silent or floods the line part-way
// through a list, a sweep, a write-all, a backup, a restore or a firmware
// download (loader, .tfw, R2000 module). Each run ends in bounded time with
// exit status 1 and a message saying why, prints nothing that passes for a
// result, and leaves the file it was to write as it was.
//
// Covered elsewhere, not repeated here: a drop or refusal at the start of a
// sweep and of the RF debug stream (CliSweep.ReadersThatFailIt,
// CliRfDebug.PrintsTheArrowsOfTheStream), a silent or refusing reader during
// backup, restore and import (FilesSim.EveryFailedStepEndsWithAFailedExit), a
// drop in the middle of one command and single garbage, NAK and bad-packet
// replies on the link (SimFaults.* in test_link_sim.cpp), the loader's
// refusals (ReaderUpdateFaults.LoaderFailuresGiveTheLinkBackWithTheirBox), a
// serial device that goes away under a firmware run
// (ReaderUpdateFaults.DeviceLostMidDownloadEndsTheRunAndGivesTheLinkBack,
// Flasher.DeviceLostMidDownloadFailsTheRunAndTheNextRunWorks), and the link
// dropping during the long-range updates in the session's own tests
// (LongRangeUpdate.TheLinkDroppingMidUpdateEndsWithOneBox,
// R2000Update.TheLinkDroppingAmongTheChunksFailsTheRun).

#include "CliRun.h"
#include "SimProcess.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::CliRun;
using testsupport::SimProcess;

namespace {

const QByteArray kUntouched = "the file as it was before the run\n";

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What a verb printed as its result: stdout without the console's time-stamped
// lines and without the version a firmware update found before it started.
QStringList resultLines(const CliRun& run)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\t"));
    QStringList lines;
    for (const QString& line : run.lines)
        if (!stamp.match(line).hasMatch() && !line.startsWith(QLatin1String("Firmware version before:"))
            && !line.startsWith(QLatin1String("R2000 version"))) // unchanged, and said so
            lines << line;
    return lines;
}

CliRun runOn(const SimProcess& sim, const QStringList& args, int timeoutMs = 30000)
{
    return testsupport::runCli(QStringList{"--port", sim.address()} + args, timeoutMs);
}

class FaultsMidTransfer : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString target = dir.filePath("target");   // a file the run must leave alone
    QString backup = dir.filePath("other.tqr"); // another reader's configuration
    QString monitor = dir.filePath("other.cfg");

    // A backup and a monitor file of a reader set up unlike the factory's, so
    // that restoring them writes several registers.
    void SetUp() override
    {
        SimProcess other;
        ASSERT_TRUE(other.start({"--tcp-server", "0", "--region", "01"}));
        const CliRun set = runOn(other, {"registers", "--write", "8B=28", "--write", "8D=5A", "--write", "80=03"});
        ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
        ASSERT_EQ(runOn(other, {"backup", backup}).exitCode, 0);
        ASSERT_EQ(runOn(other, {"export-cfg", monitor, "--title", "Gate"}).exitCode, 0);
    }
};

TEST_F(FaultsMidTransfer, EveryCutOffTransferFailsAndSaysWhy)
{
    // The start-up sequence reads one register (010489) before the verb runs:
    // faults of 0104 let that one through (after=1).
    const QString lost = QStringLiteral("Error: connection lost");
    struct Row
    {
        const char* name;
        QStringList sim;  // after --tcp-server 0
        QStringList args; // after --port; "@target" is a file that must stay as it was
        QStringList stderrHas;
    };
    const QList<Row> rows = {
        // The link drops part-way through a list, in both protocols.
        {"register list", {"--fault", "disconnect,code=0104,after=1,lines=20"}, {"registers"}, {lost}},
        {"register list, OSDP", {"--osdp", "--fault", "disconnect,code=0104,after=1,lines=20"}, {"--osdp", "registers"},
         {lost}},
        {"channel list (backup)", {"--region", "01", "--fault", "disconnect,code=010F,lines=10"}, {"backup", "@target"},
         {lost}},
        {"channel list (monitor file), OSDP", {"--osdp", "--region", "01", "--fault", "disconnect,code=010F,lines=10"},
         {"--osdp", "export-cfg", "@target"}, {lost}},
        {"register list (backup)", {"--fault", "disconnect,code=0104,after=1,lines=30"}, {"backup", "@target"}, {lost}},
        // ... during a sweep, after its first points.
        {"sweep", {"--sweep-rate", "20", "--fault", "disconnect,code=0109,lines=3"},
         {"sweep", "--start", "865", "--stop", "868", "--step", "500"}, {lost}},
        // ... while a restore writes the panels' settings (write-all), then
        // the registers, and while a monitor file is imported.
        {"write-all (restore)", {"--fault", "disconnect,code=0201"}, {"restore", backup},
         {"the restore did not complete", lost}},
        {"restore's register writes", {"--fault", "disconnect,code=0103,after=1"}, {"restore", backup},
         {"the restore did not complete", lost}},
        {"monitor file import", {"--fault", "disconnect,code=0202"}, {"import-cfg", monitor},
         {"the import did not complete", lost}},
        // ... in the middle of the loader download of a firmware update.
        {"loader download", {"--bsl-drop-after", "3"}, {"update", "--embedded"}, {"Error: download failed", lost}},
        // ... in the middle of a long-range reader's .tfw download and of its
        // R2000 module update.
        {".tfw download", {"--type", "3", "--vexa-fault", "drop,cmd=3,skip=1"}, {"update", "--embedded"}, {lost}},
        {"R2000 module update", {"--type", "3", "--firmware", "319", "--r2000", "02060000", "--fault",
                                 "disconnect,code=038C,after=100"},
         {"update", "--r2000"}, {"R2000 firmware failed", lost}},
        // The reader stops answering in the middle of a list.
        {"silent register list", {"--fault", "silent,code=0104,after=1,lines=20"}, {"registers"},
         {"Error: the register list did not end in time"}},
        {"silent register list, OSDP", {"--osdp", "--fault", "silent,code=0104,after=1,lines=20"},
         {"--osdp", "registers"}, {"Error: the register list did not end in time"}},
        {"silent channel list", {"--region", "01", "--fault", "silent,code=010F,lines=10"}, {"backup", "@target"},
         {"reading the reader's settings failed"}},
        // Storms (OSDP): every reply spoilt from the middle of a list on, and
        // every command refused, from the start or from the list on.
        {"bad-CRC storm", {"--osdp", "--fault", "badcrc,code=0060,after=15"}, {"--osdp", "registers"},
         {"Error: the register list did not end in time"}},
        {"NAK storm", {"--osdp", "--fault", "nak"}, {"--osdp", "info"},
         {"Error: failed to get firmware version", "Error: the reader did not report its firmware version"}},
        {"NAK storm from the list on", {"--osdp", "--fault", "nak,code=0104,after=1"}, {"--osdp", "registers"},
         {"Error: the register list did not end in time"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(writeFile(target, kUntouched));
        SimProcess sim;
        ASSERT_TRUE(sim.start(QStringList{"--tcp-server", "0"} + r.sim));
        QStringList args = r.args;
        args.replaceInStrings("@target", target);
        QElapsedTimer clock;
        clock.start();
        const CliRun run = runOn(sim, args);
        EXPECT_LT(clock.elapsed(), 15000);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        for (const QString& has : r.stderrHas)
            EXPECT_TRUE(run.err.contains(has)) << has.toStdString() << " in\n" << run.err.toStdString();
        EXPECT_LE(run.err.count(lost), 1) << run.err.toStdString();
        // Nothing that passes for a result: no table, no points, no success.
        EXPECT_EQ(resultLines(run), QStringList()) << run.out.toStdString();
        for (const char* success : {"Backup saved", "file saved", "successfully completed"})
            EXPECT_FALSE(run.err.contains(QLatin1String(success))) << success;
        EXPECT_EQ(readFile(target), kUntouched);
    }
}

// Noise before every reply, in both protocols: the noise is dropped and the
// register list comes out as a clean line gives it.
TEST_F(FaultsMidTransfer, GarbageStormsChangeNothing)
{
    for (const QStringList& protocol : {QStringList{}, QStringList{"--osdp"}}) {
        SCOPED_TRACE(protocol.join(' ').toStdString());
        SimProcess clean;
        ASSERT_TRUE(clean.start(QStringList{"--tcp-server", "0"} + protocol));
        const CliRun expected = runOn(clean, protocol + QStringList{"registers"});
        ASSERT_EQ(expected.exitCode, 0) << expected.err.toStdString();
        ASSERT_GT(resultLines(expected).size(), 30);

        SimProcess noisy;
        ASSERT_TRUE(noisy.start(QStringList{"--tcp-server", "0", "--fault", "garbage"} + protocol));
        const CliRun run = runOn(noisy, protocol + QStringList{"registers"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(resultLines(run), resultLines(expected));
    }
}

} // namespace
