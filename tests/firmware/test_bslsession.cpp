#include "BslSession.h"
#include "HexFixtures.h"
#include "Msp430Mode.h"
#include "PtyPair.h"
#include "ScriptedPrompts.h"
#include "SerialBytePort.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// A serial port that can pose as the configuration program's TCP link.
struct TestPort : SerialBytePort
{
    bool network = false;
    bool isNetwork() const override { return network; }
};

// A session on one end of a pty pair, the simulated reader on the other.
struct Bench
{
    explicit Bench(const Msp430Options& opt = {}, const TBslProfile& profile = TBslProfile::flasher())
        : sim(opt)
    {
        if (!pty.ok())
            return;
        port.setPortName(pty.a);
        simOpen = sim.open(pty.b);
        session = std::make_unique<TBslSession>(&port, profile, &prompts);
        QObject::connect(session.get(), &TBslSession::logLine, [this](const QString& l) { log << l.mid(13); });
    }
    bool ready() { return pty.ok() && simOpen && port.open() && (session->portOpened(), true); }
    void flashImage(const hexfix::Image& img)
    {
        // The reader's present firmware: its vectors are the loader password.
        for (const auto& [a, v] : img.bytes)
            sim.device().setMemory(a, QByteArray(1, char(v)));
    }
    bool flashHolds(const hexfix::Image& img) const
    {
        const auto& mem = const_cast<Msp430SimHost&>(sim).device().memory();
        for (int a = Msp430Device::kMainStart; a < 0x10000; ++a) {
            const auto it = img.bytes.find(a);
            if (mem[size_t(a)] != (it == img.bytes.end() ? 0xFF : it->second))
                return false;
        }
        return true;
    }
    TBslSession::RunOutcome run(QStringList lines, bool codes = true, int baud = 9600)
    {
        image = lines;
        TBslSession::RunOptions o;
        o.image = &image;
        o.downloadCodes = codes;
        o.wantedBaud = baud;
        o.automatic = true;
        return session->Run(o);
    }
    bool logHas(const QString& text) const { return log.contains(text); }

    PtyPair pty;
    Msp430SimHost sim;
    bool simOpen = false;
    TestPort port;
    ScriptedPrompts prompts;
    std::unique_ptr<TBslSession> session;
    QStringList log;
    QStringList image;
};

QList<int> blockSizes(const TBslSession& s)
{
    QList<int> sizes;
    for (const auto& b : s.sentBlocks())
        sizes << b.second;
    return sizes;
}

} // namespace

TEST(BslFrame, BuildFrameLayoutAndChecksums)
{
    // mass erase: even bytes 80 04 00 06 -> ~82 = 7D; odd 18 04 00 A5 -> ~B9 = 46
    EXPECT_EQ(TBslSession::BuildFrame(0x80, 0x18, 0x0000, 0xA506, {}),
              QByteArray::fromHex("80180404000006A57D46"));
    // a write block carries its bytes and counts them in L1/L2 and LL
    EXPECT_EQ(TBslSession::BuildFrame(0x88, 0x12, 0x2100, 2, QByteArray::fromHex("AABB")),
              QByteArray::fromHex("88120606002102" "00AABB" "D971"));
}

TEST(BslSession, FlasherRunWritesTheImageAndStartsIt)
{
    Bench b;
    ASSERT_TRUE(b.ready());
    const auto old = hexfix::makeImage(0x2100, 0x200, 16, 0x2200);
    b.flashImage(old);
    const auto img = hexfix::makeImage(0x2100, 0x400, 16, 0x2468);
    ASSERT_EQ(b.run(img.lines), TBslSession::RunOutcome::Finished);
    EXPECT_EQ(b.session->resultCode(), 0) << b.log.join('\n').toStdString();
    EXPECT_TRUE(b.flashHolds(img));
    EXPECT_EQ(b.sim.device().startedAt(), 0x2468);
    EXPECT_EQ(b.session->version(), 213);
    EXPECT_EQ(b.session->passwordText().size(), 64);
    // 16-byte records make 240-byte blocks in the flasher
    EXPECT_EQ(blockSizes(*b.session).mid(0, 4), (QList<int>{240, 240, 240, 240}));
    for (const char* line : {"msp: request firmware version", "msp: request password", "msp: request custcode",
                             "msp: invoke bootloader", "bsl: send password", "bsl: erase main",
                             "bsl: start download", "bsl: request reset vector", "bsl: reset"})
        EXPECT_TRUE(b.logHas(QString::fromLatin1(line))) << line;
    EXPECT_TRUE(std::any_of(b.log.begin(), b.log.end(),
                            [](const QString& l) { return l.startsWith("bsl: download finished in 00:"); }));
    EXPECT_FALSE(b.session->loaderMode()); // back to text after load PC
}

