// Register fields, bold marking and the visibility rules of the side-bar panels.
#include "PanelRegisters.h"
#include "PanelRules.h"
#include "RegisterTable.h"
#include "UCustCodes.h"

#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace {

// ---- register fields --------------------------------------------------------------

TEST(PanelRegisters, ComputedFromControls)
{
    struct Case
    {
        const char* name;
        int address;
        int current;
        std::function<void(PanelValues&)> setup;
        int expected;
    };
    const Case cases[] = {
        {"hold time 2.5 s", 0x8B, 0, [](PanelValues& v) { v.setText("HoldTime", "2.5"); }, 25},
        {"hold time with a decimal comma", 0x8B, 0, [](PanelValues& v) { v.setText("HoldTime", "2,5"); }, 25},
        {"unreadable hold time keeps the register", 0x8B, 17, [](PanelValues& v) { v.setText("HoldTime", "x"); }, 17},
        {"vehicle time 0.05 s rounds", 0x8D, 0, [](PanelValues& v) { v.setText("VehicleTime", "0.06"); }, 1},
        {"off time", 0x88, 0, [](PanelValues& v) { v.setText("Offtime", "1500"); }, 1500},
        {"attenuation 13 dB", 0x15, 0xE0, [](PanelValues& v) { v.setPosition("SliderTxLevel", -13); }, 0xE0 | 2 << 3 | 1},
        {"attenuation 19 dB", 0x15, 0, [](PanelValues& v) { v.setPosition("SliderTxLevel", -19); }, 2 << 3 | 7},
        {"attenuation 5 dB", 0x15, 0, [](PanelValues& v) { v.setPosition("SliderTxLevel", -5); }, 5},
        {"Q auto select", 0x83, 0, [](PanelValues& v) { v.setIndex("Qvalue", Items::kQvalueAuto); }, 0x80},
        {"Q nothing selected", 0x83, 0, [](PanelValues& v) { v.setIndex("Qvalue", -1); }, 2},
        {"Q max nothing selected", 0x85, 0, [](PanelValues& v) { v.setIndex("Qmax", -1); }, 4},
        {"link speed use registers, long, DR=8", 0x84, 0,
         [](PanelValues& v) {
             v.setIndex("Linkspeed", Items::kLinkspeedRegisters);
             v.setIndex("RxPreamble", 1);
             v.setIndex("DivRatio", 1);
         },
         0x8F | 0x20},
        {"0x86 keeps bits 2, 3, 6", 0x86, 0x4C | 0x11,
         [](PanelValues& v) {
             v.setChecked("chkSerialDump", false);
             v.setChecked("chkRepeatHoldtime", true);
             v.setChecked("chkAutoRelay", true);
         },
         0x4C | 0x80},
        {"repeat with hold time unchecked sets bit 4", 0x86, 0, [](PanelValues& v) { v.setChecked("chkRepeatHoldtime", false); }, 0x10},
        {"0x80 keeps bit 2 and clears bits 0 and 7", 0x80, 0x85,
         [](PanelValues& v) {
             v.setChecked("chkHop", true);
             v.setChecked("chkRunPower", true);
             v.setChecked("chkRandomOff", true);
             v.setChecked("chkTargetSL", true);
         },
         0x04 | 0x40 | 0x30 | 0x08 | 0x02},
        {"protocol control keeps bits 7-4", 0x01, 0xA5,
         [](PanelValues& v) {
             v.setIndex("Decoding", 3);
             v.setIndex("Tari", 2);
         },
         0xA0 | 0x0C | 0x02},
        {"tx options keep bits 3-2", 0x02, 0x0C,
         [](PanelValues& v) {
             v.setIndex("TxPw", 2);
             v.setIndex("TxOne", 1);
             v.setIndex("TxSession", 3);
         },
         0x80 | 0x10 | 0x0C | 0x03},
        {"unrelated register unchanged", 0x89, 7, {}, 7},
    };
    for (const Case& c : cases) {
        PanelValues v;
        if (c.setup)
            c.setup(v);
        EXPECT_EQ(PanelRegisterValue(c.address, c.current, v), c.expected) << c.name;
    }
}

