// The long-range model's updates on the session's link, end to end against
// reader-sim: the controller's firmware through its bootloader (over loopback
// TCP and a socat pty pair) and the R2000 module's firmware in chunks.

#include "EmbeddedLongRange.h"
#include "LinkTestSupport.h"
#include "LongRangeFirmwareUpdate.h"
#include "R2000FirmwareUpdate.h"
#include "SessionFixture.h"
#include "UTfw.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Answer = UserPrompts::Answer;

// Returns an empty array when the file cannot be opened, so a missing dump matches only an empty
// expectation.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The payload lines of a .tfw text as the bootloader's dump writes them.
QByteArray payloadLines(const QByteArray& tfw)
{
    // Keeps the '!' lines in order, trimmed and ended with CRLF, and drops the record line and
    // blank lines. The result is the text the simulator's dump holds after a complete write.
    QByteArray out;
    for (QByteArray line : tfw.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('!'))
            out += line + "\r\n";
    }
    return out;
}

class LongRangeUpdate : public testsupport::SessionFixture
{
protected:
    // Declared before dump because members are initialised in declaration order and dump's path
    // comes from dir.
    QTemporaryDir dir;
    linktest::PtyPair pty;
    QString dump = dir.filePath("written.tfw");
    QStringList console;
    // Bound once to the session's updater, so every test in this fixture drives that same object.
    LongRangeFirmwareUpdate& update = session.LongRangeUpdate();

    void SetUp() override
    {
        // Keeps only the text after the first tab of each console line, so consoleHas and the
        // counts can match frames by their opening hex.
        QObject::connect(&comm, &TFormComm::ConsoleLine, &comm,
                         [this](const QString& line, quint32) { console << line.section('\t', 1); });
    }

    // A long-range reader with older firmware, identified; the reconnection
    // after a good update takes the same port.
    bool startReader(bool serial, QStringList args = {}, int protocol = kProtocolStandard)
    {
        // The caller's arguments come first. Type 3 and firmware 0320 set up the reader that
        // startReader later checks for version 0x320. The dump file receives what the bootloader
        // writes.
        args << "--type" << "3" << "--firmware" << "0320" << "--vexa-dump" << dump;
        if (qEnvironmentVariableIsSet("LINKTEST_SIM_LOG"))
            args << "--verbose";
        if (protocol == kProtocolOsdp)
            args << "--osdp";
        QString port;
        // On the serial path the simulator takes the pty's b end and the program takes the a end.
        // On TCP the simulator listens on port 0 and reports the address it got.
        if (serial) {
            if (!pty.start() || !sim.start(QStringList{"--serial", pty.b} + args))
                return false;
            port = pty.a;
        } else {
            if (!sim.start(QStringList{"--tcp-server", "0"} + args))
                return false;
            port = sim.address();
        }
        if (!connectPort(port, protocol, 0, false))
            return false;
        // The preset port choice lets the reconnection after an update find this same port at
        // 9600.
        comm.SetPortSelectorFactory(PresetPortChoice(port, 9600, protocol));
        // Starting a run makes sense only when an answered 010101 leaves the identity reporting
        // 0x320.
        return comm.SendCommand(QStringLiteral("010101"), 1000, false) && identity.FirmwareVersion == 0x320;
    }

    // After a good update: connected again, the reader reports `version`.
    bool reportsVersion(int version)
    {
        // Allows up to 8 s for the reconnection that follows a good update before asking again.
        if (!testsupport::waitUntil([&] { return comm.IsConnected(); }, 8000))
            return false;
        const bool answered = comm.SendCommand(QStringLiteral("010101"), 1000, false);
        // On a mismatch the failure message carries the prompts and the last 300 console
        // characters, to show where the run ended.
        if (!answered || identity.FirmwareVersion != version)
            ADD_FAILURE() << answered << " " << identity.FirmwareVersion << " " << qPrintable(prompts.texts().join('|'))
                          << qPrintable(console.join('|').right(300));
        return answered && identity.FirmwareVersion == version;
    }

    QString writeTfw(const QByteArray& text)
    {
        // Every call writes test.tfw in the temporary dir, replacing the file from the previous
        // call.
        const QString path = dir.filePath("test.tfw");
        return writeFile(path, text) ? path : QString();
    }

