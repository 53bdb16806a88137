// Set builders and reply handlers of the side-bar panels.
#include "PanelRegisters.h"
#include "PanelReplies.h"
#include "ScriptedPrompts.h"
#include "SetCommands.h"
#include "UCustCodes.h"
#include "UTools.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

struct Fixture
{
    PanelValues values;
    PanelState state;
    ReaderIdentity identity;
    CustomerCodeList codes;

    Fixture() { ApplyFactoryControls(values); }
    TCommandMessage build(int code) { return BuildSetCommand(code, {values, state, identity, codes}); }
};

struct BuildCase
{
    const char* name;
    int readerType;
    int code;
    std::function<void(PanelValues&, PanelState&)> setup;
    QString text;      // expected command text (when valid)
    QString error;     // expected validation message (when not)
    QString focus;
};

void custom(PanelValues& v) { v.setIndex("ReadData", Items::Custom); }

const BuildCase kBuildCases[] = {
    {"preset TORVE with access pwd and AES", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         v.setIndex("ReadData", Items::Torve);
         v.setChecked("chkAccessPwd", true);
         v.setChecked("chkAuthKey", true);
     },
     "01029804000000000000000000", {}, {}},
    {"preset sends no passwords even while edited", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         v.setIndex("ReadData", Items::TorveTwofold);
         v.setChecked("chkAccessPwd", true);
         v.setEditing("AccessPwd", true);
         v.setText("AccessPwd", "1234");
     },
     "01029006000000000000000000", {}, {}},
    {"any tag sends zeros", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         v.setChecked("chkReadEnable", true);
         v.setChecked("chkSelectEnable", true);
     },
     "01020000000000000000000000", {}, {}},
    {"custom read EPC word 2, 6 words", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkReadEnable", true);
         v.setIndex("ReadBank", 1);
         v.setText("ReadWordAddr", "2");
         v.setText("ReadWordLen", "6");
     },
     "01028001020600000000000000", {}, {}},
    {"custom non-matching select, mask left-aligned", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkSelectEnable", true);
         v.setIndex("SelectMode", Items::NonMatching);
         v.setIndex("SelectBank", 1);
         v.setText("SelectPointer", "32");
         v.setText("SelectMask", "3034");
     },
     "01024100000001201030340000", {}, {}},
    {"mask AB sent as AB000000 with length 8", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkSelectEnable", true);
         v.setIndex("SelectBank", 2);
         v.setText("SelectPointer", "0");
         v.setText("SelectMask", "ab");
     },
     "010240000000020008AB000000", {}, {}},
    {"kill pwd without edited access pwd sends eight zeros", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkAccessPwd", true);
         v.setChecked("chkKillPwd", true);
         v.setEditing("KillPwd", true);
         v.setText("KillPwd", "CAFE0001");
     },
     "0102" "30" "000000000000" "00000000" "00000000" "CAFE0001", {}, {}},
    {"AES without diversification", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkAuthKey", true);
     },
     "01020C00000000000000000000", {}, {}},
    {"word count 0 on type 1", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkReadEnable", true);
         v.setIndex("ReadBank", 2);
     },
     "01028002000000000000000000", {}, {}},
    {"word count 0 on type 3", 3, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkReadEnable", true);
         v.setIndex("ReadBank", 2);
     },
     {}, "Error: invalid number of words", "ReadWordLen"},
    {"word count 65", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkReadEnable", true);
         v.setIndex("ReadBank", 3);
         v.setText("ReadWordLen", "65");
     },
     {}, "Error: invalid number of words", "ReadWordLen"},
    {"start word 256", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkReadEnable", true);
         v.setIndex("ReadBank", 3);
         v.setText("ReadWordAddr", "256");
         v.setText("ReadWordLen", "1");
     },
     {}, "Error: invalid start address", "ReadWordAddr"},
    {"no read bank", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkReadEnable", true);
         v.setIndex("ReadBank", -1);
     },
     {}, "Error: invalid memory bank", "ReadBank"},
    {"no select bank", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkSelectEnable", true);
         v.setIndex("SelectBank", -1);
     },
     {}, "Error: invalid memory bank", "SelectBank"},
    {"bit pointer 128", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkSelectEnable", true);
         v.setText("SelectPointer", "128");
     },
     {}, "Error: bit pointer must be <= 127", "SelectPointer"},
    {"mask of nine digits", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkSelectEnable", true);
         v.setText("SelectMask", "123456789");
     },
     {}, "Error: select mask must be up to 8 hexadecimal digits", "SelectMask"},
    {"access pwd of 7 digits", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkAccessPwd", true);
         v.setEditing("AccessPwd", true);
         v.setText("AccessPwd", "1234567");
     },
     {}, "Error: access password must be 4 bytes", "AccessPwd"},
    {"access pwd checked before the select bank", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkSelectEnable", true);
         v.setIndex("SelectBank", -1);
         v.setChecked("chkAccessPwd", true);
         v.setEditing("AccessPwd", true);
         v.setText("AccessPwd", "XYZ12345");
     },
     {}, "Error: access password must be 4 bytes", "AccessPwd"},
    {"kill pwd of 9 digits", 1, 0x0102,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkAccessPwd", true);
         v.setChecked("chkKillPwd", true);
         v.setEditing("KillPwd", true);
         v.setText("KillPwd", "123456789");
     },
     {}, "Error: kill password must be 4 bytes", "KillPwd"},
    {"AES key not edited: nothing to send", 1, 0x0155,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkAuthKey", true);
     },
     "", {}, {}},
    {"AES key", 1, 0x0155,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkAuthKey", true);
         v.setEditing("AuthKey", true);
         v.setText("AuthKey", "00112233445566778899aabbccddeeff");
     },
     "015500112233445566778899AABBCCDDEEFF", {}, {}},
    {"AES key of 31 characters", 1, 0x0155,
     [](PanelValues& v, PanelState&) {
         custom(v);
         v.setChecked("chkAuthKey", true);
         v.setEditing("AuthKey", true);
         v.setText("AuthKey", "00112233445566778899AABBCCDDEEF");
     },
     {}, "Error: key must be 16 bytes", "AuthKey"},
    {"QZ flags", 1, 0x010D,
     [](PanelValues& v, PanelState&) {
         v.setChecked("chkTorveQZ_Enabled", true);
         v.setChecked("chkTorveQZ_ChkCustCode", true);
         v.setChecked("chkTorveQZ_OtherFormats", true);
     },
     "010D19", {}, {}},
    {"customer codes on type 0", 0, 0x020C, {}, "020C00", {}, {}},
    {"LED automatic on type 2", 2, 0x0201, {}, "02010101008000", {}, {}},
    {"LED automatic on type 3 with brightness", 3, 0x0201,
     [](PanelValues& v, PanelState&) { v.setPosition("SliderLedBrightness", 10); }, "020101010080001E1E1E", {}, {}},
    {"LED direct resends the kept planes", 2, 0x0201,
     [](PanelValues& v, PanelState& s) {
         v.setIndex("EditLedCtrlMode", Items::LedDirect);
         v.setIndex("EditLedCtrlDirect", 5);
         s.led = QByteArray::fromHex("0041C20300000000");
     },
     "02018541C20300", {}, {}},
    {"extra output disabled", 1, 0x010B, {}, "010B00", {}, {}},
    {"Wiegand full with parity", 1, 0x010B,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraWiegand);
         v.setChecked("chkWiegandAddParity", true);
     },
     "010B01010000", {}, {}},
    {"Wiegand left 26 bits, constant after", 1, 0x010B,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraWiegand);
         v.setIndex("EditOutputExtraSource", Items::SourceCustom);
         v.setIndex("EditOutputExtraAlign", Items::AlignLeft);
         v.setText("EditOutputExtraLen", "26");
         v.setText("EditOutputExtraOffset", "8");
         v.setChecked("chkWiegandOverrule", true);
         v.setChecked("chkOutputExtraConstEnable", true);
         v.setIndex("EditOutputExtraCPos", Items::ConstAfter);
         v.setText("EditOutputExtraCLen", "40");
         v.setText("EditOutputExtraCVal", "305419896");
     },
     "010B01F01A082012345678", {}, {}},
    {"Wiegand constant of length 0 is left out", 1, 0x010B,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraWiegand);
         v.setChecked("chkOutputExtraConstEnable", true);
         v.setText("EditOutputExtraCVal", "5");
     },
     "010B01000000", {}, {}},
    {"Magstripe 10 digits right with conversion", 1, 0x010B,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraMagstripe);
         v.setIndex("EditOutputExtraAlign", Items::AlignRight);
         v.setText("EditOutputExtraLen", "10");
         v.setChecked("chkMagstripeBin2Bcd", true);
     },
     "010B02042800", {}, {}},
    {"Magstripe 17 digits without conversion", 1, 0x010B,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraMagstripe);
         v.setIndex("EditOutputExtraAlign", Items::AlignRight);
         v.setText("EditOutputExtraLen", "17");
         v.setText("EditOutputExtraOffset", "2");
     },
     "010B02004408", {}, {}},
    {"Magstripe 17 digits with conversion", 1, 0x010B,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraMagstripe);
         v.setIndex("EditOutputExtraAlign", Items::AlignRight);
         v.setText("EditOutputExtraLen", "17");
         v.setChecked("chkMagstripeBin2Bcd", true);
     },
     {}, "Error: Invalid data length. Max. 16 digits when data convert enabled", "EditOutputExtraLen"},
    {"Magstripe 64 digits", 1, 0x010B,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraMagstripe);
         v.setIndex("EditOutputExtraAlign", Items::AlignLeft);
         v.setText("EditOutputExtraLen", "64");
     },
     {}, "Error: Invalid data length. Max. 63 digits", "EditOutputExtraLen"},
    {"output message factory format", 1, 0x0203, {}, "020300000004343030310000000000", {}, {}},
    {"output message: tag data All ignores length and offset", 1, 0x0203,
     [](PanelValues& v, PanelState&) {
         v.setText("EditOutputMsgLen", "5");
         v.setText("EditOutputMsgOffset", "3");
         v.setText("EditOutputMsgPrefix", "<STX><STX>");
         v.setText("EditOutputMsgSuffix", "ABCDEF");
     },
     "0203" "000000" "02" "02020000" "04" "41424344", {}, {}},
    {"output message custom data, right, flags inverted", 1, 0x0203,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditOutputMsgSource", Items::MsgCustom);
         v.setIndex("EditOutputMsgAlign", Items::MsgRight);
         v.setText("EditOutputMsgLen", "4");
         v.setText("EditOutputMsgOffset", "2");
         v.setChecked("chkOutputMsgAddCRLF", false);
         v.setChecked("chkOutputMsgAddLen", false);
         v.setChecked("chkOutputMsgAddAntno", true);
         v.setText("EditOutputMsgPrefix", "");
     },
     "0203" "650402" "00" "00000000" "00" "00000000", {}, {}},
    // Latin-1 characters go out as their byte; others cannot be carried.
    {"output message Latin-1 suffix", 1, 0x0203,
     [](PanelValues& v, PanelState&) { v.setText("EditOutputMsgSuffix", QString::fromUtf8("\u00E9<ETX>")); },
     "0203" "000000" "04" "34303031" "02" "E9030000", {}, {}},
    {"output message prefix beyond Latin-1", 1, 0x0203,
     [](PanelValues& v, PanelState&) { v.setText("EditOutputMsgPrefix", QString::fromUtf8("\u20AC1")); },
     {}, "Error: the prefix can only hold Latin-1 characters", "EditOutputMsgPrefix"},
    {"long-range flags", 3, 0x0311,
     [](PanelValues& v, PanelState&) {
         v.setIndex("EditIFSelect", Items::IfTcp);
         v.setChecked("chkVexaFlagsClkDbl", true);
     },
     "031103", {}, {}},
    {"antenna select", 3, 0x0202, {}, "020201", {}, {}},
    {"DIP switches 1 and 3", 3, 0x0313,
     [](PanelValues& v, PanelState&) {
         v.setChecked("chkDIP1", true);
         v.setChecked("chkDIP3", true);
     },
     "03138501", {}, {}},
    {"antenna 0 config", 3, kSetAntennaConfig0,
     [](PanelValues& v, PanelState&) {
         v.setText("EditAntCfgPowerLevel0", "27.5");
         v.setText("EditAntCfgDwellTime0", "200");
         v.setText("EditAntCfgInvCycles0", "3");
     },
     "031400011300C80003", {}, {}},
    {"antenna 1 config with a decimal comma", 3, kSetAntennaConfig1,
     [](PanelValues& v, PanelState&) {
         v.setText("EditAntCfgPowerLevel1", "12,3");
         v.setText("EditAntCfgDwellTime1", "50");
     },
     "031401007B00320001", {}, {}},
    {"antenna power out of range", 3, kSetAntennaConfig1,
     [](PanelValues& v, PanelState&) { v.setText("EditAntCfgPowerLevel1", "abc"); },
     {}, "Error: invalid output power", "EditAntCfgPowerLevel1"},
};

