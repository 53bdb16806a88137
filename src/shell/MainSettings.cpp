#include "MainSettings.h"

#include <algorithm>
#include <limits>

namespace {
const QString kFormMain = QStringLiteral("FormMain");
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 150;
constexpr int kMissing = std::numeric_limits<int>::min();
// A window narrower than this on the screen cannot be grabbed to move it back.
constexpr int kMinVisible = 50;
// Farther than any desktop reaches: such a stored position counts as missing,
// which also keeps the window's corners within int.
constexpr int kFarAway = 1 << 20;
} // namespace

bool IsNamedRegister(int address)
{
    return (address >= 0x00 && address <= 0x19) || (address >= 0x80 && address <= 0x8D);
}

QRect PlaceMainWindow(int left, int top, int width, int height, const QRect& screen)
{
    if (width < kMinWidth || height < kMinHeight) {
        width = MainSettings::kDefaultWidth;
        height = MainSettings::kDefaultHeight;
    }
    // Larger than the screen is allowed (the user may have more screens), but
    // not beyond what a window system accepts.
    width = std::min(width, 16000);
    height = std::min(height, 16000);
    if (left < -kFarAway || left > kFarAway)
        left = kMissing;
    if (top < -kFarAway || top > kFarAway)
        top = kMissing;
    const int centredLeft = screen.x() + (screen.width() - width) / 2;
    const int centredTop = screen.y() + (screen.height() - height) / 2;
    QRect rect(left == kMissing ? centredLeft : left, top == kMissing ? centredTop : top, width, height);
    const QRect visible = rect.intersected(screen);
    if (visible.width() < kMinVisible || visible.height() < kMinVisible)
        rect.moveTo(centredLeft, centredTop);
    return rect;
}

MainSettings ReadMainSettings(const IniFile& ini, const QRect& screen)
{
    MainSettings s;
    // Missing or non-numeric left/top mean "centre".
    s.normalGeometry = PlaceMainWindow(ini.readInteger(kFormMain, QStringLiteral("left"), kMissing),
                                       ini.readInteger(kFormMain, QStringLiteral("top"), kMissing),
                                       ini.readInteger(kFormMain, QStringLiteral("width"), MainSettings::kDefaultWidth),
                                       ini.readInteger(kFormMain, QStringLiteral("height"), MainSettings::kDefaultHeight),
                                       screen);
    s.maximized = ini.readBool(kFormMain, QStringLiteral("maximized"), false);
    s.sidebar = ini.readBool(kFormMain, QStringLiteral("sidebar"), false);
    s.toolbar = ini.readBool(kFormMain, QStringLiteral("toolbar"), true);
    s.autoUpdateCheck = ini.readBool(kFormMain, QStringLiteral("autoupdatecheck"), true);
    const int hardware = ini.readInteger(kFormMain, QStringLiteral("hardware"), 1);
    if (hardware >= 0 && hardware < MainSettings::kReaderTypeCount)
        s.hardware = hardware;

    s.dfu1File = ini.readString(QStringLiteral("FormDFU1"), QStringLiteral("file"));
    s.dfu2File = ini.readString(QStringLiteral("FormDFU2"), QStringLiteral("file"));
    for (int address = 0; address <= 0xFF; ++address) {
        if (!IsNamedRegister(address))
            continue;
        const QString key =
            QStringLiteral("name_reg") + QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
        if (ini.valueExists(QStringLiteral("text"), key))
            s.registerNames.insert(address, ini.readString(QStringLiteral("text"), key));
    }
    for (int i = 0; i < 3; ++i)
        s.gridRegsColWidth[i] = ini.readInteger(QStringLiteral("GridRegs"), QStringLiteral("colwidth_%1").arg(i),
                                                s.gridRegsColWidth[i]);
    const QString spectrum = QStringLiteral("spectrum");
    s.spectrumRegion = ini.readInteger(spectrum, QStringLiteral("region"), 240);
    s.spectrumStartFreq = ini.readFloat(spectrum, QStringLiteral("startfreq"), 860.0);
    s.spectrumStopFreq = ini.readFloat(spectrum, QStringLiteral("stopfreq"), 930.0);
    s.spectrumStepFreq = ini.readInteger(spectrum, QStringLiteral("stepfreq"), 9);
    s.spectrumMaxHold = ini.readBool(spectrum, QStringLiteral("maxhold"), false);
    return s;
}

void WriteMainSettings(IniFile& ini, const MainSettings& s)
{
    ini.writeBool(kFormMain, QStringLiteral("maximized"), s.maximized);
    ini.writeInteger(kFormMain, QStringLiteral("left"), s.normalGeometry.x());
    ini.writeInteger(kFormMain, QStringLiteral("top"), s.normalGeometry.y());
    ini.writeInteger(kFormMain, QStringLiteral("width"), s.normalGeometry.width());
    ini.writeInteger(kFormMain, QStringLiteral("height"), s.normalGeometry.height());
    ini.writeBool(kFormMain, QStringLiteral("sidebar"), s.sidebar);
    ini.writeBool(kFormMain, QStringLiteral("toolbar"), s.toolbar);
    ini.writeBool(kFormMain, QStringLiteral("autoupdatecheck"), s.autoUpdateCheck);
    ini.writeInteger(kFormMain, QStringLiteral("hardware"), s.hardware);
    ini.eraseSection(QStringLiteral("images"));
}

namespace {
void writeIfMissing(IniFile& ini, const QString& section, const QString& key, const QString& value)
{
    if (!ini.valueExists(section, key))
        ini.writeString(section, key, value);
}
} // namespace

void WriteMissingGridRegsKeys(IniFile& ini)
{
    const MainSettings defaults;
    for (int i = 0; i < 3; ++i)
        writeIfMissing(ini, QStringLiteral("GridRegs"), QStringLiteral("colwidth_%1").arg(i),
                       QString::number(defaults.gridRegsColWidth[i]));
}

void WriteMissingLaterKeys(IniFile& ini)
{
    writeIfMissing(ini, QStringLiteral("FormDFU1"), QStringLiteral("file"), QString());
    writeIfMissing(ini, QStringLiteral("FormDFU2"), QStringLiteral("file"), QString());
    const QString spectrum = QStringLiteral("spectrum");
    writeIfMissing(ini, spectrum, QStringLiteral("region"), QStringLiteral("240"));
    writeIfMissing(ini, spectrum, QStringLiteral("startfreq"), QStringLiteral("860"));
    writeIfMissing(ini, spectrum, QStringLiteral("stopfreq"), QStringLiteral("930"));
    writeIfMissing(ini, spectrum, QStringLiteral("stepfreq"), QStringLiteral("9"));
    writeIfMissing(ini, spectrum, QStringLiteral("maxhold"), QStringLiteral("0"));
}