    bool consoleHas(const QString& prefix) const
    {
        return std::any_of(console.begin(), console.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }
};

QByteArray smallImage()
{
    // Holds a record line, payloads of 4, 48 and 16 bytes (all lengths with a length code), and a
    // blank line between them. A run over it therefore also shows that blank lines are skipped and
    // that the dump holds only payload lines.
    return "?7A56314B00\r\n!00112233\r\n!" + QByteArray(96, 'A') + "\r\n\r\n!0102030405060708090A0B0C0D0E0F10\r\n";
}

} // namespace

TEST_F(LongRangeUpdate, EmbeddedImageOverTcpIsWrittenAndTheReaderComesBackWithIt)
{
    ASSERT_TRUE(startReader(false));
    // The first embedded image goes over TCP, and the run must succeed with exactly one box.
    const QString image = EmbeddedImagePath(LongRangeFirmwareResources().at(0));
    const auto outcome = update.Run(image, {});
    ASSERT_EQ(outcome, LongRangeFirmwareUpdate::Outcome::Succeeded) << qPrintable(prompts.texts().join(" | "));
    EXPECT_EQ(prompts.texts(), QStringList{"Download successfully completed"});
    EXPECT_EQ(readAll(dump), payloadLines(readAll(image)));
    // No baud-rate change on a TCP link; the frames are traced in the console.
    EXPECT_FALSE(consoleHas("A70106"));
    // Both the command-0 frame and the good reply from the format tests must appear in the
    // console.
    EXPECT_TRUE(consoleHas("A0000071"));
    EXPECT_TRUE(consoleHas("A04048B5"));
    // The reconnected reader must report 0x330, not the 0x320 it started with.
    EXPECT_TRUE(reportsVersion(0x330));
    EXPECT_FALSE(update.busy());
}

TEST_F(LongRangeUpdate, OverAPtyTheBootloaderGoesTo115200AndTheLinkBackToItsRate)
{
    // Serial OSDP with the second embedded image.
    ASSERT_TRUE(startReader(true, {}, kProtocolOsdp));
    const QString image = EmbeddedImagePath(LongRangeFirmwareResources().at(1));
    ASSERT_EQ(update.Run(image, {}), LongRangeFirmwareUpdate::Outcome::Succeeded)
        << qPrintable(prompts.texts().join(" | "));
    EXPECT_TRUE(consoleHas("A70106A767"));
    EXPECT_EQ(readAll(dump), payloadLines(readAll(image)));
    // After the run the port is back at 9600, the rate startReader chose.
    EXPECT_EQ(comm.Port().BaudRate(), 9600);
    // The pty pair carries bytes again only a moment after the program reopened its end.
    testsupport::waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(reportsVersion(0x330));
}

TEST_F(LongRangeUpdate, BootloaderFaultsEndTheRunWithTheirTexts)
{
    // Each fault string makes the simulator misbehave on one bootloader command, and the run must
    // end with the single box paired with that fault.
    const struct { const char* fault; const char* text; } cases[] = {
        {"silent,cmd=0", "Error: bootloader communication failed"},
        {"badcrc,cmd=2", "Error: bootloader communication failed (code 2)"},
        {"status,cmd=4", "Error: failed to unlock bootloader"},
        {"silent,cmd=5", "Error: failed to erase flash"},
        {"status,cmd=6", "Error: bootloader communication failed (code 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The simulator and the link are restarted for each case, so one fault cannot carry over
        // into the next.
        sim.stop();
        comm.Disconnect(true);
        prompts.shown.clear();
        ASSERT_TRUE(startReader(false, {"--vexa-fault", c.fault}));
        EXPECT_EQ(update.Run(writeTfw(smallImage()), {}), LongRangeFirmwareUpdate::Outcome::Failed);
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromLatin1(c.text)});
        EXPECT_FALSE(update.busy());
        EXPECT_TRUE(comm.IsConnected()); // the reader stays in its bootloader
    }
}

