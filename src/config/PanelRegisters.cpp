/*
 * Translates between the side-bar controls and twelve reader registers in both directions, with
 * one switch per direction keyed by register address. AttachPanelRegisters hooks both directions
 * into a RegisterTable. Each address gets a contributor that rebuilds its value from the controls
 * on top of the table's current value, and one filler pushes every table value back into the
 * controls. ControlDiffersFromReader decides bold marking by comparing a control with the table,
 * or, for the TorveQZ boxes, with the flags the last reply stored in PanelState. The TX-level
 * helpers convert between the slider and the attenuation fields of register 0x15.
 */
#include "PanelRegisters.h"
#include "ReaderModel.h"

#include "RegisterTable.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Index of a selection control; `none` is used instead when the control reports a negative index,
// meaning nothing is selected.
int idx(const PanelValues& v, const char* name, int none = 0)
{
    const int i = v.index(name);
    return i < 0 ? none : i;
}

int bit(bool on, int b) { return on ? (1 << b) : 0; }

// Tenths of a second from a seconds edit, or -1 when the text is no number.
int tenths(const PanelValues& v, const char* name)
{
    bool ok = false;
    const double s = v.number(name, &ok);
    // Rounds to tenths and clamps to one byte: "1.25" gives 13, "30" gives 300 and so 255, and a
    // negative number gives 0.
    return ok ? int(std::clamp<long long>(qRound64(s * 10), 0, 255)) : -1;
}

} // namespace

const QList<int>& PanelRegisterAddresses()
{
    static const QList<int> a{0x01, 0x02, 0x15, 0x80, 0x83, 0x84, 0x85, 0x86, 0x88, 0x8A, 0x8B, 0x8D};
    return a;
}

int TxLevelRegisterBits(int sliderPosition)
{
    // The attenuation a (0-19 dB) splits into a count of 6 dB steps in bits 4-3, capped at 2, and
    // the remainder in bits 2-0. Position -13 gives a = 13, coarse 2, fine 1, so 0x11; position
    // -19 gives coarse 2, fine 7, so 0x17.
    const int a = std::clamp(-sliderPosition, 0, 19);
    const int coarse = std::min(2, a / 6);
    return coarse << 3 | (a - 6 * coarse);
}

int TxLevelSliderPosition(int registerValue)
{
    // Inverse of TxLevelRegisterBits, ignoring bits above 4: 0x11 gives -(6*2 + 1) = -13.
    return -(6 * ((registerValue >> 3) & 3) + (registerValue & 7));
}

QString TxLevelErpText(int sliderPosition, int readerType)
{
    // Treats p - a as dBm, converts it to mW, divides by 1.64 for the ERP figure and rounds to the
    // nearest 10 mW. A non-Duna reader at 0 dB gives 10^3.5 / 1.64 ≈ 1928, shown as "1930 mW ERP
    // (0 dB)".
    const int p = IsDuna(readerType) ? 31 : 35;
    const int a = -sliderPosition;
    const double mw = std::pow(10.0, (p - a) / 10.0) / 1.64;
    const long long erp = std::llround(mw / 10.0) * 10;
    return QStringLiteral("%1 mW ERP (%2 dB)").arg(erp).arg(sliderPosition);
}

