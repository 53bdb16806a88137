/*
 * Decides, from plain reader inputs and the current panel values, which side-bar panels, rows and
 * controls are shown or enabled, along with label texts, tool tips, unit suffixes and slider
 * ranges. ApplyPanelRules starts an empty PanelView and runs one rule function per panel in a
 * fixed order. show and enable record both the value and the fact that it was ruled, so the window
 * leaves alone any name that no rule mentions. Several rules also write back into PanelValues,
 * which can fire change handlers that ask for another pass. NonReentrantRunner turns such nested
 * requests into one repeat of the running pass.
 */
#include "PanelRules.h"
#include "ReaderModel.h"

#include "PanelRegisters.h"

#include "UCustCodes.h"
#include "URequirements.h"

#include <algorithm>
#include <exception>

namespace {

using namespace Items;

// Firmware versions compare as plain integers written in hex form, e.g. 0x279 >= 0x254; the
// default 0x999 of PanelRuleInputs passes every check in this file.
bool fwAtLeast(const PanelRuleInputs& in, int version) { return in.firmware >= version; }

void rulesPanels(const PanelRuleInputs& in, PanelView& view)
{
    // Torve mode counts as expert here, so it sees every expert panel and also the transceiver
    // panel below.
    const bool expert = in.userMode == UserModeExpert || in.userMode == UserModeTorve;
    for (const char* always : {"CPanelReadData", "CPanelTorveQZ", "CPanelRelay", "CPanelLedCtrl"})
        view.show(always, true);
    for (const char* expertOnly :
         {"CPanelOutput", "CPanelOutputExtra", "CPanelOutputMsg", "CPanelFrequency", "CPanelReadRange"})
        view.show(expertOnly, expert);
    // The antenna panel needs both expert (or Torve) mode and a Vexa reader type.
    view.show("CPanelAntenna", expert && IsVexa(in.readerType));
    view.show("CPanelTransceiver", in.userMode == UserModeTorve);
    // A collapsed panel's contents take no input.
    for (const QString& panel : CollapsiblePanels())
        view.enable(InnerPanelOf(panel), in.expanded.contains(panel));
}

// Only the Custom preset reveals the Select and Read sub-panels; the ANY TAG preset also hides the
// password and AES key panels further down.
void rulesReadData(const PanelRuleInputs& in, PanelValues& v, PanelView& view)
{
    const int preset = v.index("ReadData");
    const bool custom = preset == Custom;
    const bool anyTag = preset == AnyTag;
    view.show("PanelSelectEnable", custom);
    view.show("PanelReadEnable", custom);

    const bool select = custom && v.checked("chkSelectEnable");
    for (const char* n : {"PanelSelMode", "PanelSelInfo", "SelectMode", "SelectBank", "lblSelectBank", "lblSelectMode"})
        view.show(n, select);
    // Select mode is fixed on older firmware: below 0x279 for non-Vexa readers and below 0x330 for
    // Vexa. E.g. a Vexa at 0x320 gets SelectMode forced to Matching, with its combo disabled.
    const bool oldSelect = (!IsVexa(in.readerType) && !fwAtLeast(in, 0x279))
                           || (IsVexa(in.readerType) && !fwAtLeast(in, 0x330));
    view.enable("SelectMode", !oldSelect);
    if (oldSelect)
        v.setIndex("SelectMode", Matching);
    const int selBank = v.index("SelectBank");
    // Pointer and mask rows need a bank index in 0..3 (RES, EPC, TID, USER); index -1, meaning
    // nothing chosen, hides them.
    const bool selectMask = select && selBank >= 0 && selBank <= 3;
    for (const char* n : {"SelectPointer", "SelectMask", "lblSelectPointer", "lblSelectMask"})
        view.show(n, selectMask);

    if (IsVexa(in.readerType)) {
        // The long-range model reads tag memory and authenticates with one
        // antenna at a time, and not both in one inventory.
        const bool bothAntennas = v.index("EditAntCtrl") == AntBoth;
        // With both antennas, both checks are cleared, and the enables below then keep them locked
        // off.
        if (bothAntennas) {
            v.setChecked("chkReadEnable", false);
            v.setChecked("chkAuthKey", false);
        }
        // If both were checked, Read gives way and AES stays.
        if (v.checked("chkReadEnable") && v.checked("chkAuthKey"))
            v.setChecked("chkReadEnable", false);
        // Each check is disabled while the other is on, so the user cannot turn both on again.
        view.enable("chkReadEnable", !bothAntennas && !v.checked("chkAuthKey"));
        view.enable("chkAuthKey", !bothAntennas && !v.checked("chkReadEnable"));
        // On Vexa the access password check is not the user's choice: it follows Read or AES, and
        // the lines below read it back.
        v.setChecked("chkAccessPwd", v.checked("chkAuthKey") || v.checked("chkReadEnable"));
        view.hints["ReadWordLen"] = QStringLiteral("Number of words to read");
    } else {
        view.enable("chkReadEnable", true);
        view.enable("chkAuthKey", true);
        view.hints["ReadWordLen"] = QStringLiteral("Number of words to read (0=read all)");
    }

    const bool access = v.checked("chkAccessPwd");
    // Vexa readers never show the access password panel, even though chkAccessPwd is forced on
    // there.
    view.show("PanelAccessPwd", !anyTag && !IsVexa(in.readerType));
    // The edit button and the password field swap on the editing flag, so at most one of them
    // shows.
    view.show("btnEditAccessPwd", custom && access && !v.editing("AccessPwd"));
    view.show("AccessPwd", custom && access && v.editing("AccessPwd"));
    // The kill password panel appears only for reader types numerically below kReaderVexa.
    view.show("PanelKillPwd", access && in.readerType < kReaderVexa);
    view.show("chkKillPwd", access);
    const bool kill = access && v.checked("chkKillPwd");
    view.show("btnEditKillPwd", custom && kill && !v.editing("KillPwd"));
    view.show("KillPwd", custom && kill && v.editing("KillPwd"));

    const bool aes = v.checked("chkAuthKey");
    view.show("PanelAuthKey", !anyTag);
    view.show("PanelAuthDiversify", custom && aes);
    view.show("btnEditAuthKey", custom && aes && !v.editing("AuthKey"));
    view.show("AuthKey", custom && aes && v.editing("AuthKey"));

    const bool read = custom && v.checked("chkReadEnable");
    for (const char* n : {"PanelReadInfo", "ReadBank", "lblReadBank"})
        view.show(n, read);
    const int readBank = v.index("ReadBank");
    const bool readRange = read && readBank >= 0 && readBank <= 3;
    for (const char* n : {"ReadWordAddr", "ReadWordLen", "lblReadWordAddr", "lblReadWordLen"})
        view.show(n, readRange);
    view.show("PanelReadDataButtons", true);
}

// The QZ controls need firmware 0x254 or newer; older firmware shows only the requirements panel.
void rulesQz(const PanelRuleInputs& in, PanelValues& v, const PanelState& s, const CustomerCodeList& codes,
             PanelView& view)
{
    const bool supported = fwAtLeast(in, 0x254);
    view.show("PanelTorveQZRequirements", !supported);
    view.show("PanelTorveQZEnable", supported);
    view.show("PanelTorveQZButtons", supported);
    view.show("PanelTorveQZFlags", v.checked("chkTorveQZ_Enabled"));
    view.show("PanelPICSelect", IsVexa(in.readerType));
    view.show("PanelPICSwitches", IsVexa(in.readerType));
    // The shape is lime while the kept 0x312 reply reported the CORVANE mode, silver otherwise.
    view.texts["ShapePICSelect"] = s.corvaneMode ? QStringLiteral("lime") : QStringLiteral("silver");
    // DIP switch 8 is forced on and locked on every pass, whatever a reply set.
    v.setChecked("chkDIP8", true);
    view.enable("chkDIP8", false);
    // The label widget replaces this by "Click here to edit customer-codes"
    // when it does not fit.
    view.texts["lblCustCode"] = codes.labelText();
}

void rulesRelayOutput(const PanelRuleInputs& in, PanelView& view)
{
    view.show("chkAutoRelay", !in.osdp);
    view.enable("chkSerialRepeat", !in.osdp);
    view.show("PanelVexaFlags", IsVexa(in.readerType));
    view.show("PanelOutputButtons", true);
}

void rulesLed(const PanelRuleInputs& in, const PanelValues& v, PanelView& view)
{
    // Firmware below 0x252 disables the direct and 42 panels; whether they show is decided below
    // by the mode.
    const bool newFirmware = fwAtLeast(in, 0x252);
    view.enable("PanelLedCtrlDirect", newFirmware);
    view.enable("PanelLedCtrl42", newFirmware);
    // Reader types from kReaderDuna up have LED control. The mode then picks the detail panels:
    // Direct shows the direct panel, Remote shows 42 and 81, and Automatic shows 81 only. OSDP
    // hides all of them.
    const bool capable = in.readerType >= kReaderDuna;
    const int mode = v.index("EditLedCtrlMode");
    view.show("PanelLedCtrlRequirements", IsFirstModel(in.readerType));
    view.show("PanelLedCtrlButtons", capable);
    view.show("PanelLedCtrlSelect", capable && !in.osdp);
    view.show("PanelLedCtrlDirect", capable && !in.osdp && mode == LedDirect);
    view.show("PanelLedCtrl42", capable && !in.osdp && mode == LedRemote);
    view.show("PanelLedCtrl81", capable && !in.osdp && (mode == LedRemote || mode == LedAutomatic));
    view.show("PanelLedBrightness", IsLongRangeFamily(in.readerType));
}

void rulesExtraOutput(const PanelRuleInputs& in, const PanelValues& v, PanelView& view)
{
    const int protocol = v.index("EditOutputExtraSelect");
    // An index of -1 (no selection) also counts as disabled.
    const bool disabled = protocol <= ExtraDisabled;
    // Below firmware 0x213 the selectors hide only while the protocol is disabled. E.g. at 0x210,
    // Wiegand keeps the panel available, while Disabled shows the requirements panel instead. OSDP
    // always hides it.
    const bool available = !in.osdp && !(disabled && !fwAtLeast(in, 0x213));
    view.show("PanelOutputExtraRequirements", !available);
    view.show("PanelOutputExtraSelect", available);
    view.show("PanelOutputExtraButtons", available);
    const bool alignRow = available && !disabled;
    view.show("PanelOutputExtraSource", alignRow);
    view.show("PanelOutputExtraAlign", alignRow);
    view.show("PanelOutputExtraConstEnable", alignRow);
    // Full alignment sends the whole number, so the length row hides.
    view.show("PanelOutputExtraLen", alignRow && v.index("EditOutputExtraAlign") != AlignFull);
    view.show("PanelOutputExtraConst", available && v.checked("chkOutputExtraConstEnable"));
    const bool wiegand = protocol == ExtraWiegand, magstripe = protocol == ExtraMagstripe;
    for (const char* n : {"EditOutputExtraCLen", "lblOutputExtraCLen", "PanelWiegandFlags"})
        view.show(n, alignRow && wiegand);
    // A ReaderIdentity is built from the inputs only to ask FeatureAvailable about the Wiegand
    // overrule option.
    ReaderIdentity id;
    id.ReaderType = uint8_t(in.readerType);
    id.FirmwareVersion = in.firmware;
    view.enable("chkWiegandOverrule", FeatureAvailable(FeatureWiegandOverrule, id));
    view.show("PanelMagstripeFlags", alignRow && magstripe);
    view.show("PanelWiegandInfo", available && wiegand);
    // Wiegand texts are set only while Wiegand is selected; otherwise the view carries no text for
    // those labels.
    if (wiegand) {
        const WiegandInfo info = WiegandInfoText(v);
        view.texts["LabelWiegandInfo1"] = info.title;
        view.texts["LabelWiegandInfo2"] = info.layout;
        view.hints["LabelWiegandInfo2"] = info.layout;
    }
    view.enable("chkMagstripeBin2Bcd", fwAtLeast(in, 0x261));
    view.show("LabelMagstripeBin2Bcd", v.checked("chkMagstripeBin2Bcd"));
    view.texts["LabelMagstripeBin2Bcd"] = MagstripeBin2BcdText(v);
    // Length and offset count bits for Wiegand and digits for magstripe, and they have no unit
    // when the output is disabled.
    const QString unit = wiegand ? QStringLiteral(" bits") : magstripe ? QStringLiteral(" digits") : QString();
    view.suffixes["EditOutputExtraLen"] = unit;
    view.suffixes["EditOutputExtraOffset"] = unit;
}

void rulesOutputMessage(const PanelRuleInputs& in, const PanelValues& v, PanelView& view)
{
    const bool supported = fwAtLeast(in, 0x251);
    const bool deister = v.checked("chkOutputMsgDeister");
    view.show("PanelOutputMsgRequirements", !supported);
    view.show("PanelOutputMsgSource", supported);
    view.show("PanelOutputMsgPrefix", supported && !in.osdp);
    view.show("PanelOutputMsgButtons", supported);
    // Sources above All (EPC number, Custom read data) show the alignment row and lock the PC
    // option.
    const bool alignRow = supported && v.index("EditOutputMsgSource") > MsgAll;
    view.show("PanelOutputMsgAlign", alignRow);
    // The Deister format hides the suffix and the flags; the Deister panel itself is always
    // hidden.
    view.show("PanelOutputMsgSuffix", supported && !deister && !in.osdp);
    view.show("PanelOutputMsgFlags", supported && !deister);
    view.show("chkOutputMsgAddPC", fwAtLeast(in, 0x281));
    view.enable("chkOutputMsgAddPC", !alignRow);
    view.show("PanelOutputMsgAddAntNo", IsVexa(in.readerType) && fwAtLeast(in, 0x322));
    view.show("PanelOutputMsgDeister", false);
    for (const char* n : {"EditOutputMsgLen", "EditOutputMsgOffset", "lblOutputMsgLen", "lblOutputMsgOffset",
                          "chkOutputMsgAddAntno"})
        view.enable(n, true);
}

void rulesFrequency(const PanelRuleInputs& in, const PanelValues& v, PanelView& view)
{
    view.enable("PanelFrequencyRegion", in.connected);
    // The region combo needs a connection and a configured region; without a configured region,
    // the hopping and channel options hide as well.
    view.enable("EditRegion", in.connected && in.regionConfigured);
    view.show("chkHop", in.regionConfigured);
    view.show("PanelFrequencyOptions", in.regionConfigured);
    view.enable("btnSetFrequency", in.regionConfigured);
    view.show("PanelFrequencyChannel", in.regionConfigured && !v.checked("chkHop"));
    view.show("PanelFrequencyButtons", true);
}

// Records the range in the view and clamps the stored position into it, e.g. a position of 35 with
// range 0..30 becomes 30; the clamp writes back into the values.
void setSlider(PanelValues& v, PanelView& view, const char* name, int minimum, int maximum)
{
    view.sliders[name] = {minimum, maximum};
    // A slider cannot hold a position outside its range.
    v.setPosition(name, std::clamp(v.position(name), minimum, maximum));
}

void rulesRadio(const PanelRuleInputs& in, PanelValues& v, PanelView& view)
{
    const bool vexa = IsVexa(in.readerType);
    const int ant = v.index("EditAntCtrl");
    const bool internal = ant == AntBoth || ant == AntInternal;
    const bool external = ant == AntBoth || ant == AntExternal;
    view.show("PanelRRangeSqLevel", true);
    view.show("PanelRRangeButtons", true);
    view.show("PanelRRangeTxLevel", !vexa);
    view.show("PanelRRangeTxLevelVX", vexa && internal);
    // Ranges: squelch is 0..80 on Vexa and 0..30 otherwise. The Vexa TX level is 0..30 in Torve
    // mode and 0..28 otherwise. Other readers get -19..0 in Torve mode and -19..-2 otherwise.
    setSlider(v, view, "SliderSqLevel", 0, vexa ? 80 : 30);
    const bool factory = in.userMode == UserModeTorve;
    if (vexa)
        setSlider(v, view, "SliderTxLevelVX", 0, factory ? 30 : 28);
    else
        setSlider(v, view, "SliderTxLevel", -19, factory ? 0 : -2);
    // The ERP caption is always derived from SliderTxLevel, even on Vexa readers.
    view.texts["lblTxLevelERP"] = TxLevelErpText(v.position("SliderTxLevel"), in.readerType);
    view.show("PanelAntennaCtrl", vexa);
    view.show("PanelAntennaCfg0", vexa && internal);
    view.show("PanelAntennaCfg1", vexa && external);
    view.show("PanelTransceiverQ", true);
    // The Qmax row shows only while Qvalue is on its Auto select entry.
    view.show("PanelTransceiverQMax", v.index("Qvalue") == kQvalueAuto);
    view.show("PanelTransceiverLink", IsSolaOrDuna(in.readerType));
    view.show("PanelFrequencyOptions2", factory);
}

} // namespace