TEST_F(LongRangeUpdate, PayloadLineRetriesAndTheTechniciansChoice)
{
    // Fails twice: retried at once, no question.
    ASSERT_TRUE(startReader(false, {"--vexa-fault", "silent,cmd=3,skip=1,count=2"}));
    // The first command 3 is answered and the next two stay silent. Both failures are retried
    // without a question, each one logs a console line, and the dump still ends complete.
    EXPECT_EQ(update.Run(writeTfw(smallImage()), {}), LongRangeFirmwareUpdate::Outcome::Succeeded)
        << qPrintable(prompts.texts().join(" | "));
    EXPECT_EQ(std::count(console.begin(), console.end(), QStringLiteral("Bootloader communication error (code 4-1)")),
              2);
    EXPECT_EQ(readAll(dump), payloadLines(smallImage()));
}

TEST_F(LongRangeUpdate, AThirdFailureAsksAndAbortEndsTheWalk)
{
    // The second, third and fourth command 3 go unanswered, so the third failure in a row brings
    // the Abort/Retry question.
    ASSERT_TRUE(startReader(false, {"--vexa-fault", "silent,cmd=3,skip=2,count=3"}));
    // Only one answer is queued. Abort stops the run and adds one more box.
    prompts.answers << Answer::Abort;
    EXPECT_EQ(update.Run(writeTfw(smallImage()), {}), LongRangeFirmwareUpdate::Outcome::Failed);
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].text, "Bootloader communication error (code 4-2)");
    EXPECT_EQ(prompts.shown[0].buttons, UserPrompts::Buttons::AbortRetry);
    EXPECT_EQ(prompts.shown[1].text, "Firmware update aborted");
}

TEST_F(LongRangeUpdate, AThirdFailureAnsweredRetryGoesOn)
{
    ASSERT_TRUE(startReader(false, {"--vexa-fault", "silent,cmd=3,skip=2,count=3"}));
    // Retry sends the line again, and the run goes on to a complete dump.
    prompts.answers << Answer::Retry;
    EXPECT_EQ(update.Run(writeTfw(smallImage()), {}), LongRangeFirmwareUpdate::Outcome::Succeeded);
    EXPECT_EQ(prompts.texts(),
              (QStringList{"Bootloader communication error (code 4-2)", "Download successfully completed"}));
    EXPECT_EQ(readAll(dump), payloadLines(smallImage()));
}

TEST_F(LongRangeUpdate, ABootloaderThatStaysAt9600IsWrittenAt9600)
{
    // The second command 0 (the check at 115200) goes unanswered.
    ASSERT_TRUE(startReader(true, {"--vexa-no-fast", "--vexa-fault", "silent,cmd=0,skip=1,count=1"}));
    // When the check at 115200 fails, the run stays at 9600 and still writes every payload line.
    EXPECT_EQ(update.Run(writeTfw(smallImage()), {}), LongRangeFirmwareUpdate::Outcome::Succeeded)
        << qPrintable(prompts.texts().join(" | "));
    EXPECT_EQ(readAll(dump), payloadLines(smallImage()));
}

TEST_F(LongRangeUpdate, TheLinkDroppingMidUpdateEndsWithOneBox)
{
    // The link drops on the second command 3 instead of answering it.
    ASSERT_TRUE(startReader(false, {"--vexa-fault", "drop,cmd=3,skip=1"}));
    EXPECT_EQ(update.Run(writeTfw(smallImage()), {}), LongRangeFirmwareUpdate::Outcome::Failed);
    EXPECT_FALSE(update.busy());
    // The test requires only the no-connection box among the texts.
    EXPECT_TRUE(prompts.texts().contains(QStringLiteral("Error: no connection")));
}

