// Get and Set buttons, read-all and write-all against the in-memory reader.
#include "PanelRegisters.h"
#include "SessionFixture.h"

#include <gtest/gtest.h>

namespace {

class PanelOperations : public testsupport::SessionFixture
{
protected:
    void SetUp() override
    {
        // What a reader reports before anything was set.
        reader.registers[0x80] = 0x70;
        reader.registers[0x86] = 0x44; // bits the program never interprets
        reader.stored["0102"] = QByteArray(11, '\0');
        reader.stored["010B"] = QByteArray(1, '\0');
        reader.stored["010D"] = QByteArray(1, '\0');
        reader.stored["0201"] = QByteArray::fromHex("0101000000000000");
        reader.stored["0202"] = QByteArray(1, '\1');
        reader.stored["0203"] = QByteArray::fromHex("00000004343030310000000000");
        reader.stored["0311"] = QByteArray(1, '\0');
        reader.stored["0312"] = QByteArray(1, '\1');
        reader.stored["0313"] = QByteArray(1, char(0x80));
        reader.stored["031400"] = QByteArray::fromHex("00011800C80001");
        reader.stored["031401"] = QByteArray::fromHex("01011800C80001");
        panels.ResetControls();
    }

    void connectReader(int type, int firmware = 0x999)
    {
        reader.readerType = type;
        reader.firmware = firmware;
        ASSERT_TRUE(SessionFixture::connectReader());
        ASSERT_EQ(identity.ReaderType, type);
    }

};

TEST_F(PanelOperations, ReadDataSetSendsPasswordsOnceAndGetRestores)
{
    connectReader(1);
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkReadEnable", true);
    values.setIndex("ReadBank", 3);
    values.setText("ReadWordAddr", "4");
    values.setText("ReadWordLen", "8");
    values.setChecked("chkAccessPwd", true);
    values.setChecked("chkAuthKey", true);
    values.setChecked("chkDiversifyKey", true);
    panels.btnEditPasswordClick("AccessPwd");
    values.setText("AccessPwd", "89ABCDEF");
    panels.btnEditPasswordClick("AuthKey");
    values.setText("AuthKey", QString(32, 'A'));

    ASSERT_TRUE(panels.btnSetReadDataClick());
    EXPECT_EQ(reader.accessPwd, QByteArray::fromHex("89ABCDEF"));
    EXPECT_EQ(reader.aesKey, QByteArray(16, char(0xAA)));
    EXPECT_FALSE(values.editing("AccessPwd"));
    EXPECT_TRUE(values.text("AuthKey").isEmpty());

    // A second Set keeps the reader's password: the flag goes, the digits do not.
    const int before = reader.received.size();
    ASSERT_TRUE(panels.btnSetReadDataClick());
    EXPECT_EQ(reader.sentSince(before), QStringList{"01029803040800000000000000"});
    const auto expected = savedPanelValues();
    panels.ResetControls();
    ASSERT_TRUE(panels.btnGetReadDataClick());
    EXPECT_EQ(savedPanelValues(), expected);
}

TEST_F(PanelOperations, NothingIsSentWhenACheckFails)
{
    connectReader(1, 0x266);
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkAuthKey", true);
    panels.btnEditPasswordClick("AuthKey");
    values.setText("AuthKey", QString(32, '1'));
    QString focused;
    QObject::connect(&panels, &PanelController::focusRequested, [&](const QString& c) { focused = c; });
    const int before = reader.received.size();
    EXPECT_FALSE(panels.btnSetReadDataClick());
    EXPECT_EQ(prompts.texts().last(), "Gen2 V2 AES requires firmware version v2.67");
    EXPECT_EQ(focused, "chkAuthKey");
    EXPECT_EQ(reader.received.size(), before);
    EXPECT_TRUE(values.editing("AuthKey")); // the typed key is kept for another try
}

TEST_F(PanelOperations, SecondCommandOfASetIsNotSentAfterTheFirstFails)
{
    connectReader(1);
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkAuthKey", true);
    panels.btnEditPasswordClick("AuthKey");
    values.setText("AuthKey", QString(32, '2'));
    reader.failing.insert("0102");
    prompts.answers.enqueue(UserPrompts::Answer::Abort);
    EXPECT_FALSE(panels.btnSetReadDataClick());
    EXPECT_EQ(reader.aesKey, QByteArray());
    EXPECT_FALSE(reader.received.last().startsWith("0155"));
}

TEST_F(PanelOperations, QzGetReadsCustomerCodesEvenWhenFlagsFail)
{
    connectReader(3, 0x330);
    reader.customerCodes = {{4, CfCodeWord(12)}};
    reader.failing.insert("0313");
    prompts.answers.enqueue(UserPrompts::Answer::Abort);
    EXPECT_FALSE(panels.btnGetTorveQZClick());
    EXPECT_EQ(reader.received.mid(reader.received.size() - 3), (QStringList{"0312", "0313", "010C01"}));
    ASSERT_EQ(codes.count(), 1);
    EXPECT_EQ(CustomerCodeText(codes.entry(0).kind, codes.entry(0).word), "CF012");
}

TEST_F(PanelOperations, RelaySetWritesOnlyChangedRegisters)
{
    connectReader(1);
    ASSERT_TRUE(io.RefreshRegisters(true));
    EXPECT_EQ(values.text("HoldTime"), FormatDecimal(0, 1));
    values.setText("HoldTime", "2.5");
    values.setChecked("chkAutoRelay", true);
    const int before = reader.received.size();
    ASSERT_TRUE(panels.btnSetRelayClick());
    EXPECT_EQ(reader.registers[0x8B], 25);
    EXPECT_EQ(reader.registers[0x86] & 0x4C, 0x44); // untouched bits kept
    EXPECT_TRUE(reader.registers[0x86] & 0x80);
    QStringList writes;
    for (const QString& t : reader.sentSince(before))
        if (t.startsWith("0103"))
            writes << t.left(6);
    EXPECT_TRUE(writes.contains("01038B"));
    EXPECT_TRUE(writes.contains("010386"));
    EXPECT_FALSE(writes.contains("010380")); // unchanged: hop, power, random off are as reported
}

TEST_F(PanelOperations, PowerToggle)
{
    EXPECT_FALSE(panels.btnPowerToggleClick()); // no reader: nothing changes
    EXPECT_FALSE(table.isModified(0x80));
    EXPECT_TRUE(values.checked("chkRunPower"));

    connectReader(1);
    ASSERT_TRUE(io.RefreshRegisters(true));
    ASSERT_EQ(table.value(0x80), 0x70);
    ASSERT_TRUE(panels.btnPowerToggleClick());
    EXPECT_EQ(reader.registers[0x80], 0x40);
    EXPECT_FALSE(values.checked("chkRunPower"));
    ASSERT_TRUE(panels.btnPowerToggleClick());
    EXPECT_EQ(reader.registers[0x80], 0x70);
}

TEST_F(PanelOperations, ExtraOutputOverOsdpSucceedsWithoutTraffic)
{
    comm.SetProtocol(kProtocolOsdp);
    values.setIndex("EditOutputExtraSelect", Items::ExtraWiegand);
    EXPECT_TRUE(panels.btnSetOutputExtraClick());
    EXPECT_TRUE(panels.btnGetOutputExtraClick());
    EXPECT_TRUE(reader.received.isEmpty());
}

TEST_F(PanelOperations, ResetToFactoryDefaults)
{
    values.setChecked("chkAutoRelay", false);
    codes.add(kKindGF, 5, 1);
    panels.mnuResetRegsClick(); // disconnected: controls only
    EXPECT_TRUE(values.checked("chkAutoRelay"));
    EXPECT_EQ(codes.count(), 0);
    EXPECT_TRUE(reader.received.isEmpty());

    connectReader(1);
    prompts.answers.enqueue(UserPrompts::Answer::No);
    values.setChecked("chkAutoRelay", false);
    panels.mnuResetRegsClick();
    EXPECT_FALSE(values.checked("chkAutoRelay"));
    prompts.answers.enqueue(UserPrompts::Answer::Yes);
    panels.mnuResetRegsClick();
    EXPECT_TRUE(values.checked("chkAutoRelay"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return reader.factoryResets == 1; }, 3000));
    EXPECT_EQ(prompts.texts().last(), "Reset reader settings to factory defaults?");
}

