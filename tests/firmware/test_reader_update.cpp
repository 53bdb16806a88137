// The reader firmware update on the session's link against reader-sim: over a
// pty pair and loopback TCP, STANDARD and OSDP, end to end; then the faults.

#include "UpdateFixture.h"

#include "d2xxif.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <sys/resource.h>

using namespace updatetest;
using Answer = UserPrompts::Answer;
using Outcome = ReaderFirmwareUpdate::Outcome;

namespace {

const QString kContinue = QStringLiteral("Communication failure with user application.\r\rContinue download ?");

struct LinkRow
{
    const char* name;
    bool serial;
    int protocol;
};

void PrintTo(const LinkRow& row, std::ostream* os) { *os << row.name; }

class ReaderUpdate : public UpdateFixture, public ::testing::WithParamInterface<LinkRow>
{
};

// The adapter lines of a USB reader, played by a pty: the port closes and
// opens again around them.
struct FakeAdapter : BootloaderReanimator
{
    int calls = 0;
    void ReanimateBootloader(BytePort& port, const std::function<void(const QString&)>& log) override
    {
        ++calls;
        if (port.isNetwork())
            return;
        log("vcp: close");
        port.close();
        log("vcp: reopen");
        port.open();
    }
};

} // namespace

TEST_P(ReaderUpdate, EmbeddedImageReachesTheFlashAndTheReaderReportsIt)
{
    const LinkRow row = GetParam();
    ASSERT_TRUE(startReader(row.serial, row.protocol));
    ASSERT_EQ(identity.FirmwareVersion, 0x254);
    EXPECT_FALSE(session.FirmwareUpToDate());

    const THexImage image = embedded(row.protocol);
    ASSERT_TRUE(image.valid);
    bool reidentified = false;
    QObject::connect(&session, &ReaderSession::ReaderIdentified, [&] { reidentified = true; });
    EXPECT_EQ(session.FirmwareUpdate().Run(image, {}), Outcome::Succeeded) << prompts.texts().join('|').toStdString()
                                                                          << console.join('\n').toStdString();

    // The link comes back and the start-up sequence finds the new version.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reidentified && !comm.IsCommandPending(); }, 10000));
    EXPECT_EQ(identity.FirmwareVersion, 0x300);
    EXPECT_TRUE(session.FirmwareUpToDate());
    const QByteArray flash = readAll(dump);
    const QString imageFile = dir.filePath("embedded.hex");
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/firmware/") + ReaderFirmwareResources()[row.protocol], imageFile));
    const QByteArray expected = expectedFlash(imageFile, present, dir.filePath("expected.bin"));
    ASSERT_EQ(flash.size(), 0x10000);
    ASSERT_EQ(expected.size(), 0x10000);
    EXPECT_TRUE(flash.mid(0x1100) == expected.mid(0x1100));
    // The reader kept its own customer codes (the box was not ticked).
    EXPECT_EQ(flash.mid(0xFFA0, 12), QByteArray::fromHex("0102030405060708090A0B0C"));

    QStringList expectedBoxes;
    const QString notice = QStringLiteral("Change serial data format to:\n+ 9600 baud\n+ 8 data bits\n+ %1 parity\n+ 1 stop bits");
    if (!row.serial)
        expectedBoxes << notice.arg("even") << notice.arg("no");
    expectedBoxes << "Download successfully completed" << "Read configuration settings from reader now?";
    EXPECT_EQ(prompts.texts(), expectedBoxes);
    EXPECT_TRUE(consoleHas("bsl: send password")); // the password came through the memory read
    EXPECT_TRUE(consoleHas("01FAtRELL"));
    EXPECT_EQ(consoleHas("bsl: change baudrate"), row.serial);
}

INSTANTIATE_TEST_SUITE_P(Links, ReaderUpdate,
                         ::testing::Values(LinkRow{"PtyStandard", true, kProtocolStandard},
                                           LinkRow{"PtyOsdp", true, kProtocolOsdp},
                                           LinkRow{"TcpStandard", false, kProtocolStandard},
                                           LinkRow{"TcpOsdp", false, kProtocolOsdp}),
                         [](const auto& info) { return std::string(info.param.name); });

using ReaderUpdateFaults = UpdateFixture;