TEST_F(LongRangeUpdate, RefusedBeforeTouchingTheLink)
{
    ASSERT_TRUE(startReader(false));
    // The bad files are: empty, a line starting with #, a four-byte record, an empty payload line,
    // and a ten-byte payload, which has no length code. Each one must be refused with one box and
    // no console line.
    const QByteArray bad[] = {"", "#x\r\n!00", "?7A56314B\r\n!00", "!00\r\n!", "!" + QByteArray(20, 'A')};
    for (const QByteArray& text : bad) {
        prompts.shown.clear();
        console.clear();
        EXPECT_EQ(update.Run(writeTfw(text), {}), LongRangeFirmwareUpdate::Outcome::Refused);
        EXPECT_EQ(prompts.texts(), QStringList{"Invalid tRELL Vexa firmware file"});
        EXPECT_TRUE(console.isEmpty()) << qPrintable(console.join(" | "));
    }
    // The reader still answers the link: nothing reached it.
    EXPECT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));

    // TCP port 10001 is refused before the file is even read.
    comm.Disconnect(true);
    // Only the address is set after disconnecting, so the refusal comes from the port number and
    // not from the missing file.
    comm.Port().SetAddress(ParsePortName(QStringLiteral("127.0.0.1:10001")));
    prompts.shown.clear();
    EXPECT_EQ(update.Run(QStringLiteral("/nonexistent.tfw"), {}), LongRangeFirmwareUpdate::Outcome::Refused);
    EXPECT_EQ(prompts.texts(), QStringList{LongRangeFirmwareUpdate::Port10001Text()});
}

// ---- R2000 module ---------------------------------------------------------

class R2000Update : public LongRangeUpdate
{
protected:
    // Sits in the same temporary dir as the reader's dump, and the simulator writes the module's
    // received bytes here.
    QString moduleDump = dir.filePath("module.bin");
    R2000FirmwareUpdate& r2000 = session.R2000Update();

    bool startModule(const QString& version, QStringList args = {})
    {
        // The module version and dump path are appended to the caller's arguments before
        // startReader adds its own.
        if (!startReader(false, args << "--r2000" << version << "--r2000-dump" << moduleDump))
            return false;
        r2000.setDelays(50, 50);
        return true;
    }

    int runToEnd(const R2000Image& image)
    {
        int code = -1;
        // The finished signal stores the result code, because the run goes on in the event loop
        // after Start returns true.
        QObject::connect(&r2000, &R2000FirmwareUpdate::finished, &r2000, [&](int c) { code = c; });
        // Waits up to 60 s, and only when Start accepted the image.
        if (r2000.Start(image))
            testsupport::waitUntil([&] { return code >= 0; }, 60000);
        // -2 means the run was still going when the wait ran out. When finished never fired,
        // resultCode() gives the ending Start reached on its own.
        return r2000.running() ? -2 : (code >= 0 ? code : r2000.resultCode());
    }
};

TEST_F(R2000Update, TheWholeImageReachesTheModuleInChunks)
{
    // The module is at 02060000, so the embedded image is newer and the start question is answered
    // Yes.
    ASSERT_TRUE(startModule("02060000"));
    const R2000Image image = EmbeddedR2000Images().at(0);
    prompts.answers << Answer::Yes;
    EXPECT_EQ(runToEnd(image), R2000FirmwareUpdate::kR2000Ok);
    EXPECT_EQ(prompts.texts(), (QStringList{"The update will take several minutes. Start update now?",
                                            "Update successfully completed"}));
    // The module's dump must equal the image byte for byte, all 211968 bytes.
    EXPECT_EQ(readAll(moduleDump), readAll(image.path));
    EXPECT_EQ(readAll(image.path).size(), 211968);
    EXPECT_EQ(identity.R2000Version, 0x020700F0);
    EXPECT_EQ(r2000.sentBytes(), 211968);
    // Commands carry bytes behind the address; the replies only echo the address.
    EXPECT_EQ(std::count_if(console.begin(), console.end(),
                            [](const QString& l) { return l.startsWith("038C") && l.size() > 12; }),
              4818);
    // A reply is 038C plus an eight-digit address, 12 characters, so the size filter above counts
    // only commands that carry data. 0x104000 + 211948 = 0x137BEC, the address of the last chunk,
    // which holds 20 bytes.
    EXPECT_TRUE(consoleHas("038C00137BEC")); // the last chunk: 20 bytes
    // The module reports the new version to the reader's application.
    ASSERT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));
    EXPECT_TRUE(comm.LastReplyText().endsWith("020700F0"));
}