TEST(PanelRegisters, FilledFromRegisters)
{
    PanelValues v;
    PanelRegisterToControls(0x84, 0x8F, v);
    EXPECT_EQ(v.index("Linkspeed"), Items::kLinkspeedRegisters);
    EXPECT_EQ(v.index("RxPreamble"), 1);
    EXPECT_EQ(v.index("DivRatio"), 0);
    PanelRegisterToControls(0x84, 0x45, v);
    EXPECT_EQ(v.index("Linkspeed"), 5); // 80 kHz
    EXPECT_EQ(v.index("RxPreamble"), 0);
    EXPECT_EQ(v.index("DivRatio"), 2);   // DR=64/3
    PanelRegisterToControls(0x83, 0x80, v);
    EXPECT_EQ(v.index("Qvalue"), Items::kQvalueAuto);
    PanelRegisterToControls(0x85, 0x20, v);
    EXPECT_EQ(v.index("Qmax"), 7);
    PanelRegisterToControls(0x15, 2 << 3 | 1, v);
    EXPECT_EQ(v.position("SliderTxLevel"), -13);
    PanelRegisterToControls(0x8B, 13, v);
    EXPECT_EQ(v.text("HoldTime"), FormatDecimal(1.3, 1));
    PanelRegisterToControls(0x80, 0x10, v);
    EXPECT_TRUE(v.checked("chkRunPower")); // either bit reads as on
    PanelRegisterToControls(0x8A, 42, v);
    EXPECT_EQ(v.position("SliderSqLevel"), 42);
    EXPECT_EQ(v.text("EditSqLevel"), "42");
}

TEST(PanelRegisters, ErpLabel)
{
    EXPECT_EQ(TxLevelErpText(0, 1), "1930 mW ERP (0 dB)");
    EXPECT_EQ(TxLevelErpText(-2, 1), "1220 mW ERP (-2 dB)");
    EXPECT_EQ(TxLevelErpText(0, 2), "770 mW ERP (0 dB)");
}

TEST(PanelRegisters, TableRoundTripAndBoldMarking)
{
    RegisterTable table;
    PanelValues v;
    PanelState s;
    AttachPanelRegisters(table, v);
    const uint8_t hold[] = {25};
    table.applyReply(0x8B, hold, 1);
    const uint8_t flags86[] = {0x81};
    table.applyReply(0x86, flags86, 1);
    table.RegistersToControls();
    EXPECT_EQ(ParseDecimal(v.text("HoldTime"), nullptr), 2.5);
    EXPECT_TRUE(v.checked("chkAutoRelay"));
    EXPECT_TRUE(v.checked("chkRepeatHoldtime"));

    EXPECT_FALSE(ControlDiffersFromReader("HoldTime", v, table, s));
    v.setText("HoldTime", "3");
    EXPECT_TRUE(ControlDiffersFromReader("HoldTime", v, table, s));
    v.setText("HoldTime", "2,5"); // edited back
    EXPECT_FALSE(ControlDiffersFromReader("HoldTime", v, table, s));
    v.setChecked("chkRepeatHoldtime", false);
    EXPECT_TRUE(ControlDiffersFromReader("chkRepeatHoldtime", v, table, s));
    s.lastQzFlags = 0x02;
    v.setChecked("chkTorveQZ_Decimal", true);
    EXPECT_FALSE(ControlDiffersFromReader("chkTorveQZ_Decimal", v, table, s));
    EXPECT_FALSE(ControlDiffersFromReader("ReadData", v, table, s)); // never bold

    // A Set writes only what differs: the hold time changes, 0x86 does not.
    v.setChecked("chkRepeatHoldtime", true);
    v.setText("HoldTime", "4");
    table.ControlsToRegister(0x8B);
    table.ControlsToRegister(0x86);
    EXPECT_TRUE(table.isModified(0x8B));
    EXPECT_EQ(table.value(0x8B), 40);
    EXPECT_FALSE(table.isModified(0x86));
}