TEST(BslSession, ConfigurationProfileUsesSmallBlocksAndTheVectorFromData)
{
    Bench b({}, TBslProfile::configurationProgram());
    ASSERT_TRUE(b.ready());
    const auto img = hexfix::makeImage(0x2100, 0x300, 16, 0x2222);
    b.flashImage(img);
    b.run(img.lines, true, 38400);
    EXPECT_EQ(b.session->resultCode(), 0) << b.log.join('\n').toStdString();
    EXPECT_TRUE(b.flashHolds(img));
    EXPECT_EQ(blockSizes(*b.session).value(0), 96);
    EXPECT_FALSE(b.logHas("bsl: request reset vector"));
    EXPECT_EQ(b.sim.device().startedAt(), 0x2222);
    EXPECT_EQ(b.port.baudRate(), 9600); // the lent port is given back as it was
}

TEST(BslSession, ConfigurationProfileKeepsTheRateOnANetworkLink)
{
    Bench b({}, TBslProfile::configurationProgram());
    ASSERT_TRUE(b.ready());
    b.port.network = true;
    const auto img = hexfix::makeImage(0x2100, 0x100, 16, 0x2222);
    b.flashImage(img);
    b.run(img.lines, true, 38400);
    EXPECT_EQ(b.session->resultCode(), 0) << b.log.join('\n').toStdString();
    EXPECT_TRUE(b.flashHolds(img));
    EXPECT_FALSE(b.logHas("bsl: change baudrate"));
    EXPECT_EQ(b.port.baudRate(), 9600);
}

TEST(BslSession, GapInAddressesSendsThePendingBlockEarly)
{
    Bench b;
    ASSERT_TRUE(b.ready());
    hexfix::Image img;
    img.add(0x2100, hexfix::pattern(0x2100, 16));
    img.add(0x2110, hexfix::pattern(0x2110, 16));
    img.add(0x3000, hexfix::pattern(0x3000, 16));
    img.add(0xFFFE, QByteArray::fromHex("0021"));
    img.lines << ":00000001FF";
    b.run(img.lines);
    EXPECT_EQ(b.session->resultCode(), 0);
    ASSERT_EQ(b.session->sentBlocks().size(), 3);
    EXPECT_EQ(b.session->sentBlocks()[0], qMakePair(uint16_t(0x2100), 32));
    EXPECT_EQ(b.session->sentBlocks()[1], qMakePair(uint16_t(0x3000), 16));
}

TEST(BslSession, ReaderKeepsItsCodesWhenCodesAreNotDownloaded)
{
    struct Case { const char* name; int codeStart; int codeBytes; };
    // The code record may start a block of its own or join the one before it.
    for (const Case c : {Case{"after a gap", 0x2100, 0x100}, Case{"joining its neighbour", 0xFF00, 0xA0}}) {
        Bench b;
        ASSERT_TRUE(b.ready()) << c.name;
        b.flashImage(hexfix::makeImage(0x2100, 0x100, 16));
        b.sim.device().setMemory(0xFFA0, QByteArray::fromHex("0102030405060708090A0B0C"));
        const auto img = hexfix::makeImage(c.codeStart, c.codeBytes, 16);
        b.run(img.lines, false);
        EXPECT_EQ(b.session->resultCode(), 0) << c.name;
        EXPECT_EQ(b.session->readerCodeText(), "0102030405060708090A0B0C") << c.name;
        const auto& mem = b.sim.device().memory();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(mem.data()) + 0xFFA0, 16),
                  QByteArray::fromHex("0102030405060708090A0B0CFFFFFFFF")) << c.name;
        for (const auto& [a, v] : img.bytes) {
            if (a < 0xFFA0 || a >= 0xFFB0) {
                ASSERT_EQ(mem[size_t(a)], v) << c.name << " at " << std::hex << a;
            }
        }
    }
}

struct FaultCase
{
    const char* name;
    Msp430Options opt;
    int code;
    bool started;
    const char* logLine;
};

