#pragma once
// The main window's part of UpdateUI as plain data: status bar, spectrum
// axes, menu and toolbar items, tabs, side bar and the warning page, computed
// from the same inputs as the panel rules. The window copies the result onto
// its widgets by objectName; nothing here needs a window.

#include "PanelRules.h"
#include "ReaderIdentity.h"

#include <QHash>
#include <QString>

struct WindowRuleInputs
{
    int userMode = UserModeBasic;
    bool connected = false;
    bool reconnecting = false; // the link waits for a lost device to come back
    bool osdp = false;
    ReaderIdentity identity;
    bool showToolbar = true;  // "Show toolbar"
    bool showSidebar = false; // "Show config sidebar"
    bool showActivity = false; // "Show activity graph"
    bool txPowerOn = true;    // "TX power on (enable tag search)"
    bool sweepRunning = false;
    bool sweepFrequenciesValid = true; // both sweep frequency edits
    bool rfDebugRunning = false;
    bool testModeWarning = false;
    bool regionWarning = false;
};

struct SpectrumAxes
{
    int leftMaximum = 31;
    int rightMaximum = 45;
    int rightMinimum = 0;
    bool rightShown = false;
};

// Tool-bar images of "Power on / off".
constexpr int kPowerImageOn = 6;
constexpr int kPowerImageOff = 7;

struct WindowView
{
    QString statusReaderType; // status panel 1
    QString statusFirmware;   // status panel 2
    QString statusProtocol;   // status panel 3
    SpectrumAxes spectrum;
    // Menu items, toolbar buttons, page buttons and tabs by control name
    // ("mnuConnect", "tbConnect", "btnStartSweep", "TabRegisters", ...).
    QHash<QString, PanelView::State> items;
    int powerImage = kPowerImageOn;
    bool sidebarShown = false; // PanelSetup with its splitter, kept to its left
    bool toolbarShown = true;
    bool warningPageShown = false;

    bool visible(const QString& name) const { return items.value(name).visible; }
    bool enabled(const QString& name) const { return items.value(name).enabled; }
};

WindowView ApplyWindowRules(const WindowRuleInputs& in);

// The tabs a rule speaks about, in page order after the tag list.
const QStringList& RuledTabs(); // TabSpectrum TabRFDebug TabConsole TabRegisters TabActivity

// "Show config sidebar" after SetUserMode: checked for Expert and factory mode,
// left as it was for Basic. Modes outside 0-2 are refused (-1).
int UserModeFromTag(int tag);
bool SidebarCheckedAfterUserMode(int mode, bool checkedBefore);

// The reader-model item checked when "Reader model" opens: Sola for types 0
// and 1, Duna for 2, Vexa for 3, none otherwise.
QString CheckedHardwareItem(int readerType);
// A reader-model item's tag becomes the reader type only below 5 (-1: ignored).
int ReaderTypeFromHardwareTag(int tag);