class BuildTest : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P(BuildTest, TextOrMessage)
{
    const BuildCase& c = GetParam();
    Fixture f;
    f.identity.ReaderType = uint8_t(c.readerType);
    if (c.setup)
        c.setup(f.values, f.state);
    const TCommandMessage m = f.build(c.code);
    if (c.error.isEmpty()) {
        EXPECT_TRUE(m.Valid) << m.ErrorText.toStdString();
        EXPECT_EQ(m.CommandText, c.text);
    } else {
        EXPECT_FALSE(m.Valid);
        EXPECT_EQ(m.ErrorText, c.error);
        EXPECT_EQ(m.FocusControl, c.focus);
        EXPECT_TRUE(m.CommandText.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, BuildTest, ::testing::ValuesIn(kBuildCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(uchar(ch)))
            ch = '_';
    return n;
});

TEST(SetCommands, RequirementsDecideTheCheck)
{
    struct Case
    {
        int readerType, firmware, r2000;
        int code;
        std::function<void(PanelValues&)> setup;
        QString message; // empty: passes
    };
    const Case cases[] = {
        {1, 0x254, 0, 0x010D, {}, {}},
        {1, 0x253, 0, 0x010D, {}, "Decode Torve QZ requires firmware version v2.54"},
        {3, 0x330, 0, 0x0203, [](PanelValues& v) { v.setChecked("chkOutputMsgDeister", true); },
         "Deister protocol is not (yet) supported by tRELL Vexa"},
        {3, 0x319, 0x02060000, 0x0102,
         [](PanelValues& v) {
             v.setIndex("ReadData", Items::Torve);
             v.setChecked("chkAuthKey", true);
         },
         "Gen2 V2 AES requires R2000 firmware version v2.07.00.00"},
        {1, 0x228, 0, 0x0102, [](PanelValues& v) { v.setIndex("ReadData", Items::TorveTwofold); },
         "TORVE TWOFOLD requires firmware version v2.29"},
        // A key that is not being edited is not sent, so old firmware passes.
        {1, 0x250, 0, 0x0155,
         [](PanelValues& v) {
             v.setIndex("ReadData", Items::Custom);
             v.setChecked("chkAuthKey", true);
         },
         {}},
        {1, 0x300, 0, kSetAntennaConfig0, {}, "Antenna config is not (yet) supported by tRELL Sola"},
        {4, 0x300, 0, 0x010B, {}, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.identity.ReaderType = uint8_t(c.readerType);
        f.identity.FirmwareVersion = c.firmware;
        if (c.r2000)
            f.identity.R2000Version = c.r2000;
        if (c.setup)
            c.setup(f.values);
        ScriptedPrompts prompts;
        const bool passed = CheckCommandMessage(f.build(c.code), f.identity, prompts);
        EXPECT_EQ(passed, c.message.isEmpty()) << c.message.toStdString();
        EXPECT_EQ(prompts.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

TEST(SetCommands, CustomerCodesAreCutToTheReaderCapacity)
{
    Fixture f;
    for (int cf = 1; cf <= 20; ++cf)
        f.codes.add(kKindCF, CfCodeWord(cf), 3);
    ASSERT_EQ(f.codes.count(), 20);
    f.identity.ReaderType = 1;
    const QString text = f.build(0x020C).CommandText;
    EXPECT_EQ(text.left(6), "020C0A");
    EXPECT_EQ(text.size(), 6 + 10 * 6);
    EXPECT_EQ(text.mid(6, 6), QString("04%1").arg(CfCodeWord(1), 4, 16, QChar('0')).toUpper());
}

TEST(SetCommands, ConstantLengthAssistance)
{
    EXPECT_EQ(ConstantLengthFor(Items::ExtraWiegand, "5", 0), 4);
    EXPECT_EQ(ConstantLengthFor(Items::ExtraWiegand, "300", 4), 12);
    EXPECT_EQ(ConstantLengthFor(Items::ExtraWiegand, "1", 12), 12); // never shrinks
    EXPECT_EQ(ConstantLengthFor(Items::ExtraWiegand, "4294967295", 0), 32);
    EXPECT_EQ(ConstantLengthFor(Items::ExtraWiegand, "0", 0), 0);
    EXPECT_EQ(ConstantLengthFor(Items::ExtraMagstripe, "123", 20), 12);
    EXPECT_EQ(ConstantLengthFor(Items::ExtraMagstripe, "1234567890", 0), 32);
    EXPECT_EQ(ConstantLengthFor(Items::ExtraDisabled, "999", 7), 7);
}

TEST(SetCommands, LedBrightnessCurve)
{
    EXPECT_EQ(LedBrightnessPercent(10), 30);
    EXPECT_EQ(LedBrightnessPercent(20), 100);
    EXPECT_EQ(LedBrightnessPercent(0), 0);
    EXPECT_EQ(LedBrightnessPercent(99), 100);
    for (int pos = 0; pos <= 20; ++pos)
        EXPECT_EQ(LedBrightnessPosition(LedBrightnessPercent(pos)), pos) << pos;
}

// ---- replies ----------------------------------------------------------------------

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

TEST(PanelReplies, ReadDataReply)
{
    PanelValues v;
    // Select on bank EPC, pointer 16, mask length 12 (ABC), read TID 3..7, non-matching.
    ASSERT_TRUE(ApplyReadDataReply(hex("D102030701100CABC00000"), v));
    EXPECT_EQ(v.index("ReadData"), Items::Custom);
    EXPECT_TRUE(v.checked("chkReadEnable"));
    EXPECT_EQ(v.index("ReadBank"), 2);
    EXPECT_EQ(v.text("ReadWordAddr"), "3");
    EXPECT_EQ(v.text("ReadWordLen"), "7");
    EXPECT_TRUE(v.checked("chkSelectEnable"));
    EXPECT_EQ(v.index("SelectBank"), 1);
    EXPECT_EQ(v.text("SelectPointer"), "16");
    EXPECT_EQ(v.text("SelectMask"), "ABC");
    EXPECT_TRUE(v.checked("chkAccessPwd"));
    EXPECT_EQ(v.index("SelectMode"), Items::NonMatching);
    EXPECT_TRUE(v.checked("chkDiversifyKey"));

    // Preset TORVE TWOFOLD with AES without diversification.
    v.setEditing("AuthKey", true);
    v.setText("AuthKey", "secret");
    ASSERT_TRUE(ApplyReadDataReply(hex("8C060000000000000000000000"), v));
    EXPECT_EQ(v.index("ReadData"), Items::TorveTwofold);
    EXPECT_TRUE(v.checked("chkAuthKey"));
    EXPECT_FALSE(v.checked("chkDiversifyKey"));
    EXPECT_FALSE(v.editing("AuthKey"));
    EXPECT_TRUE(v.text("AuthKey").isEmpty());

    // Ten bytes are too short: nothing changes.
    EXPECT_FALSE(ApplyReadDataReply(hex("00000000000000000000"), v));
    EXPECT_EQ(v.index("ReadData"), Items::TorveTwofold);
}

TEST(PanelReplies, SelectMaskText)
{
    EXPECT_EQ(SelectMaskText(0xABC00000, 12), "ABC");
    EXPECT_EQ(SelectMaskText(0x30340000, 16), "3034");
    EXPECT_EQ(SelectMaskText(0x12345678, 32), "12345678");
    EXPECT_EQ(SelectMaskText(0x80000000, 1), "1");
    EXPECT_EQ(SelectMaskText(0x12345678, 200), "12345678");
    EXPECT_EQ(SelectMaskText(0, 0), "");
}

TEST(PanelReplies, CustomerCodeReplies)
{
    CustomerCodeList codes;
    ASSERT_TRUE(ApplyCustomerCodeWordsReply(hex("1230FFFF0007"), codes, 1));
    ASSERT_EQ(codes.count(), 2);
    EXPECT_EQ(codes.entry(0), (CustomerCode{4, 0x1230}));
    EXPECT_EQ(codes.entry(1), (CustomerCode{8, 0x0007}));
    EXPECT_TRUE(codes.known());

    // Count 2 with 8 payload bytes: the list is not trusted and stays empty.
    ASSERT_TRUE(ApplyCustomerCodeListReply(hex("0204123006123408"), codes, 1));
    EXPECT_EQ(codes.count(), 0);
    EXPECT_TRUE(codes.known());
    ASSERT_TRUE(ApplyCustomerCodeListReply(hex("02041230061234"), codes, 1));
    EXPECT_EQ(codes.count(), 2);

    // Type 0 has no room for codes.
    ASSERT_TRUE(ApplyCustomerCodeListReply(hex("01041230"), codes, 0));
    EXPECT_EQ(codes.count(), 0);

    // A QZ reply of one byte keeps the list; with words it replaces it.
    PanelValues v;
    PanelState s;
    codes.add(kKindGF, 9, 1);
    ASSERT_TRUE(ApplyTorveQzReply(hex("15"), v, s, codes, 1));
    EXPECT_EQ(codes.count(), 1);
    EXPECT_EQ(s.lastQzFlags, 0x15);
    EXPECT_TRUE(v.checked("chkTorveQZ_Enabled"));
    EXPECT_FALSE(v.checked("chkTorveQZ_Decimal"));
    EXPECT_TRUE(v.checked("chkTorveQZ_AddCustCode"));
    EXPECT_TRUE(v.checked("chkTorveQZ_OtherFormats"));
    ASSERT_TRUE(ApplyTorveQzReply(hex("01000012340005"), v, s, codes, 1));
    ASSERT_EQ(codes.count(), 2);
    EXPECT_EQ(codes.entry(0), (CustomerCode{6, 0x1234}));
    EXPECT_EQ(codes.entry(1), (CustomerCode{8, 0x0005}));

    ASSERT_FALSE(ApplyLastSeenCodeReply(hex("0412"), s));
    ASSERT_TRUE(ApplyLastSeenCodeReply(hex("041230"), s));
    EXPECT_EQ(s.lastSeenCode, (CustomerCode{4, 0x1230}));
}

TEST(PanelReplies, LedReply)
{
    PanelValues v;
    PanelState s;
    ASSERT_TRUE(ApplyLedReply(hex("85"), v, s));
    EXPECT_EQ(v.index("EditLedCtrlMode"), Items::LedDirect);
    EXPECT_EQ(v.index("EditLedCtrlDirect"), 5);
    EXPECT_EQ(s.led, hex("8500000000000000"));

    // Remote: UL green, UL+NA red, idle white, NA blue; brightness 30 %.
    ASSERT_TRUE(ApplyLedReply(hex("004142C0001E1E1E"), v, s));
    EXPECT_EQ(v.index("EditLedCtrlMode"), Items::LedRemote);
    EXPECT_EQ(v.index("EditLedCtrlDirect"), 0);
    EXPECT_EQ(v.index("EditLedCtrl01"), 1);
    EXPECT_EQ(v.index("EditLedCtrl02"), 2);
    EXPECT_EQ(v.index("EditLedCtrl40"), 7);
    EXPECT_EQ(v.index("EditLedCtrl80"), 4);
    EXPECT_EQ(v.position("SliderLedBrightness"), 10);
}

TEST(PanelReplies, ExtraOutputAndOutputMessageReplies)
{
    PanelValues v;
    PanelState s;
    ASSERT_TRUE(ApplyExtraOutputReply(hex("0205280C"), v, s));
    EXPECT_EQ(v.index("EditOutputExtraSelect"), Items::ExtraMagstripe);
    EXPECT_EQ(v.index("EditOutputExtraAlign"), Items::AlignRight);
    EXPECT_EQ(v.text("EditOutputExtraLen"), "10");
    EXPECT_EQ(v.text("EditOutputExtraOffset"), "3");
    EXPECT_TRUE(v.checked("chkMagstripeAddSSL"));
    EXPECT_FALSE(v.checked("chkMagstripeAddPPA"));
    EXPECT_TRUE(v.checked("chkMagstripeBin2Bcd"));
    EXPECT_FALSE(v.checked("chkOutputExtraConstEnable"));
    EXPECT_EQ(s.extraOutput.size(), kExtraOutputBlockSize);

    ASSERT_TRUE(ApplyOutputMessageReply(hex("0000000302412003"), v, s));
    EXPECT_EQ(v.index("EditOutputMsgSource"), Items::MsgAll);
    EXPECT_EQ(v.text("EditOutputMsgPrefix"), "<STX>A ");
    EXPECT_EQ(v.text("EditOutputMsgSuffix"), "");
    EXPECT_EQ(s.outputMessage.size(), kOutputMessageBlockSize);
    EXPECT_TRUE(v.checked("chkOutputMsgAddPC"));
}

TEST(PanelReplies, SettingsSurviveASetAndItsReply)
{
    // What a Set sends, read back as the reader's reply, gives the same values.
    const std::function<void(PanelValues&)> setups[] = {
        [](PanelValues& v) {
            v.setIndex("EditLedCtrlMode", Items::LedRemote);
            v.setIndex("EditLedCtrl01", 3);
            v.setIndex("EditLedCtrl02", 6);
            v.setIndex("EditLedCtrl40", 1);
            v.setIndex("EditLedCtrl80", 7);
            v.setPosition("SliderLedBrightness", 14);
        },
        [](PanelValues& v) {
            v.setIndex("EditOutputExtraSelect", Items::ExtraWiegand);
            v.setIndex("EditOutputExtraAlign", Items::AlignRight);
            v.setText("EditOutputExtraLen", "24");
            v.setText("EditOutputExtraOffset", "4");
            v.setChecked("chkWiegandAddParity", true);
            v.setChecked("chkOutputExtraConstEnable", true);
            v.setText("EditOutputExtraCLen", "8");
            v.setText("EditOutputExtraCVal", "171");
        },
        [](PanelValues& v) {
            v.setIndex("EditOutputMsgSource", Items::MsgEpc);
            v.setIndex("EditOutputMsgAlign", Items::MsgLeft);
            v.setText("EditOutputMsgLen", "12");
            v.setText("EditOutputMsgOffset", "1");
            v.setText("EditOutputMsgPrefix", "<STX>ID");
            v.setText("EditOutputMsgSuffix", "<CR><LF>");
            v.setChecked("chkOutputMsgAddStat", false);
        },
    };
    const int codes[] = {0x0201, 0x010B, 0x0203};
    for (int i = 0; i < 3; ++i) {
        Fixture sent;
        sent.identity.ReaderType = 3;
        setups[i](sent.values);
        const TCommandMessage m = sent.build(codes[i]);
        ASSERT_TRUE(m.Valid);
        Fixture back;
        const QByteArray payload = QByteArray::fromHex(m.CommandText.mid(4).toLatin1());
        if (codes[i] == 0x0201)
            ApplyLedReply(payload, back.values, back.state);
        else if (codes[i] == 0x010B)
            ApplyExtraOutputReply(payload, back.values, back.state);
        else
            ApplyOutputMessageReply(payload, back.values, back.state);
        const QString section = FindPanelControl(i == 0 ? "EditLedCtrlMode" : i == 1 ? "EditOutputExtraSelect"
                                                                                     : "EditOutputMsgSource")
                                    ->section;
        for (const QString& name : PanelControlNames(section))
            EXPECT_EQ(back.values.value(name), sent.values.value(name)) << name.toStdString();
    }
}

TEST(PanelReplies, LongRangeReplies)
{
    PanelValues v;
    ASSERT_TRUE(ApplyDipSwitchReply(hex("7F"), v));
    for (int sw = 1; sw <= 7; ++sw)
        EXPECT_TRUE(v.checked(QString("chkDIP%1").arg(sw))) << sw;
    ASSERT_TRUE(ApplyAntennaConfigReply(hex("00011300C80003"), v));
    EXPECT_EQ(ParseDecimal(v.text("EditAntCfgPowerLevel0"), nullptr), 27.5);
    EXPECT_EQ(v.text("EditAntCfgDwellTime0"), "200");
    EXPECT_EQ(v.text("EditAntCfgInvCycles0"), "3");
    EXPECT_EQ(v.position("SliderTxLevelVX"), 28);
    EXPECT_FALSE(ApplyAntennaConfigReply(hex("01011300C800"), v)); // six bytes
    ASSERT_TRUE(ApplyAntennaConfigReply(hex("02000000000000"), v)); // antenna 2 ignored
    EXPECT_EQ(v.text("EditAntCfgDwellTime0"), "200");
    ASSERT_TRUE(ApplyVexaFlagsReply(hex("03"), v));
    EXPECT_EQ(v.index("EditIFSelect"), Items::IfTcp);
    EXPECT_TRUE(v.checked("chkVexaFlagsClkDbl"));
}

} // namespace
