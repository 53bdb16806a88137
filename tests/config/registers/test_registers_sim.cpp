// The register and region operations against reader-sim: the reader
// session on a real link (loopback TCP or a socat pty pair), and the
// "registers" command of tessaro-cli.
#include "LinkTestSupport.h"
#include "SessionFixture.h"

#include "IniFile.h"

#include <QProcess>

namespace {

using linktest::PtyPair;
using linktest::Sim;

// Picks a fixed answer in place of the dialog and records that it was asked.
class PresetChooser : public RegionChooser
{
public:
    int answer = -1; // -1: Cancel
    QList<int> openedWith;
    bool SelectRegion(int& regionIndex) override
    {
        openedWith << regionIndex;
        if (answer < 0)
            return false;
        regionIndex = answer;
        return true;
    }
};

class RegistersOnSim : public testsupport::SessionFixture
{
protected:
    PresetChooser chooser;
    QStringList sent;

    void SetUp() override
    {
        regions.setChooser(&chooser);
        QObject::connect(&comm, &TFormComm::ConsoleLine, [this](const QString& line, quint32 rgb) {
            if (rgb == kColorOlive)
                sent << line.section(QLatin1Char('\t'), 1);
        });
    }
    // reader-sim on loopback; the reader type and region are learnt like the start-up does.
    void start(const QStringList& extra)
    {
        ASSERT_TRUE(connectSim(extra));
        ASSERT_TRUE(comm.SendCommand(QStringLiteral("010489"), 1000, false));
    }
};

TEST_F(RegistersOnSim, ReadWriteAndTheReaderKeepsIt)
{
    start({"--type", "2"});
    ASSERT_TRUE(io.btnReadRegsClick());
    EXPECT_EQ(sent.mid(sent.size() - 2), QStringList({"010F", "0104"}));
    EXPECT_EQ(table.value(0x81), 8657);
    EXPECT_EQ(table.text(0x15), "00000A");
    EXPECT_EQ(regions.region(0).ChannelCount, 4);

    table.editText(0x16, "123456");
    table.editText(0x8B, "3"); // one digit short: not written
    EXPECT_EQ(io.btnWriteRegsClick(), 1);
    EXPECT_TRUE(sent.contains("010316563412"));
    // The re-read brings back what the reader holds.
    ASSERT_TRUE(comm.SendCommand(QStringLiteral("010416"), 1000, false));
    EXPECT_EQ(comm.LastReplyText(), "010416563412");
    EXPECT_EQ(table.value(0x16), 0x123456);
    EXPECT_EQ(table.text(0x8B), "32");
    EXPECT_FALSE(table.isInvalid(0x8B));
}

TEST_F(RegistersOnSim, LongRangeModelKeepsItsChipRegisters)
{
    start({"--type", "3"});
    ASSERT_EQ(identity.ReaderType, 3);
    ASSERT_TRUE(io.ReadAllRegisters());
    table.editText(0x01, "FF");
    table.editText(0x80, "00");
    EXPECT_EQ(io.WriteChangedRegisters(true), 1);
    for (const QString& s : sent)
        EXPECT_FALSE(s.startsWith("010301")) << s.toStdString();
    EXPECT_TRUE(sent.contains("01038000"));
}

TEST_F(RegistersOnSim, NoneOnAnEtsiReaderWrites241)
{
    start({"--region", "00"});
    ASSERT_EQ(regions.CurrentRegion(), 0);
    regions.setEditRegionIndex(1); // "NONE"
    EXPECT_TRUE(regions.btnSetFrequencyClick());
    EXPECT_TRUE(sent.contains("010389F1"));
    EXPECT_EQ(regions.CurrentRegion(), 241);
    EXPECT_TRUE(regions.regionWarningVisible());
    ASSERT_TRUE(comm.SendCommand(QStringLiteral("010489"), 1000, false));
    EXPECT_EQ(comm.LastReplyText(), "010489F1");
}

TEST_F(RegistersOnSim, RegionSetUpWritesTheChosenRegion)
{
    start({"--region", "F1"});
    ASSERT_EQ(regions.CurrentRegion(), 241);
    chooser.answer = 15; // "Russia 1F"
    regions.SetupRegionClick();
    EXPECT_EQ(chooser.openedWith, QList<int>({241}));
    EXPECT_TRUE(sent.contains("0103890F"));
    EXPECT_EQ(regions.CurrentRegion(), 15);
    EXPECT_FALSE(regions.regionWarningVisible());
    EXPECT_EQ(regions.frequencyChannelItems(), QStringList({QLocale().toString(866.9, 'f', 1) + " MHz"}));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().text, "Frequency region set to Russia 1F");