int PanelRegisterValue(int address, int current, const PanelValues& v)
{
    // Each case masks `current` to keep the bits the panels do not own, then ORs in the control
    // fields; a control with no selection contributes 0 through idx.
    switch (address) {
    case 0x01:
        return (current & 0xF0) | (idx(v, "Decoding") & 3) << 2 | (idx(v, "Tari") & 3);
    case 0x02:
        return (current & 0x0C) | (idx(v, "TxPw") & 3) << 6 | (idx(v, "TxOne") & 3) << 4
               | (idx(v, "TxSession") & 3);
    case 0x15:
        return (current & ~0x1F) | TxLevelRegisterBits(v.position("SliderTxLevel"));
    case 0x80: {
        int r = current & 0x04;
        r |= bit(v.checked("chkHop"), 6);
        // One box drives both bits 5 and 4; the reverse direction and ControlDiffersFromReader
        // count it as checked when either bit is set.
        r |= v.checked("chkRunPower") ? 0x30 : 0;
        r |= bit(v.checked("chkRandomOff"), 3);
        r |= bit(v.checked("chkTargetSL"), 1);
        return r;
    }
    case 0x83: {
        const int q = v.index("Qvalue");
        // The auto entry writes 0x80, no selection writes 2, and any other index is written as it
        // stands.
        if (q == Items::kQvalueAuto)
            return 0x80;
        return q < 0 ? 2 : q;
    }
    case 0x84: {
        const int speed = v.index("Linkspeed");
        // No selection or the registers entry writes 15 into the low nibble.
        int r = (speed < 0 || speed == Items::kLinkspeedRegisters) ? 15 : speed;
        r |= bit(v.index("RxPreamble") == 1, 7);
        r |= (idx(v, "DivRatio") & 3) << 5;
        return r;
    }
    case 0x85: {
        const int q = v.index("Qmax");
        // No selection writes 4.
        return q < 0 ? 4 : q;
    }
    case 0x86: {
        int r = current & 0x4C;
        r |= bit(v.checked("chkSerialDump"), 0);
        r |= bit(v.checked("chkSerialRepeat"), 1);
        // The hold-time box is stored inverted: checked clears bit 4.
        r |= bit(!v.checked("chkRepeatHoldtime"), 4);
        r |= bit(v.checked("chkEnableVehicles"), 5);
        r |= bit(v.checked("chkAutoRelay"), 7);
        return r;
    }
    case 0x88: {
        bool ok = false;
        const int ms = v.integer("Offtime", &ok);
        // An Offtime text that is not an integer keeps the register as it is rather than writing
        // 0; a valid one is clamped to 16 bits.
        return ok ? std::clamp(ms, 0, 0xFFFF) : current;
    }
    case 0x8A:
        return std::clamp(v.position("SliderSqLevel"), 0, 255);
    case 0x8B: {
        const int t = tenths(v, "HoldTime");
        // A hold time that is not a number leaves the register unchanged, as does the vehicle time
        // below.
        return t < 0 ? current : t;
    }
    case 0x8D: {
        const int t = tenths(v, "VehicleTime");
        return t < 0 ? current : t;
    }
    default:
        return current;
    }
}

void PanelRegisterToControls(int address, int value, PanelValues& v)
{
    switch (address) {
    case 0x01:
        v.setIndex("Decoding", (value >> 2) & 3);
        v.setIndex("Tari", value & 3);
        break;
    case 0x02:
        v.setIndex("TxPw", (value >> 6) & 3);
        v.setIndex("TxOne", (value >> 4) & 3);
        v.setIndex("TxSession", value & 3);
        break;
    case 0x15:
        v.setPosition("SliderTxLevel", TxLevelSliderPosition(value));
        break;
    case 0x80:
        v.setChecked("chkHop", value & 0x40);
        v.setChecked("chkRunPower", value & 0x30);
        v.setChecked("chkRandomOff", value & 0x08);
        v.setChecked("chkTargetSL", value & 0x02);
        break;
    case 0x83:
        v.setIndex("Qvalue", std::clamp(value, 0, Items::kQvalueAuto));
        break;
    case 0x84:
        // Bit 3 set shows the registers entry, so the 15 written for that entry reads back as it;
        // otherwise the low nibble is the index.
        v.setIndex("Linkspeed", (value & 0x08) ? Items::kLinkspeedRegisters : (value & 0x0F));
        v.setIndex("RxPreamble", (value >> 7) & 1);
        // Bit 6 set shows index 2 whatever bit 5 holds; otherwise bit 5 gives index 0 or 1.
        v.setIndex("DivRatio", (value & 0x40) ? 2 : (value >> 5) & 1);
        break;
    case 0x85:
        v.setIndex("Qmax", std::clamp(value, 0, 7));
        break;
    case 0x86:
        v.setChecked("chkSerialDump", value & 0x01);
        v.setChecked("chkSerialRepeat", value & 0x02);
        v.setChecked("chkRepeatHoldtime", !(value & 0x10));
        v.setChecked("chkEnableVehicles", value & 0x20);
        v.setChecked("chkAutoRelay", value & 0x80);
        break;
    case 0x88:
        v.setText("Offtime", QString::number(value));
        break;
    case 0x8A:
        v.setPosition("SliderSqLevel", value);
        // The edit mirrors the slider, because ControlDiffersFromReader compares EditSqLevel, not
        // the slider.
        v.setText("EditSqLevel", QString::number(value));
        break;
    case 0x8B:
        // A register value of 10 shows as 1.0 second.
        v.setNumber("HoldTime", value / 10.0, 1);
        break;
    case 0x8D:
        v.setNumber("VehicleTime", value / 10.0, 1);
        break;
    default:
        break;
    }
}

void AttachPanelRegisters(RegisterTable& table, PanelValues& v)
{
    // The lambdas keep a reference to `v`, so the PanelValues must outlive the table's use of
    // these callbacks.
    for (int address : PanelRegisterAddresses())
        table.addControlsContributor(address, [address, &v](int current) {
            return PanelRegisterValue(address, current, v);
        });
    // The filler walks the same address list as the contributors, so both directions cover the
    // same registers.
    table.addControlsFiller([&v](const RegisterTable& t) {
        for (int address : PanelRegisterAddresses())
            PanelRegisterToControls(address, t.value(address), v);
    });
}

