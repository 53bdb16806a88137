#include "HexFixtures.h"
#include "Msp430Mode.h"
#include "PtyPair.h"
#include "ScriptedPrompts.h"
#include "TFlasher.h"
#include "UCustCodes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>
#include <gtest/gtest.h>

namespace {

struct FlasherBench
{
    FlasherBench() : sim(Msp430Options{}), flasher(prompts)
    {
        simOpen = pty.ok() && sim.open(pty.b);
        flasher.portText = pty.a;
        flasher.baudText = "38400";
    }
    QString writeImage(const hexfix::Image& img)
    {
        const QString path = dir.filePath("fw.hex");
        img.save(path);
        return path;
    }
    QTemporaryDir dir;
    PtyPair pty;
    Msp430SimHost sim;
    bool simOpen = false;
    ScriptedPrompts prompts;
    TFlasher flasher;
};

} // namespace

TEST(Flasher, RunResultsWithoutImageOrPort)
{
    ScriptedPrompts prompts;
    TFlasher f(prompts);
    f.fileName = "/nonexistent/fw.hex";
    f.LoadImage();
    EXPECT_EQ(f.Run(), kResultNoImage);
    EXPECT_TRUE(prompts.shown.isEmpty());

    QTemporaryDir dir;
    const auto img = hexfix::makeImage(0x2100, 0x40, 16);
    img.save(dir.filePath("fw.hex"));
    f.fileName = dir.filePath("fw.hex");
    ASSERT_TRUE(f.LoadImage());
    f.portText = dir.filePath("no-such-port");
    f.automatic = true;
    EXPECT_EQ(f.Run(), kResultPortFailed);
    EXPECT_EQ(prompts.texts(), QStringList{"Error: could not open communication port " + f.portText});
    EXPECT_EQ(f.exitCode(), 0);
}

// A port another program holds: the usual line, then why.
TEST(Flasher, PortHeldElsewhereSaysSo)
{
    FlasherBench b;
    ASSERT_TRUE(b.simOpen);
    b.flasher.fileName = b.writeImage(hexfix::makeImage(0x2100, 0x40, 16));
    ASSERT_TRUE(b.flasher.LoadImage());
    QSerialPort other;
    other.setPortName(b.pty.a);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    EXPECT_EQ(b.flasher.Run(), kResultPortFailed);
    EXPECT_EQ(b.prompts.texts(), QStringList{"Error: could not open communication port " + b.pty.a + "\n" + b.pty.a
                                             + " is in use by another program. Close that program and try again."});
}

TEST(Flasher, InteractiveRunShowsTheResultAndPatchesCodes)
{
    FlasherBench b;
    ASSERT_TRUE(b.simOpen);
    const auto img = hexfix::makeImage(0x2100, 0x200, 16, 0x2100);
    for (const auto& [a, v] : img.bytes)
        b.sim.device().setMemory(a, QByteArray(1, char(v)));
    b.flasher.fileName = b.writeImage(img);
    ASSERT_TRUE(b.flasher.LoadImage());
    b.flasher.codesPanel = true;
    b.flasher.downloadCodes = true;
    b.flasher.codes = {123, 4567, 89};
    b.prompts.answers.enqueue(UserPrompts::Answer::Yes); // overwrite v213
    EXPECT_EQ(b.flasher.Run(), 0);
    EXPECT_EQ(b.prompts.texts(),
              (QStringList{"Overwrite current firmware version v213 ?", "Download successfully completed"}));
    EXPECT_FALSE(b.flasher.portOpen());
    EXPECT_EQ(b.flasher.exitCode(), 0); // interactive use ends with 0
    const auto& mem = b.sim.device().memory();
    EXPECT_EQ(mem[0xFFA0] | mem[0xFFA1] << 8, CfCodeWord(123));
    EXPECT_EQ(mem[0xFFA4] | mem[0xFFA5] << 8, DfCodeWord(4567));
    EXPECT_EQ(mem[0xFFA8] | mem[0xFFA9] << 8, 89);
}