TEST(BslSession, LoaderFaultsEndWithTheirCodes)
{
    auto opt = [](auto f) { Msp430Options o; f(o); return o; };
    const QList<FaultCase> cases = {
        {"never syncs", opt([](auto& o) { o.noSync = true; }), 1, false, "bsl: send password"},
        {"password refused", opt([](auto& o) { o.nakPassword = true; }), 7, false, "bsl: send password"},
        {"erase not acknowledged", opt([](auto& o) { o.noEraseAck = true; }), 0, true, "bsl: send default password"},
        {"baud change refused", opt([](auto& o) { o.refuseBaud = true; }), 8, true, "bsl: change baudrate"},
        {"block refused", opt([](auto& o) { o.failBlockAddress = 0x21F0; }), 10, false, "bsl: start download"},
        {"second model takes tRELX", opt([](auto& o) { o.token = "tRELX"; }), 0, true, "> 01FAtRELX"},
        {"application takes neither token", opt([](auto& o) { o.token = "tRELZ"; }), 6, false, "> 01FAtRELX"},
    };
    for (const auto& c : cases) {
        Bench b(c.opt);
        ASSERT_TRUE(b.ready()) << c.name;
        const auto img = hexfix::makeImage(0x2100, 0x200, 16, 0x2300);
        b.flashImage(img);
        b.run(img.lines, true, 38400);
        EXPECT_EQ(b.session->resultCode(), c.code) << c.name;
        EXPECT_EQ(b.sim.device().startedAt() == 0x2300, c.started) << c.name;
        EXPECT_TRUE(b.logHas(QString::fromLatin1(c.logLine))) << c.name;
    }
}

TEST(BslSession, SilentApplicationAsksAndNeverReportsSuccess)
{
    Msp430Options o;
    o.appSilent = true;
    Bench b(o);
    ASSERT_TRUE(b.ready());
    QStringList lines = hexfix::makeImage(0x2100, 0x40, 16).lines;
    b.image = lines;
    TBslSession::RunOptions ro;
    ro.image = &b.image;
    b.prompts.answers.enqueue(UserPrompts::Answer::No);
    EXPECT_EQ(b.session->Run(ro), TBslSession::RunOutcome::Declined);
    EXPECT_EQ(b.prompts.texts(), QStringList{"Communication failure with user application.\r\rContinue download ?"});
    EXPECT_FALSE(b.logHas("msp: invoke bootloader"));

    b.prompts.answers.enqueue(UserPrompts::Answer::Yes);
    EXPECT_EQ(b.session->Run(ro), TBslSession::RunOutcome::Finished);
    EXPECT_EQ(b.session->resultCode(), 1);
}

TEST(BslSession, OverwriteQuestionNoSendsNothingMore)
{
    Bench b;
    ASSERT_TRUE(b.ready());
    b.image = hexfix::makeImage(0x2100, 0x40, 16).lines;
    TBslSession::RunOptions ro;
    ro.image = &b.image;
    b.prompts.answers.enqueue(UserPrompts::Answer::No);
    EXPECT_EQ(b.session->Run(ro), TBslSession::RunOutcome::Declined);
    EXPECT_EQ(b.prompts.texts(), QStringList{"Overwrite current firmware version v213 ?"});
    EXPECT_FALSE(b.sim.device().inLoader());
}

TEST(BslSession, OversizedBlocksFailTheDownload)
{
    struct Case { const char* name; int recordLength; };
    for (const Case c : {Case{"32-byte records make 256-byte blocks", 32}, Case{"255-byte records", 255}}) {
        Bench b;
        ASSERT_TRUE(b.ready());
        const auto img = hexfix::makeImage(0x2100, 0x600, c.recordLength);
        b.flashImage(img);
        b.run(img.lines);
        EXPECT_EQ(b.session->resultCode(), 10) << c.name;
        EXPECT_EQ(b.sim.device().startedAt(), -1) << c.name;
    }
}

