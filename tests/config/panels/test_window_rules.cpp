// The main window's rules of UpdateUI: status bar, menus, toolbar, tabs.
#include "WindowRules.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

WindowRuleInputs inputs(int mode, int type, int fw, bool connected = true, bool osdp = false)
{
    WindowRuleInputs in;
    in.userMode = mode;
    in.identity.ReaderType = uint8_t(type);
    in.identity.FirmwareVersion = fw;
    in.connected = connected;
    in.osdp = osdp;
    return in;
}

struct WindowCase
{
    const char* name;
    WindowRuleInputs in;
    QStringList shown, hidden, enabled, disabled;
    std::function<void(const WindowView&)> more;
};

const WindowCase kCases[] = {
    {"basic mode shows only the tag list tabs", inputs(UserModeBasic, 1, 0x254), {},
     {"TabSpectrum", "TabConsole", "TabRFDebug", "TabRegisters", "TabActivity"}, {}, {}, {}},
    {"registers tab in factory mode for type 1", inputs(UserModeTorve, 1, 0x254),
     {"TabRegisters", "TabRFDebug", "TabSpectrum", "TabConsole"}, {}, {}, {}, {}},
    {"registers tab in factory mode for type 2", inputs(UserModeTorve, 2, 0x254), {"TabRegisters"}, {}, {}, {}, {}},
    {"no registers tab in factory mode for type 3", inputs(UserModeTorve, 3, 0x330), {"TabSpectrum"},
     {"TabRegisters", "TabRFDebug"}, {}, {}, {}},
    {"no registers tab in expert mode", inputs(UserModeExpert, 1, 0x254), {"TabRFDebug"}, {"TabRegisters"}, {}, {},
     {}},
    {"R2000 update not before 0x319", inputs(UserModeBasic, 3, 0x318), {"mnuUpdateR2000"}, {}, {},
     {"mnuUpdateR2000"}, {}},
    {"R2000 update from 0x319", inputs(UserModeBasic, 3, 0x319), {"mnuUpdateR2000"}, {}, {"mnuUpdateR2000"}, {}, {}},
    {"R2000 update not over OSDP", inputs(UserModeBasic, 3, 0x319, true, true), {}, {}, {}, {"mnuUpdateR2000"}, {}},
    {"R2000 update hidden for other types", inputs(UserModeBasic, 2, 0x999), {}, {"mnuUpdateR2000"}, {}, {}, {}},
    {"unknown firmware: no version in the status bar", inputs(UserModeBasic, 1, 0x999), {}, {}, {}, {},
     [](const WindowView& v) {
         EXPECT_EQ(v.statusFirmware, "");
         EXPECT_EQ(v.statusProtocol, "Protocol: STANDARD");
         EXPECT_FALSE(v.statusReaderType.isEmpty());
     }},
    {"known firmware in the status bar", inputs(UserModeBasic, 1, 0x254, false, true), {}, {}, {}, {},
     [](const WindowView& v) {
         EXPECT_EQ(v.statusFirmware, "Firmware version: v254");
         EXPECT_EQ(v.statusProtocol, "Protocol: OSDP");
     }},
    {"disconnected: connect and model choice, nothing that talks", inputs(UserModeTorve, 1, 0x254, false), {}, {},
     {"mnuConnect", "mnuHardwareVexa", "mnuProtocolOsdp", "mnuBackup", "mnuRestore", "mnuSaveOrvis", "mnuOpenOrvis"},
     {"mnuDisconnect", "mnuSetupBaudrate", "btnReadRegs", "btnWriteRegs", "mnuGetVersion", "btnSweepStart1",
      "btnRFDebugStart", "mnuSetupAddress"},
     [](const WindowView& v) { EXPECT_EQ(v.powerImage, kPowerImageOn); }},
    {"connected: no model or protocol change", inputs(UserModeTorve, 1, 0x254), {}, {},
     {"mnuDisconnect", "mnuSetupBaudrate", "btnReadRegs", "mnuGetTemperature", "btnSweepStart5", "btnRFDebugStart",
      "mnuRestore", "mnuOpenOrvis"},
     {"mnuConnect", "mnuHardwareSola", "mnuProtocolStandard", "mnuSetupAddress", "btnSweepStop", "btnRFDebugStop"},
     {}},
    {"OSDP device address needs a known firmware", inputs(UserModeBasic, 1, 0x254, true, true), {}, {},
     {"mnuSetupAddress"}, {}, {}},
    {"running sweep and RF debug", [] {
         WindowRuleInputs in = inputs(UserModeExpert, 1, 0x254);
         in.sweepRunning = true;
         in.rfDebugRunning = true;
         return in;
     }(),
     {}, {}, {"btnSweepStop", "btnRFDebugStop"}, {"btnSweepStart1", "mnuSweepStartCont_TxOn", "btnRFDebugStart"}, {}},
    {"invalid sweep frequencies", [] {
         WindowRuleInputs in = inputs(UserModeExpert, 1, 0x254);
         in.sweepFrequenciesValid = false;
         return in;
     }(),
     {}, {}, {}, {"btnSweepStart1", "btnSweepStart5"}, {}},
    {"transmitter off shows image 7", [] {
         WindowRuleInputs in = inputs(UserModeBasic, 1, 0x254);
         in.txPowerOn = false;
         return in;
     }(),
     {}, {}, {}, {}, [](const WindowView& v) { EXPECT_EQ(v.powerImage, kPowerImageOff); }},
    {"spectrum axes of the long-range model", inputs(UserModeExpert, 3, 0x330), {}, {}, {}, {},
     [](const WindowView& v) {
         EXPECT_EQ(v.spectrum.leftMaximum, 81);
         EXPECT_EQ(v.spectrum.rightMaximum, 51);
         EXPECT_EQ(v.spectrum.rightMinimum, -30);
         EXPECT_TRUE(v.spectrum.rightShown);
     }},
    {"spectrum axes of the other types", inputs(UserModeExpert, 2, 0x254), {}, {}, {}, {},
     [](const WindowView& v) {
         EXPECT_EQ(v.spectrum.leftMaximum, 31);
         EXPECT_EQ(v.spectrum.rightMaximum, 45);
         EXPECT_EQ(v.spectrum.rightMinimum, 0);
         EXPECT_FALSE(v.spectrum.rightShown);
     }},
    {"view options and warning page", [] {
         WindowRuleInputs in = inputs(UserModeBasic, 1, 0x254);
         in.showActivity = true;
         in.showSidebar = true;
         in.showToolbar = false;
         in.regionWarning = true;
         return in;
     }(),
     {"TabActivity"}, {}, {}, {},
     [](const WindowView& v) {
         EXPECT_TRUE(v.sidebarShown);
         EXPECT_FALSE(v.toolbarShown);
         EXPECT_TRUE(v.warningPageShown);
     }},
    {"no warning page while disconnected", [] {
         WindowRuleInputs in = inputs(UserModeBasic, 1, 0x254, false);
         in.testModeWarning = true;
         return in;
     }(),
     {}, {}, {}, {}, [](const WindowView& v) { EXPECT_FALSE(v.warningPageShown); }},
};