TEST(PanelRegisters, FactoryPicture)
{
    PanelValues v;
    v.setChecked("chkReadEnable", true);
    v.setText("SelectMask", "ABCD");
    ApplyFactoryControls(v);
    EXPECT_FALSE(v.checked("chkReadEnable"));
    EXPECT_EQ(v.text("SelectMask"), "0");
    EXPECT_EQ(v.index("ReadData"), 0);
    EXPECT_EQ(v.text("HoldTime"), "1");
    EXPECT_EQ(v.text("VehicleTime"), "5");
    EXPECT_EQ(v.text("Offtime"), "100");
    EXPECT_EQ(v.index("EditLedCtrlMode"), Items::LedAutomatic);
    EXPECT_EQ(v.index("EditLedCtrl01"), 1);
    EXPECT_EQ(v.index("EditLedCtrl80"), 4);
    EXPECT_EQ(v.text("EditOutputMsgPrefix"), "4001");
    EXPECT_TRUE(v.checked("chkRunPower"));
    EXPECT_EQ(v.index("EditAntCtrl"), Items::AntInternal);
    EXPECT_EQ(v.position("SliderTxLevelVX"), 28);
    EXPECT_EQ(v.text("EditAntCfgInvCycles1"), "1");
    EXPECT_EQ(v.text("AccessPwd"), "");
}

// ---- visibility rules -----------------------------------------------------------------

struct RuleCase
{
    const char* name;
    PanelRuleInputs in;
    std::function<void(PanelValues&)> setup;
    QStringList shown, hidden, enabled, disabled;
    std::function<void(const PanelValues&, const PanelView&)> more;
};

PanelRuleInputs inputs(int mode, int type, int fw, bool osdp = false)
{
    PanelRuleInputs in;
    in.userMode = mode;
    in.readerType = type;
    in.firmware = fw;
    in.osdp = osdp;
    in.connected = true;
    return in;
}