const QStringList& CollapsiblePanels()
{
    // Built once, on the first call.
    static const QStringList panels{"CPanelReadData", "CPanelTorveQZ",    "CPanelRelay",     "CPanelLedCtrl",
                                    "CPanelOutput",   "CPanelOutputExtra", "CPanelOutputMsg", "CPanelFrequency",
                                    "CPanelReadRange", "CPanelAntenna",   "CPanelTransceiver"};
    return panels;
}

QString InnerPanelOf(const QString& collapsiblePanel)
{
    // mid(6) drops the six letters of CPanel, so CPanelTorveQZ becomes PanelTorveQZ2.
    return QStringLiteral("Panel") + collapsiblePanel.mid(6) + QStringLiteral("2");
}

// Example: Right alignment, length 26, a 4-bit constant before the data and parity on give the
// layout P CCCC followed by 26 N and then P, with the title Wiegand 32-bit (26 + 4 + 2). With Full
// alignment the data length is unknown, so only constant and parity bits are counted, e.g. Wiegand
// X+2-bit.
WiegandInfo WiegandInfoText(const PanelValues& v)
{
    const bool full = v.index("EditOutputExtraAlign") == AlignFull;
    // The length clamps to 0..255 and the constant to 0..32; a non-numeric edit reads as 0.
    const int length = full ? 0 : std::clamp(v.integer("EditOutputExtraLen"), 0, 255);
    QString text = full ? QStringLiteral("NNNNNNNN...NNNNNNNN") : QString(length, QLatin1Char('N'));
    int bits = length;
    if (v.checked("chkOutputExtraConstEnable")) {
        const int c = std::clamp(v.integer("EditOutputExtraCLen"), 0, 32);
        const QString constant(c, QLatin1Char('C'));
        // The separating space is added even when the constant length is 0.
        text = v.index("EditOutputExtraCPos") == ConstAfter ? text + ' ' + constant : constant + ' ' + text;
        bits += c;
    }
    if (v.checked("chkWiegandAddParity")) {
        text = QStringLiteral("P ") + text + QStringLiteral(" P");
        bits += 2;
    }
    const QString title = full ? QStringLiteral("Wiegand X+%1-bit (X=data length)").arg(bits)
                               : QStringLiteral("Wiegand %1-bit").arg(bits);
    return {title, text};
}

