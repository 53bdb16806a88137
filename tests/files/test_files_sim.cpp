// The tessaro-cli verbs of the configuration files as binaries against
// reader-sim: one reader's configuration cloned onto another through a backup
// and through a monitor file, and the exit status of every way a step fails.
#include "ConfigFiles.h"
#include "CliRun.h"
#include "LinkTestSupport.h"
#include "SessionFixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::SimProcess;

using testsupport::CliRun;

CliRun runCli(const SimProcess& sim, const QStringList& args)
{
    return testsupport::runCli(QStringList{"--port", sim.address()} + args, 30000);
}

// What reader-sim holds: registers, stored settings, antennas, switches.
QString simState(SimProcess& sim)
{
    sim.proc.readAll();
    sim.control("STATE");
    QString line;
    testsupport::waitUntil([&] {
        while (sim.proc.canReadLine()) {
            const QString l = QString::fromLatin1(sim.proc.readLine()).trimmed();
            if (l.startsWith("STATE "))
                line = l.mid(6);
        }
        return !line.isEmpty();
    });
    return line;
}

// The words of `a` that `b` lacks, and the other way round: empty when equal.
std::string differences(const QString& a, const QString& b)
{
    const QStringList wa = a.split(' '), wb = b.split(' ');
    QStringList onlyA, onlyB;
    for (const QString& w : wa)
        if (!wb.contains(w))
            onlyA << w;
    for (const QString& w : wb)
        if (!wa.contains(w))
            onlyB << w;
    if (onlyA.isEmpty() && onlyB.isEmpty())
        return {};
    return (onlyA.join(' ') + " | " + onlyB.join(' ')).toStdString();
}

class FilesSim : public testsupport::SessionFixture
{
protected:
    QTemporaryDir dir;

    // The first reader gets a configuration far from the factory's, set
    // through the panels as a technician would.
    void configureFirstReader(const QStringList& simArgs)
    {
        ASSERT_TRUE(connectSim(simArgs));
        ASSERT_TRUE(panels.ReadAllSettings()) << prompts.texts().join(" | ").toStdString();
        values.setIndex("ReadData", Items::Custom);
        values.setChecked("chkReadEnable", true);
        values.setIndex("ReadBank", 2);
        values.setText("ReadWordLen", "6");
        values.setChecked("chkTorveQZ_Enabled", true);
        values.setChecked("chkTorveQZ_Decimal", true);
        values.setText("HoldTime", "4");
        values.setText("VehicleTime", "9");
        values.setText("Offtime", "250");
        values.setIndex("EditLedCtrl80", 5);
        values.setIndex("EditOutputMsgSource", Items::MsgEpc);
        values.setText("EditOutputMsgLen", "12");
        values.setChecked("chkOutputMsgAddAntno", true);
        values.setPosition("SliderSqLevel", 12);
        values.setIndex("Qvalue", 5);
        values.setIndex("EditAntCtrl", Items::AntBoth);
        values.setText("EditAntCfgDwellTime1", "350");
        values.setChecked("chkDIP2", true);
        if (!identity.isVexa())
            values.setPosition("SliderTxLevel", -7);
        codes.empty();
        codes.setKnown(true);
        codes.add(kKindCF, CfCodeWord(12), identity.ReaderType);
        codes.add(kKindGF, GfCodeWord(777), identity.ReaderType);
        table.ControlsToRegister(-1);
        if (!identity.isVexa())
            table.setComputedValue(0x16, 0x0021C8); // a chip register no panel shows
        ASSERT_TRUE(panels.WriteAllSettings()) << prompts.texts().join(" | ").toStdString();
        comm.Disconnect(true);
    }
};

TEST_F(FilesSim, BackupFromOneReaderRestoredOntoAnotherClonesIt)
{
    for (const char* type : {"1", "3"}) {
        SCOPED_TRACE(type);
        const QStringList args{"--type", type, "--firmware", "330"};
        sim.stop();
        configureFirstReader(args);
        SimProcess second;
        ASSERT_TRUE(second.start(QStringList{"--tcp-server", "0"} + args));
        const QString first = simState(sim);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_NE(simState(second), first);

        const QString file = dir.filePath(QString("clone%1.tqr").arg(type));
        const CliRun backup = runCli(sim, {"backup", file});
        ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
        EXPECT_TRUE(backup.err.contains("Backup saved")) << backup.err.toStdString();
        EXPECT_TRUE(backup.out.isEmpty()) << backup.out.toStdString();

        const CliRun restore = runCli(second, {"restore", file});
        ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
        EXPECT_TRUE(restore.err.contains("Restore successfully completed")) << restore.err.toStdString();
        EXPECT_EQ(differences(simState(second), first), "");
    }
}