TEST(BslSession, CancelAsksAndSecondCancelClosesThePort)
{
    {
        Bench b;
        ASSERT_TRUE(b.ready());
        const auto img = hexfix::makeImage(0x2100, 0x400, 16);
        b.flashImage(img);
        QObject::connect(b.session.get(), &TBslSession::progressValue, [&](int v) {
            if (v == 5)
                b.session->requestCancel();
        });
        b.prompts.answers.enqueue(UserPrompts::Answer::Yes);
        b.run(img.lines);
        EXPECT_EQ(b.session->resultCode(), 10);
        EXPECT_TRUE(b.prompts.texts().contains("Are you sure to abort the download?"));
    }
    {
        Bench b;
        ASSERT_TRUE(b.ready());
        const auto img = hexfix::makeImage(0x2100, 0x400, 16);
        b.flashImage(img);
        QObject::connect(b.session.get(), &TBslSession::logLine, [&](const QString& l) {
            if (l.endsWith("bsl: erase main")) {
                b.session->requestCancel();
                b.session->requestCancel();
            }
        });
        b.run(img.lines);
        EXPECT_FALSE(b.port.isOpen());
        EXPECT_TRUE(b.session->resultCode() == 10 || b.session->resultCode() == 1);
        EXPECT_EQ(b.sim.device().startedAt(), -1);
    }
}

TEST(BslSession, RunOnAClosedPortSendsNothing)
{
    Bench b;
    ASSERT_TRUE(b.pty.ok());
    QStringList lines = hexfix::makeImage(0x2100, 0x40, 16).lines;
    TBslSession::RunOptions ro;
    ro.image = &lines;
    ro.automatic = true;
    b.session->Run(ro);
    EXPECT_EQ(b.session->resultCode(), 1);
    EXPECT_FALSE(b.logHas("msp: request firmware version"));
}

TEST(BslSession, ParityRefusedByPtyIsLoggedAndLoaderRunsOn)
{
    Bench b;
    ASSERT_TRUE(b.ready());
    ASSERT_TRUE(b.session->InvokeBootloader());
    b.log.clear();
    b.session->EnterLoaderMode();
    EXPECT_TRUE(b.session->loaderMode());
    // Linux ptys drop PARENB, so QSerialPort reports the setting as unsupported.
    EXPECT_EQ(b.port.parity(), BytePort::Parity::None);
    ASSERT_EQ(b.log.size(), 1);
    EXPECT_TRUE(b.log.first().contains("cannot apply even parity")) << b.log.first().toStdString();
    // The loader still answers on the same port.
    EXPECT_TRUE(b.session->BslSync());
}

TEST(BslSession, PasswordRepliesOfOtherLengthsGiveTheDefaultPassword)
{
    Bench b;
    ASSERT_TRUE(b.ready());
    // A password read of 0x1F bytes comes back 66 characters long.
    EXPECT_TRUE(b.session->SendTextRequest("01FBFFE01F", 1000));
    EXPECT_TRUE(b.session->passwordText().isEmpty());
    EXPECT_TRUE(b.session->RequestPassword());
    EXPECT_EQ(b.session->passwordText().size(), 64);
    // Erased code block: no reader code text
    b.sim.device().setMemory(0xFFA0, QByteArray(12, '\xff'));
    b.session->setReaderCodeText("0102030405060708090A0B0C");
    EXPECT_TRUE(b.session->RequestCustcode());
    EXPECT_EQ(b.session->readerCodeText(), "0102030405060708090A0B0C");
}