TEST_F(R2000Update, QuestionsAndEarlyEndings)
{
    ASSERT_TRUE(startModule("020700F0"));
    const QList<R2000Image> images = EmbeddedR2000Images();

    // Equal version: up to date, after the closing commands.
    EXPECT_EQ(runToEnd(images.at(0)), R2000FirmwareUpdate::kR2000UpToDate);
    EXPECT_EQ(prompts.texts(), QStringList{"R2000 firmware already up to date"});
    EXPECT_TRUE(consoleHas("038D"));
    EXPECT_TRUE(consoleHas("037F01"));

    // Downgrade answered No or Cancel: nothing is sent.
    for (Answer a : {Answer::No, Answer::Cancel}) {
        prompts.shown.clear();
        console.clear();
        prompts.answers << a;
        // images.at(1) is older than 020700F0. For No and Cancel alike, Start returns false and
        // sends nothing.
        EXPECT_FALSE(r2000.Start(images.at(1)));
        EXPECT_EQ(prompts.texts(), QStringList{"Warning: downgrade to older version ?"});
        EXPECT_TRUE(console.isEmpty());
    }

    // An image below 99 bytes fails at once, with the closing commands.
    const QString tiny = dir.filePath("FIRMWARE_R2000_V20800000");
    // The name reads as version 0x02080000, so the only box is the failure. 98 bytes is one below
    // the size the run accepts.
    ASSERT_TRUE(writeFile(tiny, QByteArray(98, 'x')));
    prompts.shown.clear();
    console.clear();
    EXPECT_EQ(runToEnd({"FIRMWARE_R2000_V20800000", tiny, "test"}), R2000FirmwareUpdate::kR2000Failed);
    EXPECT_EQ(prompts.texts(), QStringList{"R2000 firmware failed"});
    EXPECT_TRUE(consoleHas("038D"));
    // 037F00 never goes out, and the identity keeps its version.
    EXPECT_FALSE(consoleHas("037F00"));
    EXPECT_EQ(identity.R2000Version, 0x020700F0);
}

TEST_F(R2000Update, FailuresOfTheReaderEndWithTheirCodes)
{
    // A failed 037F reply gives kR2000NoUpdateMode, and a failed 038C reply gives kR2000Failed.
    // Both still close with 037F01 and leave 02060000 in place.
    const struct { const char* fault; int code; const char* text; } cases[] = {
        {"fail,code=037F,count=1", R2000FirmwareUpdate::kR2000NoUpdateMode,
         "R2000 firmware cannot be updated. Please update reader firmware"},
        {"fail,code=038C,count=1", R2000FirmwareUpdate::kR2000Failed, "R2000 firmware failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        sim.stop();
        comm.Disconnect(true);
        prompts.shown.clear();
        console.clear();
        ASSERT_TRUE(startModule("02060000", {"--fault", c.fault}));
        prompts.answers << Answer::Yes;
        EXPECT_EQ(runToEnd(EmbeddedR2000Images().at(0)), c.code);
        EXPECT_EQ(prompts.texts().last(), QString::fromLatin1(c.text));
        EXPECT_TRUE(consoleHas("037F01"));
        EXPECT_EQ(identity.R2000Version, 0x02060000);
    }
}

// The link drops part-way through the chunks (the fault table of the other
// transfers is test_faults_mid_transfer.cpp): the run ends failed, in bounded
// time, the module keeps its version and the link is closed.
TEST_F(R2000Update, TheLinkDroppingAmongTheChunksFailsTheRun)
{
    // The fault breaks the link partway through the 038C commands.
    ASSERT_TRUE(startModule("02060000", {"--fault", "disconnect,code=038C,after=100"}));
    prompts.answers << Answer::Yes;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runToEnd(EmbeddedR2000Images().at(0)), R2000FirmwareUpdate::kR2000Failed);
    // Finishing in under 15 s shows the loss ends the run without waiting out the whole image.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_FALSE(r2000.running());
    EXPECT_FALSE(prompts.texts().contains("Update successfully completed")) << qPrintable(prompts.texts().join(" | "));
    EXPECT_EQ(identity.R2000Version, 0x02060000);
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(R2000Update, WithTheLinkClosedOnlyNoConnection)
{
    // No startReader here, so the link is closed and Start refuses at once with a single box.
    EXPECT_FALSE(r2000.Start(EmbeddedR2000Images().at(0)));
    EXPECT_EQ(prompts.texts(), QStringList{"Error: no connection"});
}