TEST_F(ReaderUpdateFaults, SecondModelGetsItsToken)
{
    ASSERT_TRUE(startReader(false, kProtocolStandard, {"--type", "2"}));
    EXPECT_EQ(session.FirmwareUpdate().Run(embedded(0), {}), Outcome::Succeeded) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(consoleHas("01FAtRELX"));
    EXPECT_FALSE(consoleHas("01FAtRELL"));
}

TEST_F(ReaderUpdateFaults, NothingIsSentForAnInvalidImageOrWithoutALink)
{
    THexImage bad;
    ASSERT_FALSE(LoadHexImage(bad, dir.filePath("missing.hex")));
    EXPECT_EQ(session.FirmwareUpdate().Run(bad, {}), Outcome::InvalidImage);
    EXPECT_EQ(session.FirmwareUpdate().Run(embedded(0), {}), Outcome::NoConnection);
    EXPECT_EQ(prompts.texts(), (QStringList{"Invalid firmware file", "Error: no connection"}));

    ASSERT_TRUE(startReader(false, kProtocolStandard));
    console.clear();
    prompts.shown.clear();
    THexImage low;
    hexfix::Image img;
    img.add(0x2000, hexfix::pattern(0x2000, 16)); // below the lowest address
    ASSERT_TRUE(img.save(dir.filePath("low.hex")));
    LoadHexImage(low, dir.filePath("low.hex"));
    EXPECT_EQ(session.FirmwareUpdate().Run(low, {}), Outcome::InvalidImage);
    EXPECT_EQ(prompts.texts(), QStringList{"Invalid firmware file"});
    EXPECT_TRUE(console.isEmpty()) << console.join('\n').toStdString();
}

TEST_F(ReaderUpdateFaults, NoToTheContinueQuestionEndsTheRunQuietly)
{
    ASSERT_TRUE(startReader(false, kProtocolStandard));
    sim.control("FAULT silent,code=0101");
    testsupport::waitUntil([] { return false; }, 200); // the control line is read
    console.clear();
    prompts.answers.enqueue(Answer::No);
    EXPECT_EQ(session.FirmwareUpdate().Run(embedded(0), {}), Outcome::Declined);
    EXPECT_EQ(prompts.texts(), QStringList{kContinue});
    EXPECT_FALSE(consoleHas("01FB"));
    EXPECT_FALSE(consoleHas("01FA"));
    // The link is the link's again.
    sim.control("CLEAR");
    EXPECT_TRUE(comm.SendCommand("010A", 1000, false));
    EXPECT_TRUE(comm.IsConnected());
}

TEST_F(ReaderUpdateFaults, LoaderFailuresGiveTheLinkBackWithTheirBox)
{
    struct Row { const char* fault; QString box; };
    const Row rows[] = {
        {"--bsl-nak-password", "Error: failed to send password"},
        {"--bsl-fail-block=2260", "Error: download failed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fault);
        UpdateFixture::TearDown();
        sim.stop();
        prompts.shown.clear();
        ASSERT_TRUE(startReader(false, kProtocolStandard, {r.fault}));
        EXPECT_EQ(session.FirmwareUpdate().Run(embedded(0), {}), Outcome::Failed);
        EXPECT_EQ(prompts.texts().value(prompts.texts().size() - 1), r.box) << prompts.texts().join('|').toStdString();
        EXPECT_EQ(session.FirmwareUpdate().resultText(), r.box);
        EXPECT_FALSE(comm.PollingEnabled()); // until the next connect
        EXPECT_TRUE(comm.IsConnected());
    }
}

TEST_F(ReaderUpdateFaults, ReaderThatDropsOutOfTheLoaderIsUpdatedThroughTheAdapterLines)
{
    FakeAdapter adapter;
    session.FirmwareUpdate().setReanimator(&adapter);
    ASSERT_TRUE(startReader(true, kProtocolStandard, {"--bsl-reset-after=3"}));
    EXPECT_EQ(session.FirmwareUpdate().Run(embedded(0), {}), Outcome::Failed);
    EXPECT_EQ(session.FirmwareUpdate().resultText(), "Error: download failed");
    EXPECT_EQ(adapter.calls, 0);

    // Still in its loader: the application does not answer, the technician
    // goes on, and the loader is entered through the adapter.
    prompts.shown.clear();
    prompts.answers.enqueue(Answer::Yes);
    EXPECT_EQ(session.FirmwareUpdate().Run(embedded(0), {}), Outcome::Succeeded) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(adapter.calls, 1);
    EXPECT_EQ(prompts.texts().value(0), kContinue);
    EXPECT_TRUE(consoleHas("bsl: send default password"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return identity.FirmwareVersion == 0x300; }, 10000));
}

