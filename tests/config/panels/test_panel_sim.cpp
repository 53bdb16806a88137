// Whole-reader operations against reader-sim on loopback TCP: what the
// simulated reader holds after write-all, read-all back, start-up step 8 and
// the factory reset.
#include "LinkTestSupport.h"
#include "SessionFixture.h"

#include <gtest/gtest.h>

namespace {

class PanelSim : public testsupport::SessionFixture
{
protected:
    QStringList replyLines;

    void SetUp() override
    {
        comm.SetReplyDispatcher([this](const QString& line) {
            replyLines << line;
            dispatcher.DispatchReply(line);
        });
        panels.ResetControls();
    }

    void startSim(int type, const QString& firmware, const QStringList& more = {})
    {
        ASSERT_TRUE(sim.start(QStringList{"--tcp-server", "0", "--type", QString::number(type), "--firmware", firmware}
                              + more));
    }

    void connectReader(int type, const QString& firmware)
    {
        startSim(type, firmware);
        ASSERT_TRUE(connectPort(sim.address()));
        ASSERT_TRUE(comm.SendCommand("010101", 1000, false));
        ASSERT_EQ(identity.ReaderType, type);
    }

    // The payload the reader reports for a Get, as hex text.
    QString held(const QString& get)
    {
        const int from = replyLines.size();
        EXPECT_TRUE(comm.SendCommand(get, 1000, false)) << get.toStdString();
        for (const QString& line : replyLines.mid(from))
            if (line.startsWith(get.left(4)))
                return line.mid(4);
        return QString();
    }

    // Names of the saved controls whose values differ from `before`.
    QStringList changedSince(const QMap<QString, QVariant>& before) const
    {
        QStringList changed;
        for (const ControlDef& c : PanelControls())
            if (c.saved && values.value(c.name) != before.value(c.name))
                changed << c.name + "=" + values.value(c.name).toString() + " (was "
                               + before.value(c.name).toString() + ")";
        return changed;
    }

};

TEST_F(PanelSim, WriteAllThenReadAllOnTheLongRangeModel)
{
    connectReader(3, "330");
    ASSERT_TRUE(io.RefreshRegisters(true));
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkSelectEnable", true);
    values.setIndex("SelectBank", 1);
    values.setText("SelectPointer", "32");
    values.setText("SelectMask", "3034");
    values.setChecked("chkDiversifyKey", true);
    values.setChecked("chkTorveQZ_Enabled", true);
    values.setChecked("chkDIP1", true);
    values.setChecked("chkDIP3", true);
    values.setText("HoldTime", "2.5");
    values.setIndex("EditOutputMsgSource", Items::MsgEpc);
    values.setText("EditOutputMsgLen", "8");
    values.setIndex("EditAntCtrl", Items::AntBoth);
    values.setText("EditAntCfgPowerLevel0", FormatDecimal(27.5, 1));
    values.setPosition("SliderTxLevelVX", 28); // the slider shows the rounded power
    values.setText("EditAntCfgDwellTime0", "150");
    values.setText("EditAntCfgPowerLevel1", FormatDecimal(21, 1));
    values.setText("EditAntCfgDwellTime1", "300");
    values.setText("EditAntCfgInvCycles1", "4");
    values.setPosition("SliderSqLevel", 55);
    values.setText("EditSqLevel", "55");
    codes.add(kKindCF, CfCodeWord(3), 3);
    table.ControlsToRegister(-1); // as a restore brings the registers in
    const auto written = savedPanelValues();

    ASSERT_TRUE(panels.WriteAllSettings()) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(held("0313"), "85");
    EXPECT_EQ(held("0202"), "00");
    EXPECT_EQ(held("031400"), "00011300960001");
    EXPECT_EQ(held("031401"), "0100D2012C0004");
    EXPECT_EQ(held("01048B"), "8B19");
    EXPECT_EQ(held("01048A"), "8A37");
    EXPECT_EQ(held("020C"), QStringLiteral("0104%1").arg(CfCodeWord(3), 4, 16, QLatin1Char('0')).toUpper());

    panels.ResetControls();
    table.reset();
    ASSERT_TRUE(panels.ReadAllSettings()) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(changedSince(written), QStringList());
    ASSERT_EQ(codes.count(), 1);
    EXPECT_EQ(codes.entry(0).word, CfCodeWord(3));
}

TEST_F(PanelSim, ReadAllAfterConnectingWhenTheUserSaysYes)
{
    startSim(3, "330", {"--corvane"});
    prompts.answers.enqueue(UserPrompts::Answer::Yes); // "Read configuration settings from reader now?"
    ASSERT_TRUE(comm.ConnectTo(sim.address(), 9600, kProtocolStandard, 0, false));
    values.setText("EditAntCfgDwellTime1", "1"); // the reader holds 200 ms
    ASSERT_TRUE(testsupport::waitUntil([&] { return values.text("EditAntCfgDwellTime1") == "200"; }, 8000))
        << prompts.texts().join(" | ").toStdString();
    EXPECT_TRUE(prompts.texts().contains("Read configuration settings from reader now?"));
    EXPECT_EQ(identity.ReaderType, 3);
    EXPECT_TRUE(values.checked("chkDIP8"));
    EXPECT_TRUE(state.corvaneMode);
}

TEST_F(PanelSim, FactoryResetOfTheReader)
{
    connectReader(3, "330");
    ASSERT_TRUE(comm.SendCommand("03130101", 1000, false));
    ASSERT_TRUE(comm.SendCommand("01038B63", 1000, false));
    const QString hold = held("01048B");
    ASSERT_EQ(hold, "8B63");

    prompts.answers.enqueue(UserPrompts::Answer::No);
    panels.mnuResetRegsClick();
    EXPECT_EQ(held("01048B"), hold); // declined: nothing sent

    prompts.answers.enqueue(UserPrompts::Answer::Yes);
    panels.mnuResetRegsClick();
    // The reset is not awaited: let its DONE pass before the next command.
    EXPECT_EQ(values.text("HoldTime"), "1"); // the controls show the factory picture
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(held("0313"), "80");
    EXPECT_NE(held("01048B"), hold);
}

TEST_F(PanelSim, SetupBaudrateSwitchesReaderAndPort)
{
    linktest::PtyPair pty;
    ASSERT_TRUE(pty.start());
    ASSERT_TRUE(sim.start({"--serial", pty.b, "--baud", "9600", "--type", "1"}));
    ASSERT_TRUE(linktest::connectTo(comm, pty.a, kProtocolStandard, 0, true, false, 9600));
    ASSERT_TRUE(io.RefreshRegisters(true));
    ASSERT_EQ(table.value(0x8C), 2);

    // Cancelled: nothing is written.
    prompts.listAnswers.enqueue(-1);
    EXPECT_FALSE(panels.mnuChangeBaudrateClick());
    EXPECT_EQ(comm.BaudRate(), 9600);

    prompts.listAnswers.enqueue(5);
    EXPECT_TRUE(panels.mnuChangeBaudrateClick());
    EXPECT_EQ(prompts.texts().last(), "Baudrate set to 57600");
    EXPECT_EQ(comm.BaudRate(), 57600);
    // Both ends talk at the new rate once the reader has switched (it takes
    // up to the 500 ms the register writes also leave it).
    testsupport::waitUntil([] { return false; }, 600);
    EXPECT_EQ(held("01048C"), "8C05");
}

} // namespace
