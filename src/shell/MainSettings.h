#pragma once
// The main window's part of the settings file Tessaro.ini: window placement,
// view choices, reader type, and the keys that windows built later own
// (firmware dialogs, register names and grid, spectrum). Those are read here
// so their owners find them, but only their owners write them: until then the
// INI class keeps their lines, and every other section, exactly as they were.

#include "IniFile.h"

#include <QMap>
#include <QRect>
#include <QString>
#include <array>

struct MainSettings
{
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 698;
    static constexpr int kReaderTypeCount = 5; // stored types from here up are ignored

    // FormMain: left/top/width/height are the normal (restored) placement.
    QRect normalGeometry;
    bool maximized = false;
    bool sidebar = false;
    bool toolbar = true;
    bool autoUpdateCheck = true;
    int hardware = 1;

    // Read for later owners, never written here.
    QString dfu1File;                    // FormDFU1/file
    QString dfu2File;                    // FormDFU2/file
    QMap<int, QString> registerNames;    // text/name_regXX present in the file, by address
    std::array<int, 3> gridRegsColWidth{20, 200, 120};
    int spectrumRegion = 240;
    double spectrumStartFreq = 860.0;
    double spectrumStopFreq = 930.0;
    int spectrumStepFreq = 9;
    bool spectrumMaxHold = false;
};

// Defaults apply to missing keys and to values that are not numbers. A stored
// size below the usable minimum, or a window that would lie wholly off the
// screen, is replaced by the centred default placement.
MainSettings ReadMainSettings(const IniFile& ini, const QRect& screen);

// Writes the FormMain keys and erases the obsolete section "images".
void WriteMainSettings(IniFile& ini, const MainSettings& settings);

// Keys that windows built later own: written with their defaults only where
// the file lacks them, so a first file is complete and a stored value (even
// one this program cannot read) stays exactly as it was. The register grid's
// widths come before the link's section, the firmware and spectrum keys after
// it, as a complete file has them.
void WriteMissingGridRegsKeys(IniFile& ini);
void WriteMissingLaterKeys(IniFile& ini);

// Normal placement from stored values on the given screen; INT_MIN for a
// missing left or top centres the window on that axis.
QRect PlaceMainWindow(int left, int top, int width, int height, const QRect& screen);

// The register numbers whose names the "text" section may hold.
bool IsNamedRegister(int address);