const RuleCase kRuleCases[] = {
    {"basic shows four panels", inputs(UserModeBasic, 1, 0x254), {},
     {"CPanelReadData", "CPanelTorveQZ", "CPanelRelay", "CPanelLedCtrl"},
     {"CPanelOutput", "CPanelOutputExtra", "CPanelOutputMsg", "CPanelFrequency", "CPanelReadRange", "CPanelAntenna",
      "CPanelTransceiver"},
     {}, {"PanelReadData2", "PanelTransceiver2"}, {}},
    {"expert on type 3 adds antenna, not transceiver", inputs(UserModeExpert, 3, 0x330), {},
     {"CPanelOutput", "CPanelReadRange", "CPanelAntenna", "PanelVexaFlags", "PanelPICSwitches", "PanelLedBrightness"},
     {"CPanelTransceiver", "PanelRRangeTxLevel"}, {}, {}, {}},
    {"factory mode shows transceiver", inputs(UserModeTorve, 2, 0x254), {},
     {"CPanelTransceiver", "PanelTransceiverLink", "PanelFrequencyOptions2"}, {"CPanelAntenna", "PanelLedBrightness"},
     {}, {}, {}},
    {"firmware 0x250", inputs(UserModeExpert, 2, 0x250), {},
     {"PanelOutputMsgRequirements", "PanelTorveQZRequirements"},
     {"PanelOutputMsgSource", "PanelOutputMsgPrefix", "PanelOutputMsgButtons", "PanelTorveQZEnable"}, {},
     {"PanelLedCtrlDirect", "PanelLedCtrl42", "chkMagstripeBin2Bcd"}, {}},
    {"unknown firmware passes every threshold", inputs(UserModeTorve, 3, 0x999), {},
     {"PanelOutputMsgSource", "PanelTorveQZEnable", "PanelOutputMsgAddAntNo", "chkOutputMsgAddPC"},
     {"PanelOutputMsgRequirements", "PanelTorveQZRequirements", "PanelOutputExtraRequirements"},
     {"PanelLedCtrlDirect", "PanelLedCtrl42", "chkWiegandOverrule", "chkMagstripeBin2Bcd", "SelectMode"}, {}, {}},
    {"OSDP: extra output not supported, no LED rows", inputs(UserModeExpert, 2, 0x999, true), {},
     {"PanelOutputExtraRequirements", "PanelLedCtrlButtons"},
     {"PanelOutputExtraSelect", "PanelLedCtrlSelect", "PanelLedCtrlDirect", "PanelLedCtrl42", "PanelLedCtrl81",
      "chkAutoRelay", "PanelOutputMsgPrefix", "PanelOutputMsgSuffix"},
     {}, {"chkSerialRepeat"}, {}},
    {"sola shows the LED requirement only", inputs(UserModeBasic, 1, 0x999), {}, {"PanelLedCtrlRequirements"},
     {"PanelLedCtrlSelect", "PanelLedCtrlButtons", "PanelLedCtrl81"}, {}, {}, {}},
    {"LED remote rows", inputs(UserModeBasic, 2, 0x999),
     [](PanelValues& v) { v.setIndex("EditLedCtrlMode", Items::LedRemote); }, {"PanelLedCtrl42", "PanelLedCtrl81"},
     {"PanelLedCtrlDirect"}, {}, {}, {}},
    {"extra output disabled on old firmware", inputs(UserModeExpert, 1, 0x212), {}, {"PanelOutputExtraRequirements"},
     {"PanelOutputExtraSelect"}, {}, {}, {}},
    {"Wiegand with left alignment", inputs(UserModeExpert, 1, 0x296),
     [](PanelValues& v) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraWiegand);
         v.setIndex("EditOutputExtraAlign", Items::AlignLeft);
         v.setText("EditOutputExtraLen", "4");
         v.setChecked("chkOutputExtraConstEnable", true);
         v.setText("EditOutputExtraCLen", "2");
         v.setChecked("chkWiegandAddParity", true);
     },
     {"PanelOutputExtraLen", "PanelOutputExtraConst", "PanelWiegandFlags", "PanelWiegandInfo", "EditOutputExtraCLen"},
     {"PanelMagstripeFlags", "PanelOutputExtraRequirements"}, {}, {"chkWiegandOverrule"},
     [](const PanelValues&, const PanelView& view) {
         EXPECT_EQ(view.texts.value("LabelWiegandInfo1"), "Wiegand 8-bit");
         EXPECT_EQ(view.texts.value("LabelWiegandInfo2"), "P CC NNNN P");
         EXPECT_EQ(view.suffixes.value("EditOutputExtraLen"), " bits");
     }},
    {"Wiegand full data", inputs(UserModeExpert, 1, 0x297),
     [](PanelValues& v) { v.setIndex("EditOutputExtraSelect", Items::ExtraWiegand); },
     {"PanelWiegandInfo"}, {"PanelOutputExtraLen"}, {"chkWiegandOverrule"}, {},
     [](const PanelValues&, const PanelView& view) {
         EXPECT_EQ(view.texts.value("LabelWiegandInfo1"), "Wiegand X+0-bit (X=data length)");
         EXPECT_EQ(view.texts.value("LabelWiegandInfo2"), "NNNNNNNN...NNNNNNNN");
     }},
    {"Magstripe with conversion", inputs(UserModeExpert, 1, 0x261),
     [](PanelValues& v) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraMagstripe);
         v.setIndex("EditOutputExtraAlign", Items::AlignRight);
         v.setText("EditOutputExtraLen", "10");
         v.setChecked("chkMagstripeBin2Bcd", true);
     },
     {"PanelMagstripeFlags", "LabelMagstripeBin2Bcd"}, {"PanelWiegandFlags", "PanelWiegandInfo"},
     {"chkMagstripeBin2Bcd"}, {},
     [](const PanelValues&, const PanelView& view) {
         EXPECT_EQ(view.texts.value("LabelMagstripeBin2Bcd"), "10 hex digits = 13 dec digits !!!");
         EXPECT_EQ(view.suffixes.value("EditOutputExtraOffset"), " digits");
     }},
    {"output message with Deister and EPC data", inputs(UserModeExpert, 1, 0x280),
     [](PanelValues& v) {
         v.setChecked("chkOutputMsgDeister", true);
         v.setIndex("EditOutputMsgSource", Items::MsgEpc);
     },
     {"PanelOutputMsgAlign"}, {"PanelOutputMsgSuffix", "PanelOutputMsgFlags", "chkOutputMsgAddPC",
                              "PanelOutputMsgDeister"},
     {}, {"chkOutputMsgAddPC"}, {}},
    {"custom read data rows", inputs(UserModeBasic, 1, 0x278),
     [](PanelValues& v) {
         v.setIndex("ReadData", Items::Custom);
         v.setChecked("chkSelectEnable", true);
         v.setIndex("SelectMode", Items::NonMatching);
         v.setChecked("chkReadEnable", true);
         v.setChecked("chkAccessPwd", true);
         v.setChecked("chkKillPwd", true);
         v.setEditing("KillPwd", true);
     },
     {"PanelSelectEnable", "SelectBank", "SelectMask", "ReadWordLen", "PanelAccessPwd", "btnEditAccessPwd",
      "PanelKillPwd", "KillPwd", "PanelAuthKey"},
     {"AccessPwd", "btnEditKillPwd", "PanelAuthDiversify", "AuthKey", "btnEditAuthKey"}, {"chkAuthKey"},
     {"SelectMode"},
     [](const PanelValues& v, const PanelView& view) {
         EXPECT_EQ(v.index("SelectMode"), Items::Matching); // reset on firmware below 2.79
         EXPECT_EQ(view.hints.value("ReadWordLen"), "Number of words to read (0=read all)");
     }},
    {"select without bank hides pointer and mask", inputs(UserModeBasic, 1, 0x279),
     [](PanelValues& v) {
         v.setIndex("ReadData", Items::Custom);
         v.setChecked("chkSelectEnable", true);
         v.setIndex("SelectBank", -1);
     },
     {"SelectBank"}, {"SelectPointer", "SelectMask", "PanelReadInfo"}, {"SelectMode"}, {}, {}},
    {"any tag hides the password rows", inputs(UserModeBasic, 1, 0x999), {}, {"PanelReadDataButtons"},
     {"PanelAccessPwd", "PanelAuthKey", "PanelSelectEnable"}, {}, {}, {}},
    {"type 3, internal + external: no Read, no AES", inputs(UserModeExpert, 3, 0x330),
     [](PanelValues& v) {
         v.setIndex("ReadData", Items::Custom);
         v.setIndex("EditAntCtrl", Items::AntBoth);
         v.setChecked("chkReadEnable", true);
         v.setChecked("chkAuthKey", true);
     },
     {"PanelAntennaCfg0", "PanelAntennaCfg1", "PanelRRangeTxLevelVX"}, {"PanelAccessPwd", "PanelReadInfo"}, {},
     {"chkReadEnable", "chkAuthKey"},
     [](const PanelValues& v, const PanelView& view) {
         EXPECT_FALSE(v.checked("chkReadEnable"));
         EXPECT_FALSE(v.checked("chkAuthKey"));
         EXPECT_FALSE(v.checked("chkAccessPwd"));
         EXPECT_EQ(view.hints.value("ReadWordLen"), "Number of words to read");
     }},
    {"type 3, internal only: AES wins over Read", inputs(UserModeExpert, 3, 0x330),
     [](PanelValues& v) {
         v.setIndex("ReadData", Items::Custom);
         v.setChecked("chkReadEnable", true);
         v.setChecked("chkAuthKey", true);
     },
     {"PanelAntennaCfg0"}, {"PanelAntennaCfg1", "PanelKillPwd"}, {"chkAuthKey"}, {"chkReadEnable"},
     [](const PanelValues& v, const PanelView&) {
         EXPECT_FALSE(v.checked("chkReadEnable"));
         EXPECT_TRUE(v.checked("chkAuthKey"));
         EXPECT_TRUE(v.checked("chkAccessPwd"));
     }},
    {"transceiver Q max only for auto select", inputs(UserModeTorve, 1, 0x999),
     [](PanelValues& v) { v.setIndex("Qvalue", Items::kQvalueAuto); }, {"PanelTransceiverQMax"}, {}, {}, {}, {}},
    {"frequency rows without region", [] {
         PanelRuleInputs in = inputs(UserModeExpert, 1, 0x999);
         in.regionConfigured = false;
         return in;
     }(),
     {}, {"PanelFrequencyButtons"}, {"chkHop", "PanelFrequencyChannel", "PanelFrequencyOptions"},
     {"PanelFrequencyRegion"}, {"EditRegion", "btnSetFrequency"}, {}},
    {"QZ flags follow the enable box; DIP 8 stays on", inputs(UserModeBasic, 3, 0x330),
     [](PanelValues& v) {
         v.setChecked("chkTorveQZ_Enabled", true);
         v.setChecked("chkDIP8", false);
     },
     {"PanelTorveQZFlags", "PanelPICSelect"}, {}, {}, {"chkDIP8"},
     [](const PanelValues& v, const PanelView& view) {
         EXPECT_TRUE(v.checked("chkDIP8"));
         EXPECT_EQ(view.texts.value("ShapePICSelect"), "silver");
         EXPECT_EQ(view.texts.value("lblCustCode"), QString::fromUtf8("Custcode = « none »"));
     }},
};