TEST_F(ReaderUpdateFaults, VerifyAfterWriteNamesTheFirstDifference)
{
    ASSERT_TRUE(startReader(false, kProtocolStandard, {"--bsl-stuck-byte=2110"}));
    ReaderFirmwareUpdate::Options options;
    options.verify = true;
    EXPECT_EQ(session.FirmwareUpdate().Run(embedded(0), options), Outcome::Failed);
    EXPECT_EQ(session.FirmwareUpdate().resultText(), "Error: verify failed at address 0x2110 (written 74, read 00)");
    EXPECT_TRUE(prompts.texts().contains("Error: verify failed at address 0x2110 (written 74, read 00)"));
    EXPECT_FALSE(consoleHas("bsl: reset"));
}

using testsupport::cpuSeconds;
using testsupport::idleFor;

// The serial device goes away in the middle of the loader download (the pty
// pair's socat ends, as when the adapter is pulled): the run fails with its
// result code and one box, the link is given back closed with no box of its
// own, the process is idle, and Connect works again once the device is back.
TEST_F(ReaderUpdateFaults, DeviceLostMidDownloadEndsTheRunAndGivesTheLinkBack)
{
    ASSERT_TRUE(startReader(true, kProtocolStandard, {"--bsl-drop-after", "3"}));
    QByteArray simOut;
    bool pulled = false;
    QObject::connect(&sim.proc, &QProcess::readyReadStandardOutput, &sim.proc, [&] {
        simOut += sim.proc.readAllStandardOutput();
        // The adapter is pulled a moment after the third block's
        // acknowledgement went out (it still gets through).
        if (simOut.contains("msp430: drop") && !pulled) {
            pulled = true;
            QTimer::singleShot(100, &sim.proc, [&] { pty.stop(); });
        }
    });
    int uiUpdates = 0;
    QObject::connect(&comm, &TFormComm::UpdateUIRequested, &comm, [&] { ++uiUpdates; });
    prompts.shown.clear();

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(session.FirmwareUpdate().Run(embedded(0), {}), Outcome::Failed);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_TRUE(simOut.contains("msp430: drop")) << simOut.constData();
    // The loss ends a SYNC (code 1) or, when it comes first, a block's wait (10).
    const int result = session.FirmwareUpdate().resultCode();
    EXPECT_TRUE(result == kBslCommFailure || result == kBslDownloadFailed) << result;
    EXPECT_EQ(prompts.texts(), QStringList{BslResultText(result)});
    EXPECT_TRUE(consoleHas("Error: connection lost")) << console.join('\n').toStdString();
    EXPECT_FALSE(session.FirmwareUpdate().busy());

    // The link is the link's again, closed.
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.StatusText(), QStringLiteral("No connection"));
    EXPECT_GE(uiUpdates, 1);
    EXPECT_FALSE(comm.PollingEnabled());
    EXPECT_FALSE(comm.StartupPending());
    const double before = cpuSeconds();
    idleFor(500);
    EXPECT_LT(cpuSeconds() - before, 0.15); // a spinning loop takes the whole 0.5 s
    EXPECT_EQ(prompts.texts().size(), 1);   // and nothing piles up later

    // The device is back: Connect works at once and replies reach the link.
    sim.stop();
    ASSERT_TRUE(pty.start());
    ASSERT_TRUE(sim.start({"--serial", pty.b, "--image", present}));
    prompts.shown.clear();
    ASSERT_TRUE(connectPort(pty.a));
    EXPECT_TRUE(comm.SendCommand("010101", 1000, false)) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(identity.FirmwareVersion, 0x254);
    EXPECT_EQ(comm.StatusText(), QStringLiteral("Connected with %1").arg(pty.a));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('|').toStdString();
}