TEST(Flasher, DeclinedRunShowsNothingAndClosesThePort)
{
    FlasherBench b;
    ASSERT_TRUE(b.simOpen);
    b.flasher.fileName = b.writeImage(hexfix::makeImage(0x2100, 0x40, 16));
    ASSERT_TRUE(b.flasher.LoadImage());
    b.prompts.answers.enqueue(UserPrompts::Answer::No);
    EXPECT_EQ(b.flasher.Run(), -1);
    EXPECT_EQ(b.prompts.shown.size(), 1);
    EXPECT_FALSE(b.flasher.portOpen());
    EXPECT_FALSE(b.sim.device().inLoader());
}

TEST(Flasher, DebugStepsNeedAnOpenPortAndReportFailures)
{
    FlasherBench b;
    ASSERT_TRUE(b.simOpen);
    b.flasher.DebugGetVersion();
    EXPECT_EQ(b.prompts.texts(), QStringList{"Error: port not open"});
    b.prompts.shown.clear();

    b.sim.device().setMemory(0xFFA0, QByteArray::fromHex("0000FFFF0000FFFF5900FFFF"));
    const uint16_t cf = CfCodeWord(123), df = DfCodeWord(4567);
    b.sim.device().setMemory(0xFFA0, QByteArray(1, char(cf & 0xFF)) + char(cf >> 8));
    b.sim.device().setMemory(0xFFA4, QByteArray(1, char(df & 0xFF)) + char(df >> 8));
    ASSERT_TRUE(b.flasher.OpenPort());
    b.flasher.DebugGetVersion();
    b.flasher.DebugGetCC();
    EXPECT_EQ(b.prompts.texts(), (QStringList{"Current firmware version v213", "CF=123, DF=4567, GF=89"}));
    EXPECT_EQ(b.flasher.codes, (TCustCodes{123, 4567, 89}));

    // The loader has not been started: its steps fail with their messages.
    b.prompts.shown.clear();
    b.flasher.session().setPasswordText(QString());
    b.flasher.DebugMassErase();
    EXPECT_EQ(b.prompts.texts(), QStringList{"Error: failed to erase"});
    b.flasher.ClosePort();
}

TEST(Flasher, SaveAsWritesCodesAndReportsUnwritablePaths)
{
    ScriptedPrompts prompts;
    TFlasher f(prompts);
    QTemporaryDir dir;
    const auto img = hexfix::makeImage(0x2100, 0x40, 16);
    img.save(dir.filePath("fw.hex"));
    f.fileName = dir.filePath("fw.hex");
    ASSERT_TRUE(f.LoadImage());
    f.codesPanel = true;
    f.codes = {123, 4567, 89};
    const QString out = dir.filePath("with-codes.hex");
    ASSERT_TRUE(f.SaveImageAs(out));
    const QString bad = dir.filePath("missing/dir/x.hex");
    EXPECT_FALSE(f.SaveImageAs(bad));
    EXPECT_EQ(prompts.texts(), (QStringList{"Saved " + out, "Unable to write to " + bad}));

    ScriptedPrompts p2;
    TFlasher g(p2);
    g.fileName = out;
    ASSERT_TRUE(g.LoadImage());
    ASSERT_TRUE(g.DoReadCodesFile());
    EXPECT_EQ(g.codes, (TCustCodes{123, 4567, 89}));

    // An invalid browsed file keeps the name but disables the download.
    QFile junk(dir.filePath("junk.hex"));
    junk.open(QIODevice::WriteOnly);
    junk.write(":10zz\r\n");
    junk.close();
    EXPECT_FALSE(g.BrowseTo(junk.fileName()));
    EXPECT_EQ(g.fileName, out);
    EXPECT_FALSE(g.fileValid());
    EXPECT_EQ(p2.texts(), QStringList{"Invalid firmware file"});
}

using testsupport::cpuSeconds;
using testsupport::idleFor;