TEST_F(PanelOperations, CustomerCodeEditorSendsAChangedList)
{
    connectReader(1, 0x293);
    EXPECT_FALSE(panels.lblCustCodeClick());
    EXPECT_EQ(prompts.texts().last(), "Error: edit customer-codes is not supported by this firmware version");

    reader.firmware = 0x294; // the same reader after a firmware update
    ASSERT_TRUE(comm.SendCommand("010101", 1000, false));
    panels.setCustomerCodeEditor([this] {
        codes.add(kKindCF, CfCodeWord(7), identity.ReaderType);
        state.customerCodesChanged = true;
        return true;
    });
    ASSERT_TRUE(panels.lblCustCodeClick());
    EXPECT_FALSE(state.customerCodesChanged);
    ASSERT_EQ(reader.customerCodes.size(), 1);
    EXPECT_EQ(reader.customerCodes[0].second, CfCodeWord(7));
}

TEST_F(PanelOperations, BoldMarkingStandsAsideWhileControlsAreFilled)
{
    connectReader(1);
    QList<std::optional<bool>> whileFilling;
    QStringList names;
    auto c = QObject::connect(&values, &PanelValues::valueChanged, [&](const QString& name) {
        whileFilling << panels.modifiedStyleFor(name);
        names << name;
    });
    ASSERT_TRUE(io.RefreshRegisters(true));
    panels.ResetControls();
    QObject::disconnect(c);
    ASSERT_FALSE(whileFilling.isEmpty());
    for (const auto& marked : whileFilling)
        EXPECT_FALSE(marked.has_value()) << names.join(' ').toStdString();

    // The reader reported hold time 0; the factory picture shows 1 s.
    EXPECT_EQ(panels.modifiedStyleFor("HoldTime"), std::optional<bool>(true));
    values.setText("HoldTime", "0");
    EXPECT_EQ(panels.modifiedStyleFor("HoldTime"), std::optional<bool>(false));
}