TEST_F(FilesSim, AMonitorFileClonesWhatItCarries)
{
    configureFirstReader({"--type", "1"});
    SimProcess second;
    ASSERT_TRUE(second.start({"--tcp-server", "0", "--type", "1"}));
    const QString file = dir.filePath("gate.cfg");
    const CliRun exported = runCli(sim, {"export-cfg", file, "--title", "Gate 7"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.err.contains("ORvis configuration file saved"));

    QProcess info;
    info.start(QStandardPaths::findExecutable("srec_info"), {file});
    ASSERT_TRUE(info.waitForFinished(10000));
    EXPECT_EQ(info.exitCode(), 0);
    EXPECT_EQ(info.readAllStandardError(), QByteArray());

    const CliRun imported = runCli(second, {"import-cfg", file});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // The extra output goes into the file but is not read back from it.
    QStringList carried = simState(sim).split(' ');
    carried.removeIf([](const QString& w) { return w.startsWith("set010B="); });
    EXPECT_EQ(differences(simState(second), carried.join(' ')), "");
}

TEST_F(FilesSim, EveryFailedStepEndsWithAFailedExit)
{
    ASSERT_TRUE(sim.start({"--tcp-server", "0"}));
    const QString good = dir.filePath("good.tqr");
    ASSERT_EQ(runCli(sim, {"backup", good}).exitCode, 0);
    QFile newer(dir.filePath("newer.tqr"));
    ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
    newer.write("[version]\r\ntessaro=99999\r\n[readdata]\r\nReadData=1\r\n");
    newer.close();
    QFile garbage(dir.filePath("garbage.cfg"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("S00800005452454C4C74\r\nnot a record\r\n");
    garbage.close();
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    testsupport::UnwritableFolder lock(locked);
    ASSERT_TRUE(lock.locked());

    struct Row
    {
        QStringList simArgs;
        QStringList args;
        int exitCode;
        const char* stderrHas;
    };
    const QList<Row> rows = {
        {{}, {"backup"}, 2, "backup needs one FILE"},
        {{}, {"restore", good, "extra"}, 2, "restore needs one FILE"},
        {{}, {"export-cfg", "--title"}, 2, "export-cfg needs one FILE"},
        {{}, {"restore", dir.filePath("missing.tqr")}, 1, "Error: failed to open file"},
        {{}, {"restore", newer.fileName()}, 1, "newer version of TESSARO"},
        {{"--fault", "fail,code=0201"}, {"restore", good}, 1, "the restore did not complete"},
        {{"--fault", "silent,code=0203"}, {"restore", good}, 1, "Error: communication timeout"},
        {{"--fault", "fail,code=0203"}, {"backup", dir.filePath("never.tqr")}, 1, "reading the reader's settings failed"},
        {{}, {"backup", locked + "/b.tqr"}, 1, "Error: failed to save file"},
        {{}, {"export-cfg", locked + "/b.cfg"}, 1, "Error: failed to save file"},
        {{}, {"import-cfg", garbage.fileName()}, 1, "line 2: not an S-record"},
        {{"--fault", "fail,code=0202"}, {"import-cfg", dir.filePath("ok.cfg")}, 1, "the import did not complete"},
    };
    {
        SimProcess plain;
        ASSERT_TRUE(plain.start({"--tcp-server", "0"}));
        ASSERT_EQ(runCli(plain, {"export-cfg", dir.filePath("ok.cfg")}).exitCode, 0);
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        SimProcess reader;
        ASSERT_TRUE(reader.start(QStringList{"--tcp-server", "0"} + r.simArgs));
        const CliRun run = runCli(reader, r.args);
        EXPECT_EQ(run.exitCode, r.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(r.stderrHas)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Restore successfully completed"));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("never.tqr")));
}

} // namespace
