// Borrik in batch mode against reader-sim over a socat serial pair.
#include "HexFixtures.h"
#include "PtyPair.h"
#include "TestSupport.h"
#include "UCustCodes.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Rig
{
    QTemporaryDir dir;
    PtyPair pty;
    QProcess sim;
    QString dump;

    bool startSim(const hexfix::Image& present, const QStringList& extra = {})
    {
        const QString image = dir.filePath("present.hex");
        dump = dir.filePath("flash.bin");
        if (!pty.ok() || !present.save(image))
            return false;
        sim.start(testsupport::toolPath("reader-sim"),
                  QStringList{"--msp430", "--serial", pty.b, "--image", image, "--dump", dump} + extra);
        return sim.waitForStarted(5000) && testsupport::waitUntil([&] {
                   return sim.readAllStandardOutput().contains("msp430: ready") || sim.state() != QProcess::Running;
               }, 5000) && sim.state() == QProcess::Running;
    }
    // Runs borrik -batch; returns the exit code, its messages and, when asked
    // for, the session log it traces to stderr.
    int borrik(const QStringList& args, QStringList* messages, QStringList* log = nullptr)
    {
        QProcess p;
        p.setProgram(testsupport::toolPath("borrik"));
        p.setArguments(QStringList{"-batch", "-port=" + pty.a} + args);
        if (log) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BORRIK_TRACE", "1");
            p.setProcessEnvironment(env);
        }
        p.start();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        static const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d ");
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        for (const QString& l : err.split('\n', Qt::SkipEmptyParts)) {
            if (stamp.match(l).hasMatch()) {
                if (log)
                    *log << l.mid(13);
            } else {
                *messages << l;
            }
        }
        return p.exitCode();
    }
    QByteArray flash()
    {
        sim.terminate();
        sim.waitForFinished(5000);
        QFile f(dump);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ~Rig()
    {
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(2000);
        }
    }
};

// The image as srec_cat reads it, filled to 64 KiB with erased bytes.
QByteArray independentReading(const QString& hex, const QString& out)
{
    QProcess p;
    p.start("srec_cat", {hex, "-intel", "-fill", "0xFF", "0x0000", "0x10000", "-o", out, "-binary"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

uint16_t wordAt(const QByteArray& mem, int a)
{
    return uint16_t(uint8_t(mem.at(a)) | uint8_t(mem.at(a + 1)) << 8);
}

} // namespace

TEST(BorrikBatch, FlashesTheImageWithPatchedCodes)
{
    Rig rig;
    auto present = hexfix::makeImage(0x2100, 0x400, 16, 0x2100);
    ASSERT_TRUE(rig.startSim(present));
    const auto img = hexfix::makeImage(0x2100, 0x3000, 16, 0x2468);
    const QString hex = rig.dir.filePath("new.hex");
    ASSERT_TRUE(img.save(hex));

    QStringList messages;
    EXPECT_EQ(rig.borrik({"-cf=123", "-df=4567", "-gf=89", hex}, &messages), 1);
    EXPECT_EQ(messages, QStringList{"Download successfully completed"});
    QString simOut;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        simOut += QString::fromLatin1(rig.sim.readAllStandardOutput());
        return simOut.contains("msp430: start 0x2468");
    }, 5000)) << simOut.toStdString();

    const QByteArray mem = rig.flash();
    const QByteArray expected = independentReading(hex, rig.dir.filePath("expected.bin"));
    ASSERT_EQ(mem.size(), 0x10000);
    ASSERT_EQ(expected.size(), 0x10000);
    for (int a = 0x1100; a < 0x10000; ++a) {
        if (a == 0xFFA0 || a == 0xFFA1 || a == 0xFFA4 || a == 0xFFA5 || a == 0xFFA8 || a == 0xFFA9)
            continue;
        ASSERT_EQ(uint8_t(mem[a]), uint8_t(expected[a])) << std::hex << a;
    }
    EXPECT_EQ(wordAt(mem, 0xFFA0), CfCodeWord(123));
    EXPECT_EQ(wordAt(mem, 0xFFA4), DfCodeWord(4567));
    EXPECT_EQ(wordAt(mem, 0xFFA8), 89);
    EXPECT_EQ(CfNumberOfWord(wordAt(mem, 0xFFA0)), 123);
    EXPECT_EQ(DfNumberOfWord(wordAt(mem, 0xFFA4)), 4567);
}

TEST(BorrikBatch, ReaderKeepsItsCodesWithoutCodeOptions)
{
    Rig rig;
    const QByteArray readerCodes = QByteArray::fromHex("A1B2FFFFC3D4FFFF0700FFFF");
    auto present = hexfix::makeImage(0x2100, 0x100, 16, 0x2100, true, readerCodes + QByteArray(4, '\xff'));
    ASSERT_TRUE(rig.startSim(present));
    const auto img = hexfix::makeImage(0x2100, 0x200, 16, 0x2100);
    const QString hex = rig.dir.filePath("new.hex");
    ASSERT_TRUE(img.save(hex));
    QStringList messages, log;
    EXPECT_EQ(rig.borrik({"-baud=19200", hex}, &messages, &log), 1);
    EXPECT_EQ(messages, QStringList{"Download successfully completed"});
    // The pty cannot carry even parity: said once in the log, and the run goes on.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.contains("cannot apply even parity"); }), 1)
        << log.join('\n').toStdString();
    for (const char* step : {"bsl: send password", "bsl: change baudrate", "bsl: request reset vector", "bsl: reset"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(step))) << step;
    QString simOut;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        simOut += QString::fromLatin1(rig.sim.readAllStandardOutput());
        return simOut.contains("msp430: start 0x2100");
    }, 5000)) << simOut.toStdString();
    const QByteArray mem = rig.flash();
    ASSERT_EQ(mem.size(), 0x10000);
    EXPECT_EQ(mem.mid(0xFFA0, 12), readerCodes);
    EXPECT_EQ(mem.mid(0x2100, 16), hexfix::pattern(0x2100, 16));
}

TEST(BorrikBatch, FailuresEndWithExitCodeZeroAndOneMessage)
{
    struct Case { QStringList simArgs; QStringList args; QString message; };
    const QList<Case> cases = {
        {{"--bsl-nak-password"}, {}, "Error: failed to send password"},
        {{}, {"-cf=1000"}, "Error: invalid CF customer code"},
        {{}, {"-gf=x"}, "Error: invalid GF customer code"},
    };
    for (const auto& c : cases) {
        Rig rig;
        const auto img = hexfix::makeImage(0x2100, 0x100, 16);
        ASSERT_TRUE(rig.startSim(img, c.simArgs));
        const QString hex = rig.dir.filePath("new.hex");
        img.save(hex);
        QStringList messages;
        EXPECT_EQ(rig.borrik(c.args + QStringList{hex}, &messages), 0) << c.message.toStdString();
        EXPECT_EQ(messages, QStringList{c.message});
    }
    Rig rig;
    ASSERT_TRUE(rig.startSim(hexfix::makeImage(0x2100, 0x100, 16)));
    QStringList messages;
    EXPECT_EQ(rig.borrik({rig.dir.filePath("missing.hex")}, &messages), 0);
    EXPECT_EQ(messages, QStringList{"Invalid firmware file"});
}