struct RoundTrip
{
    int readerType;
    int firmware;
};

class WriteAllReadAll : public PanelOperations, public ::testing::WithParamInterface<RoundTrip>
{
};

TEST_P(WriteAllReadAll, ReaderHoldsWhatWasWritten)
{
    connectReader(GetParam().readerType, GetParam().firmware);
    ASSERT_TRUE(io.RefreshRegisters(true));
    // A configuration different from the reader's in every panel.
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkSelectEnable", true);
    values.setChecked("chkDiversifyKey", true); // reported as "not bit 2"
    values.setIndex("SelectBank", 1);
    values.setText("SelectPointer", "32");
    values.setText("SelectMask", "3034");
    values.setChecked("chkTorveQZ_Enabled", true);
    values.setChecked("chkTorveQZ_Decimal", true);
    values.setText("HoldTime", "2.5");
    values.setText("VehicleTime", "7.5");
    values.setText("Offtime", "250");
    values.setChecked("chkSerialRepeat", false);
    values.setIndex("EditLedCtrlMode", Items::LedRemote);
    values.setIndex("EditLedCtrl02", 3);
    values.setIndex("EditOutputExtraSelect", Items::ExtraWiegand);
    values.setChecked("chkWiegandAddParity", true);
    values.setIndex("EditOutputMsgSource", Items::MsgEpc);
    values.setText("EditOutputMsgLen", "12");
    values.setText("EditOutputMsgPrefix", "<STX>");
    values.setPosition("SliderSqLevel", 12);
    values.setText("EditSqLevel", "12");
    values.setIndex("Qvalue", Items::kQvalueAuto);
    values.setIndex("Qmax", 6);
    if (identity.ReaderType == 3) {
        values.setChecked("chkDIP2", true);
        values.setIndex("EditAntCtrl", Items::AntBoth);
        values.setText("EditAntCfgPowerLevel0", FormatDecimal(27, 1));
        values.setPosition("SliderTxLevelVX", 27);
        values.setText("EditAntCfgDwellTime0", "100");
        values.setText("EditAntCfgPowerLevel1", FormatDecimal(21.5, 1));
        values.setIndex("EditIFSelect", Items::IfTcp);
        codes.add(kKindCF, CfCodeWord(3), 3);
    } else {
        values.setPosition("SliderTxLevel", -13);
    }
    table.ControlsToRegister(-1); // as a restore brings the registers in
    const auto written = savedPanelValues();

    ASSERT_TRUE(panels.WriteAllSettings()) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(reader.registers[0x8B], 25);
    EXPECT_EQ(reader.registers[0x83], 0x80);
    EXPECT_EQ(reader.stored["0203"].left(4), QByteArray::fromHex("000C0001"));

    panels.ResetControls();
    table.reset();
    ASSERT_TRUE(panels.ReadAllSettings()) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(savedPanelValues(), written);
    if (identity.ReaderType == 3) {
        EXPECT_EQ(reader.stored["0313"], QByteArray::fromHex("8201"));
        EXPECT_EQ(codes.count(), 1) << reader.received.join(" ").toStdString();
    } else {
        EXPECT_EQ(reader.registers[0x15] & 0x1F, 2 << 3 | 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, WriteAllReadAll,
                         ::testing::Values(RoundTrip{1, 0x299}, RoundTrip{2, 0x999}, RoundTrip{3, 0x330}));

TEST_F(PanelOperations, ReadAllStopsAtAFailedStepUnlessIgnored)
{
    connectReader(1);
    reader.failing.insert("0201");
    prompts.answers.enqueue(UserPrompts::Answer::Abort);
    EXPECT_FALSE(panels.ReadAllSettings());
    EXPECT_EQ(reader.received.last(), "0201");

    const int before = reader.received.size();
    prompts.answers.enqueue(UserPrompts::Answer::Ignore);
    EXPECT_TRUE(panels.ReadAllSettings());
    const QStringList sent = reader.sentSince(before);
    EXPECT_EQ(sent.mid(0, 7), (QStringList{"0102", "010B", "010D", "010C01", "0201", "0202", "0203"}));
    EXPECT_EQ(sent.last(), "0104");
}

TEST_F(PanelOperations, WriteAllStopsAtTheFirstFailedCommand)
{
    connectReader(3, 0x330);
    reader.failing.insert("0202");
    prompts.answers.enqueue(UserPrompts::Answer::Abort);
    EXPECT_FALSE(panels.WriteAllSettings());
    EXPECT_TRUE(reader.received.last().startsWith("0202"));
    for (const QString& t : reader.received)
        EXPECT_FALSE(t.startsWith("0314") || t.startsWith("0203") || t.startsWith("0103")) << t.toStdString();
}

TEST_F(PanelOperations, AntennaConfigCheckFailureSendsNeitherAntenna)
{
    connectReader(3, 0x330);
    values.setText("EditAntCfgDwellTime1", "70000");
    const int before = reader.received.size();
    EXPECT_FALSE(panels.btnSetSquelchClick());
    EXPECT_EQ(prompts.texts().last(), "Error: invalid dwell time");
    EXPECT_EQ(reader.received.size(), before);
}

} // namespace