QStringList RegisterMarkedControls()
{
    // The TorveQZ boxes are not register fields; their marking comes from PanelState::lastQzFlags
    // instead.
    return {"chkSerialDump", "chkSerialRepeat", "chkEnableVehicles", "chkAutoRelay", "chkRepeatHoldtime",
            "chkHop", "chkRandomOff", "chkTargetSL", "chkRunPower", "HoldTime", "VehicleTime", "Offtime",
            "EditSqLevel", "chkTorveQZ_Enabled", "chkTorveQZ_Decimal", "chkTorveQZ_AddCustCode",
            "chkTorveQZ_ChkCustCode", "chkTorveQZ_OtherFormats"};
}

bool ControlDiffersFromReader(const QString& name, const PanelValues& v, const RegisterTable& table,
                              const PanelState& s)
{
    const int r80 = table.value(0x80), r86 = table.value(0x86);
    struct BitRule { const char* name; int reg; int bit; bool inverted; };
    static const BitRule bits[] = {
        {"chkSerialDump", 0x86, 0, false},  {"chkSerialRepeat", 0x86, 1, false},
        {"chkEnableVehicles", 0x86, 5, false}, {"chkAutoRelay", 0x86, 7, false},
        {"chkRepeatHoldtime", 0x86, 4, true}, {"chkHop", 0x80, 6, false},
        {"chkRandomOff", 0x80, 3, false},   {"chkTargetSL", 0x80, 1, false},
    };
    // Each bit box compares its checked state with its bit in 0x80 or 0x86, flipping the reported
    // bit for the inverted rule: chkRepeatHoldtime counts as checked when bit 4 is clear.
    for (const auto& b : bits)
        if (name == QLatin1String(b.name)) {
            const bool reported = ((b.reg == 0x80 ? r80 : r86) >> b.bit) & 1;
            return v.checked(name) != (b.inverted ? !reported : reported);
        }
    if (name == QLatin1String("chkRunPower"))
        return v.checked(name) != bool(r80 & 0x30);
    const char* qz[] = {"chkTorveQZ_Enabled", "chkTorveQZ_Decimal", "chkTorveQZ_AddCustCode",
                        "chkTorveQZ_ChkCustCode", "chkTorveQZ_OtherFormats"};
    // TorveQZ box b is compared with bit b of the flags from the last TorveQZ reply.
    for (int b = 0; b < 5; ++b)
        if (name == QLatin1String(qz[b]))
            return v.checked(name) != bool(s.lastQzFlags & (1 << b));
    auto numberDiffers = [&](int reg, double scale) {
        bool ok = false;
        const double n = v.number(name, &ok);
        // A text that is not a number always counts as differing; HoldTime "1.0" scales to 10 and
        // matches a register value of 10.
        return !ok || qRound64(n * scale) != table.value(reg);
    };
    if (name == QLatin1String("HoldTime"))
        return numberDiffers(0x8B, 10);
    if (name == QLatin1String("VehicleTime"))
        return numberDiffers(0x8D, 10);
    if (name == QLatin1String("Offtime"))
        return numberDiffers(0x88, 1);
    if (name == QLatin1String("EditSqLevel"))
        return numberDiffers(0x8A, 1);
    // Names outside these rules are never marked.
    return false;
}

void ApplyFactoryControls(PanelValues& v)
{
    using namespace Items;
    // Clears every control first, so anything not set below keeps its cleared state.
    v.clearAll();
    v.setChecked("chkAutoRelay", true);
    v.setText("HoldTime", "1");
    v.setText("VehicleTime", "5");
    v.setText("Offtime", "100");
    v.setChecked("chkRandomOff", true);
    v.setIndex("EditLedCtrlMode", LedAutomatic);
    v.setIndex("EditLedCtrl01", 1); // green
    v.setIndex("EditLedCtrl80", 4); // blue
    v.setChecked("chkSerialDump", true);
    v.setChecked("chkSerialRepeat", true);
    v.setChecked("chkEnableVehicles", true);
    v.setText("EditOutputMsgPrefix", "4001");
    for (const char* on : {"chkOutputMsgAddCRLF", "chkOutputMsgAddStat", "chkOutputMsgAddLen", "chkOutputMsgAddPC"})
        v.setChecked(on, true);
    v.setChecked("chkOutputMsgAddAntno", false);
    v.setChecked("chkHop", true);
    v.setChecked("chkRunPower", true);
    v.setIndex("EditAntCtrl", AntInternal);
    v.setPosition("SliderTxLevelVX", 28);
    v.setText("EditAntCfgInvCycles0", "1");
    v.setText("EditAntCfgInvCycles1", "1");
    v.setChecked("chkDIP8", true); // switch 8 is always on
}
