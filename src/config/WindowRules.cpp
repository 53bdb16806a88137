/*
 * Computes the main window's view state from WindowRuleInputs without touching widgets.
 * ApplyWindowRules fills status texts and spectrum axes, then records each control's visibility
 * and enabled state by name in WindowView::items through the local set and enable helpers.
 * Connection state drives most menu and button rules, reader type and firmware gate the
 * type-specific items, and the user mode decides which tabs show. The smaller functions turn menu
 * tags into user modes or reader types and pick the checked reader-model item.
 */
#include "WindowRules.h"
#include "ReaderModel.h"

namespace {

void set(WindowView& view, const QString& name, bool visible, bool enabled)
{
    // Overwrites any earlier entry for the same name, so a later rule wins.
    view.items[name] = {visible, enabled};
}

// Items set through here are always visible; only their enabled state varies.
void enable(WindowView& view, const QString& name, bool on) { set(view, name, true, on); }

} // namespace

const QStringList& RuledTabs()
{
    // Built once on first call; the reference stays valid for the rest of the program.
    static const QStringList tabs{"TabSpectrum", "TabRFDebug", "TabConsole", "TabRegisters", "TabActivity"};
    return tabs;
}

WindowView ApplyWindowRules(const WindowRuleInputs& in)
{
    WindowView view;
    const int type = in.identity.ReaderType;
    const int fw = in.identity.FirmwareVersion;
    const bool connected = in.connected;

    view.statusProtocol = StatusProtocolText(in.osdp ? 1 : 0);
    // The firmware text is shown only for versions strictly between 0 and 0x999; 0 gives an empty
    // panel.
    view.statusFirmware = fw > 0 && fw < 0x999 ? StatusFirmwareText(in.identity) : QString();
    view.statusReaderType = StatusReaderTypeText(in.identity);

    // The long-range model measures a wider RSSI range and reports reflection.
    const bool longRange = IsLongRangeFamily(type);
    // Long-range readers get left maximum 81, right axis -30 to 51 and a shown right axis; other
    // types keep the SpectrumAxes defaults with the right axis hidden.
    view.spectrum = longRange ? SpectrumAxes{81, 51, -30, true} : SpectrumAxes{31, 45, 0, false};

    enable(view, "mnuConnect", !connected);
    // Disconnect also ends waiting for a lost device.
    enable(view, "mnuDisconnect", connected || in.reconnecting);
    for (const char* n : {"mnuHardwareSola", "mnuHardwareDuna", "mnuHardwareVexa", "mnuProtocolStandard",
                          "mnuProtocolOsdp", "mnuProtocolOsdpStandard"})
        enable(view, n, !connected);
    // The configuration files work with and without a reader.
    for (const char* n : {"mnuBackup", "mnuRestore", "mnuSaveOrvis", "mnuOpenOrvis"})
        enable(view, n, true);
    // Address set-up needs a connection, a known firmware version (above 0) and the OSDP protocol.
    enable(view, "mnuSetupAddress", connected && fw > 0 && in.osdp);
    // The module update runs over the plain-text link only.
    set(view, "mnuUpdateR2000", IsVexa(type), connected && R2000UpdatePossible(type, fw, in.osdp));
    // The off image appears only while connected with TX power off; when disconnected the on image
    // is always used.
    view.powerImage = connected && !in.txPowerOn ? kPowerImageOff : kPowerImageOn;
    for (const char* n : {"btnReadRegs", "btnWriteRegs", "mnuGetVersion", "mnuGetTemperature", "mnuSetupBaudrate"})
        enable(view, n, connected);
    // Sweep start needs a connection, no sweep running and valid frequency edits; stop needs only
    // a connection and a running sweep.
    const bool sweepStartable = connected && !in.sweepRunning && in.sweepFrequenciesValid;
    for (const char* n : {"btnSweepStart1", "btnSweepStart5", "mnuSweepStart1_NoTx", "mnuSweepStartCont_NoTx",
                          "mnuSweepStart1_TxOn", "mnuSweepStartCont_TxOn"})
        enable(view, n, sweepStartable);
    enable(view, "btnSweepStop", connected && in.sweepRunning);
    enable(view, "btnRFDebugStart", connected && !in.rfDebugRunning);
    enable(view, "btnRFDebugStop", connected && in.rfDebugRunning);

    // Expert and Torve modes both count as expert for the spectrum and console tabs.
    const bool expert = in.userMode == UserModeExpert || in.userMode == UserModeTorve;
    // The RF debug and register tabs also need the reader to be a Sola or Duna; the register tab
    // additionally needs Torve mode. Every ruled tab stays enabled; only its visibility changes.
    const bool linkModel = IsSolaOrDuna(type);
    set(view, "TabSpectrum", expert, true);
    set(view, "TabConsole", expert, true);
    set(view, "TabRFDebug", expert && linkModel, true);
    set(view, "TabRegisters", in.userMode == UserModeTorve && linkModel, true);
    set(view, "TabActivity", in.showActivity, true);

    view.sidebarShown = in.showSidebar;
    view.toolbarShown = in.showToolbar;
    // The warning page decision is left to WarningPageShown with the connection and both warning
    // flags.
    view.warningPageShown = WarningPageShown(connected, in.testModeWarning, in.regionWarning);
    return view;
}

// Tags inside the Basic to Torve range pass through unchanged; anything else becomes -1.
int UserModeFromTag(int tag) { return tag >= UserModeBasic && tag <= UserModeTorve ? tag : -1; }

bool SidebarCheckedAfterUserMode(int mode, bool checkedBefore)
{
    // Expert and Torve modes always check the side bar; Basic leaves its previous state, so
    // switching to Basic never unchecks it.
    return mode == UserModeExpert || mode == UserModeTorve || checkedBefore;
}

QString CheckedHardwareItem(int readerType)
{
    // Types 0 and 1 both map to the Sola item.
    switch (readerType) {
    case 0:
    case 1: return QStringLiteral("mnuHardwareSola");
    case 2: return QStringLiteral("mnuHardwareDuna");
    case 3: return QStringLiteral("mnuHardwareVexa");
    default: return QString();
    }
}

// Accepts tags 0 to 4; tag 4 is accepted here although CheckedHardwareItem returns no item for
// type 4.
int ReaderTypeFromHardwareTag(int tag) { return tag >= 0 && tag < 5 ? tag : -1; }