// The adapter is pulled in the middle of the download (the pty pair's socat
// ends when the loader has taken three blocks): the run fails at once with
// its result code and one box, the port is closed, the process is idle, and
// once the device is back the next run opens the port and flashes the image.
TEST(Flasher, DeviceLostMidDownloadFailsTheRunAndTheNextRunWorks)
{
    Msp430Options options;
    options.dropAfterBlocks = 3;
    PtyPair pty;
    Msp430SimHost sim(options);
    ASSERT_TRUE(pty.ok() && sim.open(pty.b));
    // A moment after the third block's acknowledgement: it still gets through.
    QObject::connect(&sim.device(), &Msp430Device::dropRequested, &sim,
                     [&] { QTimer::singleShot(100, &sim, [&] { pty.stop(); }); });
    ScriptedPrompts prompts;
    TFlasher flasher(prompts);
    flasher.portText = pty.a;
    flasher.baudText = "38400";
    QTemporaryDir dir;
    const auto img = hexfix::makeImage(0x2100, 0x800, 16, 0x2100);
    ASSERT_TRUE(img.save(dir.filePath("fw.hex")));
    flasher.fileName = dir.filePath("fw.hex");
    ASSERT_TRUE(flasher.LoadImage());

    prompts.answers.enqueue(UserPrompts::Answer::Yes); // overwrite v213
    QElapsedTimer clock;
    clock.start();
    const int result = flasher.Run();
    EXPECT_LT(clock.elapsed(), 5000);
    // The loss ends a SYNC (code 1) or, when it comes first, a block's wait (10).
    EXPECT_TRUE(result == kBslCommFailure || result == kBslDownloadFailed) << result;
    EXPECT_EQ(prompts.texts(), (QStringList{"Overwrite current firmware version v213 ?", BslResultText(result)}));
    EXPECT_FALSE(flasher.portOpen());
    EXPECT_TRUE(flasher.idle());
    const double before = cpuSeconds();
    idleFor(500);
    EXPECT_LT(cpuSeconds() - before, 0.15); // a spinning loop takes the whole 0.5 s

    // The device is back under the same name: the next run works.
    sim.close();
    ASSERT_TRUE(pty.start());
    Msp430SimHost again{Msp430Options{}};
    ASSERT_TRUE(again.open(pty.b));
    prompts.shown.clear();
    prompts.answers.enqueue(UserPrompts::Answer::Yes);
    EXPECT_EQ(flasher.Run(), 0) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(again.device().memory()[0x2100], img.bytes.at(0x2100));
}

// The adapter is pulled while the overwrite question is up (the box's event
// loop runs meanwhile): the port closes once and idles, and Yes ends the run
// at once with its result.
TEST(Flasher, DeviceLostWhileTheQuestionIsUpIdlesAndFailsTheRun)
{
    struct PullingPrompts : ScriptedPrompts
    {
        std::function<void()> onAsk;
        Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& caption = {}) override
        {
            if (onAsk)
                std::exchange(onAsk, {})();
            return ScriptedPrompts::ask(text, buttons, icon, caption);
        }
    };
    PtyPair pty;
    Msp430SimHost sim{Msp430Options{}};
    ASSERT_TRUE(pty.ok() && sim.open(pty.b));
    PullingPrompts prompts;
    TFlasher flasher(prompts);
    flasher.portText = pty.a;
    QTemporaryDir dir;
    ASSERT_TRUE(hexfix::makeImage(0x2100, 0x200, 16, 0x2100).save(dir.filePath("fw.hex")));
    flasher.fileName = dir.filePath("fw.hex");
    ASSERT_TRUE(flasher.LoadImage());
    double spent = -1;
    prompts.onAsk = [&] {
        pty.stop();
        const double before = cpuSeconds();
        idleFor(500);
        spent = cpuSeconds() - before;
    };
    prompts.answers.enqueue(UserPrompts::Answer::Yes);
    QElapsedTimer clock;
    clock.start();
    const int result = flasher.Run();
    EXPECT_LT(spent, 0.15); // a spinning loop takes the whole 0.5 s
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_NE(result, 0);
    EXPECT_EQ(prompts.texts().value(1), BslResultText(result));
    EXPECT_FALSE(flasher.portOpen());
}