class RuleTest : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(RuleTest, Applies)
{
    const RuleCase& c = GetParam();
    PanelValues v;
    ApplyFactoryControls(v);
    if (c.setup)
        c.setup(v);
    PanelState s;
    CustomerCodeList codes;
    const PanelView view = ApplyPanelRules(c.in, v, s, codes);
    for (const QString& n : c.shown)
        EXPECT_TRUE(view.visible(n)) << n.toStdString();
    for (const QString& n : c.hidden)
        EXPECT_FALSE(view.visible(n)) << n.toStdString();
    for (const QString& n : c.enabled)
        EXPECT_TRUE(view.enabled(n)) << n.toStdString();
    for (const QString& n : c.disabled)
        EXPECT_FALSE(view.enabled(n)) << n.toStdString();
    if (c.more)
        c.more(v, view);
}

INSTANTIATE_TEST_SUITE_P(Panels, RuleTest, ::testing::ValuesIn(kRuleCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(uchar(ch)))
            ch = '_';
    return n;
});

TEST(PanelRules, SliderLimitsFollowModelAndMode)
{
    PanelValues v;
    PanelState s;
    CustomerCodeList codes;
    v.setPosition("SliderTxLevel", 0);
    v.setPosition("SliderSqLevel", 50);
    PanelView view = ApplyPanelRules(inputs(UserModeExpert, 1, 0x999), v, s, codes);
    EXPECT_EQ(view.sliders.value("SliderTxLevel").maximum, -2);
    EXPECT_EQ(v.position("SliderTxLevel"), -2); // a slider holds no position beyond its end
    EXPECT_EQ(view.sliders.value("SliderSqLevel").maximum, 30);
    EXPECT_EQ(v.position("SliderSqLevel"), 30);
    view = ApplyPanelRules(inputs(UserModeTorve, 3, 0x999), v, s, codes);
    EXPECT_EQ(view.sliders.value("SliderTxLevelVX").maximum, 30);
    EXPECT_EQ(view.sliders.value("SliderSqLevel").maximum, 80);
    view = ApplyPanelRules(inputs(UserModeBasic, 3, 0x999), v, s, codes);
    EXPECT_EQ(view.sliders.value("SliderTxLevelVX").maximum, 28);
}