    // Configured now: a click on the panel does not open the dialog again.
    regions.SetupRegionClick();
    EXPECT_EQ(chooser.openedWith.size(), 1);
}

TEST(RegistersOnSimStartup, StartupRunsTheRegionSetUpForAnUnconfiguredReader)
{
    struct Row { const char* region; bool asked; };
    const Row rows[] = {{"F0", true}, {"07", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.region);
        Sim reader;
        ASSERT_TRUE(reader.start({"--tcp-server", "0", "--region", r.region}));
        ScriptedPrompts prompts;
        ReaderSession session(prompts);
        PresetChooser chooser;
        session.Registers().regions().setChooser(&chooser);
        ASSERT_TRUE(linktest::connectTo(session.Comm(), reader.address(), kProtocolStandard, 0, false, true));
        // The sequence ends with the question about reading the configuration.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (const auto& box : prompts.shown)
                if (box.text.startsWith("Read configuration settings"))
                    return true;
            return false;
        }, 8000));
        EXPECT_EQ(!chooser.openedWith.isEmpty(), r.asked);
        session.Comm().Disconnect(true);
        session.Registers().regions().setChooser(nullptr);
    }
}

TEST(RegistersOnSimSerial, BaudRegisterSwitchesBothEndsBeforeTheNextWrite)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    Sim sim;
    ASSERT_TRUE(sim.start({"--serial", pty.b, "--baud", "9600", "--verbose"}));
    ScriptedPrompts prompts;
    ReaderSession session(prompts);
    TFormComm& comm = session.Comm();
    RegisterIO& io = session.Registers().io();
    RegisterTable& table = session.Registers().table();
    session.Startup().setEnabled(false);
    ASSERT_TRUE(linktest::connectTo(comm, pty.a, kProtocolStandard, 0, true, false, 9600));
    ASSERT_TRUE(io.ReadAllRegisters());
    ASSERT_EQ(table.value(0x8C), 2); // 9600

    table.editText(0x8C, "06");
    table.editText(0x8D, "05");
    EXPECT_EQ(io.WriteChangedRegisters(false), 2);
    EXPECT_EQ(comm.BaudRate(), 115200);
    // The reader switched after its reply and before the next command.
    QString log;
    testsupport::waitUntil([&] {
        log += QString::fromLocal8Bit(sim.proc.readAllStandardError());
        return log.contains("< 01038D05");
    }, 3000);
    const auto switched = log.indexOf("baud rate now 115200");
    ASSERT_GE(switched, 0) << log.toStdString();
    EXPECT_GT(log.indexOf("< 01038D05"), switched) << log.toStdString();
    EXPECT_EQ(table.value(0x8D), 5);
}

TEST(RegistersCli, PrintsAndWritesThroughTheReader)
{
    Sim sim;
    ASSERT_TRUE(sim.start({"--tcp-server", "0"}));
    const QString port = sim.address();
    const QList<linktest::CliRow> rows = {
        {{"--port", port, "registers"}, 0, "81\tmain frequency\t21D1\n", ""},
        {{"--port", port, "registers", "--write", "16=123456"}, 0, "16\tpll main divider\t123456\n", ""},
        {{"--port", port, "registers", "--write", "15=0A"}, 2, "", "Error: register 15 needs 6 hexadecimal digits"},
    };
    linktest::expectCliRuns(rows);
}

// An OSDP reader hands out a list one line a poll: the terminal polls from the
// connection on, as the window does, and waits for the list's end.
TEST(RegistersCli, OsdpListsComeOneLineAPoll)
{
    Sim sim;
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--osdp", "--address", "5", "--region", "0F"}));
    const QString port = sim.address();
    const QList<linktest::CliRow> rows = {
        {{"--port", port, "--osdp", "--address", "5", "--baud", "115200", "registers"}, 0, "8D\tvehicle hold time\t0A", ""},
        {{"--port", port, "--osdp", "--address", "5", "--baud", "115200", "send", "0104"}, 0, "\t01048D", ""},
        {{"--port", port, "--osdp", "--address", "5", "--baud", "115200", "send", "010F"}, 0, "\t010F0F01", ""},
    };
    linktest::expectCliRuns(rows);
}

} // namespace