QString MagstripeBin2BcdText(const PanelValues& v)
{
    bool ok = false;
    const int digits = v.integer("EditOutputExtraLen", &ok);
    // Decimal digits are computed in integer arithmetic as digits/5 + digits + 1, so 10 gives 13
    // and 16 gives 20. A non-numeric or out-of-range length gives the limit text.
    if (ok && digits >= 1 && digits <= 16)
        return QStringLiteral("%1 hex digits = %2 dec digits !!!").arg(digits).arg(digits / 5 + digits + 1);
    return QStringLiteral("Max. 16 hex digits !!!");
}

PanelView ApplyPanelRules(const PanelRuleInputs& in, PanelValues& values, const PanelState& state,
                          const CustomerCodeList& codes)
{
    // A fresh view on each call, so nothing carries over from the previous pass.
    PanelView view;
    rulesPanels(in, view);
    rulesReadData(in, values, view);
    rulesQz(in, values, state, codes, view);
    rulesRelayOutput(in, view);
    rulesLed(in, values, view);
    rulesExtraOutput(in, values, view);
    rulesOutputMessage(in, values, view);
    rulesFrequency(in, values, view);
    rulesRadio(in, values, view);
    return view;
}

void NonReentrantRunner::run()
{
    // A call made while a pass runs only records the request.
    if (m_running) {
        m_again = true;
        return;
    }
    m_running = true;
    m_again = false;
    std::exception_ptr error;
    try {
        m_pass();
    } catch (...) {
        // The exception is held back for now, so the repeat and the flag reset still happen.
        error = std::current_exception();
    }
    // Exactly one more pass, so a pass that keeps asking cannot loop.
    if (m_again) {
        m_again = false;
        try {
            m_pass();
        } catch (...) {
            // The first exception wins; a later one from the repeat is dropped.
            if (!error)
                error = std::current_exception();
        }
    }
    // Flags are reset before rethrowing, so the runner accepts new runs after a failure; a request
    // made during the repeat is discarded here.
    m_running = false;
    m_again = false;
    if (error)
        std::rethrow_exception(error);
}