TEST(PanelRules, ExpandedPanelsTakeInput)
{
    PanelValues v;
    PanelState s;
    CustomerCodeList codes;
    PanelRuleInputs in = inputs(UserModeExpert, 1, 0x999);
    in.expanded = {"CPanelRelay"};
    const PanelView view = ApplyPanelRules(in, v, s, codes);
    EXPECT_TRUE(view.enabled("PanelRelay2"));
    EXPECT_FALSE(view.enabled("PanelReadData2"));
    EXPECT_EQ(CollapsiblePanels().size(), 11);
}

TEST(PanelRules, UpdateUiIsNotReentrant)
{
    int passes = 0, depth = 0, maxDepth = 0;
    NonReentrantRunner* self = nullptr;
    NonReentrantRunner runner([&] {
        ++passes;
        maxDepth = std::max(maxDepth, ++depth);
        if (passes < 5)
            self->run(); // a change handler asking again while the pass runs
        --depth;
    });
    self = &runner;
    runner.run();
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(passes, 2); // the running pass and exactly one more

    // After an exception the repeat still happens and the runner recovers.
    passes = 0;
    NonReentrantRunner throwing([&] {
        if (++passes == 1) {
            self->run();
            throw std::runtime_error("pass failed");
        }
    });
    self = &throwing;
    EXPECT_THROW(throwing.run(), std::runtime_error);
    EXPECT_EQ(passes, 2);
    EXPECT_FALSE(throwing.running());
}

} // namespace