TEST(BslSession, WaitStartedInsideAWaitLeavesTheOuterTimeIntact)
{
    // A debug step clicked while the run waits nests a wait in the outer one;
    // the outer wait must still end on its own time.
    Bench b;
    ASSERT_TRUE(b.ready());
    bool innerRan = false;
    QTimer::singleShot(20, [&] {
        b.session->WaitData(30);
        innerRan = true;
    });
    // Safety net so a broken wait fails the test instead of hanging it.
    QTimer::singleShot(5000, [&] {
        b.session->requestCancel();
        b.session->requestCancel();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(b.session->WaitAck(300)); // the application half never acknowledges
    EXPECT_TRUE(innerRan);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_GE(clock.elapsed(), 250); // not cut short by the inner wait (coarse timers may fire a little early)
}

TEST(SimulatedLoader, RepeatedSyncBeforeAFrameIsNotTakenForItsHeader)
{
    // A loaded machine can deliver the first SYNC's ACK after the host has
    // sent a second SYNC; the frame that follows must still be understood.
    Msp430Device dev(Msp430Options{});
    QByteArray out;
    QObject::connect(&dev, &Msp430Device::output, [&](const QByteArray& b) { out += b; });
    dev.feed("01FAtRELL\r");
    ASSERT_TRUE(dev.inLoader());
    const QByteArray password(32, '\xff'); // erased vector table
    for (uint8_t header : {0x80, 0x88}) {
        out.clear();
        dev.feed(QByteArray::fromHex("8080") + TBslSession::BuildFrame(header, 0x10, 0, 0x20, password));
        EXPECT_EQ(out, QByteArray::fromHex("9090")) << int(header);
    }
}

TEST(SimulatedReader, ApplicationAnswersBothVersionRequests)
{
    // The flasher's "0101" gets the version digits read as decimal (4101), the
    // configuration program's "010101" the reader's version reply (0101,
    // digits as two bytes, then the type). A version word in flash wins.
    struct Row { const char* name; int optionVersion; QByteArray versionWord; int type; const char* request; const char* reply; };
    const Row rows[] = {
        {"flasher, erased word", 213, {}, 1, "0101", "41010213"},
        {"program, erased word", 213, {}, 1, "010101", "0101021301"},
        {"program, second model", 254, {}, 2, "010101", "0101025402"},
        {"flasher, word in flash", 213, QByteArray::fromHex("0003"), 1, "0101", "41010300"},
        {"program, word in flash", 213, QByteArray::fromHex("0003"), 2, "010101", "0101030002"},
    };
    for (const Row& r : rows) {
        Msp430Options o;
        o.version = r.optionVersion;
        o.type = r.type;
        Msp430Device dev(o);
        if (!r.versionWord.isEmpty())
            dev.setMemory(Msp430Device::kVersionWordAddress, r.versionWord);
        EXPECT_EQ(dev.appCommand(QString::fromLatin1(r.request)), (QStringList{QString::fromLatin1(r.reply), "DONE"}))
            << r.name;
    }
    // A memory read and a refused token.
    Msp430Device dev(Msp430Options{});
    dev.setMemory(0xFFA0, QByteArray::fromHex("0102"));
    EXPECT_EQ(dev.appCommand("01FBFFA002"), (QStringList{"41FB0102", "DONE"}));
    EXPECT_EQ(dev.appCommand("01FAtRELX"), (QStringList{"51FA", "DONE"}));
    EXPECT_TRUE(dev.appCommand("01FAtRELL").isEmpty()); // into the loader without a word
    EXPECT_TRUE(dev.inLoader());
}

TEST(BslSession, ConfigurationProfileTakesTheVersionFromItsSource)
{
    struct Row { const char* name; int version; bool asked; };
    for (const Row r : {Row{"identity knows the version", 0x254, false}, Row{"identity unknown", 0, true}}) {
        Bench b({}, TBslProfile::configurationProgram());
        ASSERT_TRUE(b.ready());
        b.session->setVersionSource([&] { return r.version; });
        b.prompts.answers.enqueue(UserPrompts::Answer::No);
        b.image = hexfix::makeImage(0x2100, 0x40, 16).lines;
        TBslSession::RunOptions ro;
        ro.image = &b.image;
        const auto outcome = b.session->Run(ro);
        EXPECT_EQ(b.session->version(), r.version) << r.name;
        EXPECT_EQ(outcome == TBslSession::RunOutcome::Declined, r.asked) << r.name;
        EXPECT_EQ(b.logHas("msp: request password"), !r.asked) << r.name;
    }
}

TEST(BslSession, VerifyReadsTheBlocksBackAndNamesTheFirstDifference)
{
    struct Row { const char* name; int stuck; int code; bool started; };
    const Row rows[] = {
        {"flash holds what was written", -1, 0, true},
        {"a worn cell", 0x2123, 12, false},
    };
    for (const Row& r : rows) {
        Msp430Options o;
        o.stuckAddress = r.stuck;
        Bench b(o, TBslProfile::configurationProgram());
        ASSERT_TRUE(b.ready()) << r.name;
        const auto img = hexfix::makeImage(0x2100, 0x100, 16, 0x2100);
        b.flashImage(img);
        b.image = img.lines;
        TBslSession::RunOptions ro;
        ro.image = &b.image;
        ro.automatic = true;
        ro.verify = true;
        b.session->Run(ro);
        EXPECT_EQ(b.session->resultCode(), r.code) << r.name << b.log.join('\n').toStdString();
        EXPECT_TRUE(b.logHas("bsl: verify")) << r.name;
        EXPECT_EQ(b.sim.device().startedAt() == 0x2100, r.started) << r.name;
        if (r.stuck >= 0) {
            const QString written = QStringLiteral("%1").arg(img.bytes.at(r.stuck), 2, 16, QLatin1Char('0')).toUpper();
            EXPECT_EQ(b.session->resultText(),
                      "Error: verify failed at address 0x2123 (written " + written + ", read 00)");
        }
    }
}