class WindowRuleTest : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(WindowRuleTest, Applies)
{
    const WindowCase& c = GetParam();
    const WindowView view = ApplyWindowRules(c.in);
    for (const QString& n : c.shown) {
        ASSERT_TRUE(view.items.contains(n)) << n.toStdString();
        EXPECT_TRUE(view.visible(n)) << n.toStdString();
    }
    for (const QString& n : c.hidden) {
        ASSERT_TRUE(view.items.contains(n)) << n.toStdString();
        EXPECT_FALSE(view.visible(n)) << n.toStdString();
    }
    for (const QString& n : c.enabled)
        EXPECT_TRUE(view.items.contains(n) && view.enabled(n)) << n.toStdString();
    for (const QString& n : c.disabled) {
        ASSERT_TRUE(view.items.contains(n)) << n.toStdString();
        EXPECT_FALSE(view.enabled(n)) << n.toStdString();
    }
    if (c.more)
        c.more(view);
}

INSTANTIATE_TEST_SUITE_P(Window, WindowRuleTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(uchar(ch)))
            ch = '_';
    return n;
});

TEST(WindowRules, UserModeAndReaderModelMenus)
{
    EXPECT_EQ(UserModeFromTag(2), UserModeTorve);
    EXPECT_EQ(UserModeFromTag(3), -1);
    EXPECT_EQ(UserModeFromTag(-1), -1);
    // Expert and factory mode bring the side bar; Basic leaves it as it was.
    EXPECT_TRUE(SidebarCheckedAfterUserMode(UserModeExpert, false));
    EXPECT_TRUE(SidebarCheckedAfterUserMode(UserModeTorve, false));
    EXPECT_FALSE(SidebarCheckedAfterUserMode(UserModeBasic, false));
    EXPECT_TRUE(SidebarCheckedAfterUserMode(UserModeBasic, true));

    EXPECT_EQ(CheckedHardwareItem(0), "mnuHardwareSola");
    EXPECT_EQ(CheckedHardwareItem(1), "mnuHardwareSola");
    EXPECT_EQ(CheckedHardwareItem(2), "mnuHardwareDuna");
    EXPECT_EQ(CheckedHardwareItem(3), "mnuHardwareVexa");
    EXPECT_EQ(CheckedHardwareItem(4), "");
    EXPECT_EQ(ReaderTypeFromHardwareTag(3), 3);
    EXPECT_EQ(ReaderTypeFromHardwareTag(5), -1);
}

} // namespace
