#include "SetCommands.h"

#include "UCustCodes.h"
#include "UTools.h"

#include <QtMath>
#include <algorithm>

namespace {

QString hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }
QString hex4(int v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }

bool isHex(const QString& text)
{
    for (QChar c : text)
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return false;
    return true;
}

TCommandMessage fail(TCommandMessage m, const QString& error, const QString& focus)
{
    m.Valid = false;
    m.CommandText.clear();
    m.ErrorText = error;
    m.FocusControl = focus;
    return m;
}

TCommandMessage done(TCommandMessage m, const QString& text)
{
    m.Valid = true;
    m.CommandText = text;
    return m;
}

// -1 for text that is not a whole number.
int intOf(const PanelValues& v, const QString& name)
{
    bool ok = false;
    const int n = v.integer(name, &ok);
    return ok ? n : -1;
}

TCommandMessage buildReadData(const SetCommandContext& ctx)
{
    using namespace Items;
    const PanelValues& v = ctx.values;
    TCommandMessage m;
    int flags = 0, bank = 0, start = 0, count = 0, selBank = 0, pointer = 0;
    QString mask, access, kill;

    const int preset = v.index("ReadData");
    if (preset == Torve || preset == TorveTwofold) {
        bank = preset == Torve ? 4 : 6;
        if (preset == TorveTwofold)
            SetRequirement(FeatureTorveTwofold, m, "ReadData");
        flags = 0x80;
        if (v.checked("chkAccessPwd")) {
            flags |= 0x10;
            if (v.checked("chkKillPwd"))
                flags |= 0x20;
        }
        if (v.checked("chkAuthKey")) {
            flags |= 0x08;
            SetRequirement(FeatureGen2V2Aes, m, "chkAuthKey");
        }
    } else if (preset == Custom) {
        if (v.checked("chkReadEnable")) {
            bank = v.index("ReadBank");
            start = intOf(v, "ReadWordAddr");
            count = intOf(v, "ReadWordLen");
            flags = 0x80;
        }
        if (v.checked("chkSelectEnable")) {
            flags |= 0x40;
            if (v.index("SelectMode") == NonMatching)
                flags |= 0x01;
            selBank = v.index("SelectBank");
            pointer = intOf(v, "SelectPointer");
            mask = v.text("SelectMask").trimmed().toUpper();
        }
        if (v.checked("chkAccessPwd")) {
            flags |= 0x10;
            if (v.editing("AccessPwd")) {
                access = v.text("AccessPwd").trimmed().toUpper();
                if (access.size() != 8 || !isHex(access))
                    return fail(m, "Error: access password must be 4 bytes", "AccessPwd");
            }
            if (v.checked("chkKillPwd")) {
                flags |= 0x20;
                if (v.editing("KillPwd")) {
                    kill = v.text("KillPwd").trimmed().toUpper();
                    if (kill.size() != 8 || !isHex(kill))
                        return fail(m, "Error: kill password must be 4 bytes", "KillPwd");
                }
            }
        }
        if (v.checked("chkAuthKey")) {
            flags |= 0x08;
            if (!v.checked("chkDiversifyKey"))
                flags |= 0x04;
            SetRequirement(FeatureGen2V2Aes, m, "chkAuthKey");
        }
        if (flags & 0x40) {
            if (selBank < 0 || selBank > 3)
                return fail(m, "Error: invalid memory bank", "SelectBank");
            if (pointer < 0 || pointer > 127)
                return fail(m, "Error: bit pointer must be <= 127", "SelectPointer");
            // The edit takes up to 8 hex digits; a restored file may hold anything.
            if (mask.size() > 8 || !isHex(mask))
                return fail(m, "Error: select mask must be up to 8 hexadecimal digits", "SelectMask");
        }
        if (flags & 0x80) {
            if (bank < 0 || bank > 3)
                return fail(m, "Error: invalid memory bank", "ReadBank");
            if (start < 0 || start > 255)
                return fail(m, "Error: invalid start address", "ReadWordAddr");
            if (count < 0 || count > 64 || (count == 0 && ctx.identity.isVexa()))
                return fail(m, "Error: invalid number of words", "ReadWordLen");
        }
    }

    const int maskLength = 4 * int(mask.size());
    mask = mask.leftJustified(8, QLatin1Char('0'));
    if (!kill.isEmpty() && access.isEmpty())
        access = QStringLiteral("00000000");
    return done(m, hex4(0x0102) + hex2(flags) + hex2(bank) + hex2(start) + hex2(count) + hex2(selBank)
                       + hex2(pointer) + hex2(maskLength) + mask + access + kill);
}

TCommandMessage buildAesKey(const SetCommandContext& ctx)
{
    const PanelValues& v = ctx.values;
    TCommandMessage m;
    if (v.index("ReadData") != Items::Custom || !v.checked("chkAuthKey") || !v.editing("AuthKey"))
        return done(m, QString()); // nothing to send: the reader keeps its key
    // Only a key that is actually sent needs the feature, so that a Set of the
    // read data on older firmware is not refused for a key it does not carry.
    SetRequirement(FeatureGen2V2Aes, m, "chkAuthKey");
    const QString key = v.text("AuthKey").trimmed().toUpper();
    if (key.size() != 32 || !isHex(key))
        return fail(m, "Error: key must be 16 bytes", "AuthKey");
    return done(m, hex4(0x0155) + key);
}

TCommandMessage buildTorveQz(const SetCommandContext& ctx)
{
    TCommandMessage m;
    SetRequirement(FeatureDecodeTorveQz, m, "chkTorveQZ_Enabled");
    return done(m, hex4(0x010D) + hex2(TorveQzFlagsByte(ctx.values)));
}

TCommandMessage buildCustomerCodes(const SetCommandContext& ctx)
{
    TCommandMessage m;
    SetRequirement(FeatureDecodeTorveQz, m, "CPanelTorveQZ");
    const CustomerCodeList& list = ctx.customerCodes;
    const int k = std::clamp(std::min(list.count(), CustomerCodeCapacity(ctx.identity.ReaderType)), 0,
                             CustomerCodeList::kMaxEntries);
    QString text = hex4(0x020C) + hex2(k);
    for (int i = 0; i < k; ++i)
        text += hex2(list.entry(i).kind) + hex4(list.entry(i).word);
    return done(m, text);
}

TCommandMessage buildExtraOutput(const SetCommandContext& ctx)
{
    using namespace Items;
    const PanelValues& v = ctx.values;
    TCommandMessage m;
    SetRequirement(FeatureExtraOutput, m, "EditOutputExtraSelect");
    const int protocol = std::max(0, v.index("EditOutputExtraSelect"));
    QString text = hex4(0x010B) + hex2(protocol);
    if (protocol == ExtraDisabled)
        return done(m, text);

    int flags = v.index("EditOutputExtraSource") == SourceCustom ? 0x40 : 0;
    int length = 0, offset = 0;
    const int align = v.index("EditOutputExtraAlign");
    if (align != AlignFull) {
        if (align == AlignLeft)
            flags |= 0x80;
        length = intOf(v, "EditOutputExtraLen");
        if (length != 0)
            offset = intOf(v, "EditOutputExtraOffset");
    }
    if (protocol == ExtraWiegand) {
        if (length < 0 || length > 255)
            return fail(m, "Error: Invalid data length. Max. 255 bits", "EditOutputExtraLen");
        if (offset < 0 || offset > 255)
            return fail(m, "Error: Invalid offset. Max. 255 bits", "EditOutputExtraOffset");
        if (v.checked("chkWiegandAddParity"))
            flags |= 0x01;
        if (v.checked("chkWiegandOverrule"))
            flags |= 0x10;
    } else if (protocol == ExtraMagstripe) {
        if (length < 0 || length > 63)
            return fail(m, "Error: Invalid data length. Max. 63 digits", "EditOutputExtraLen");
        if (length > 16 && v.checked("chkMagstripeBin2Bcd"))
            return fail(m, "Error: Invalid data length. Max. 16 digits when data convert enabled",
                        "EditOutputExtraLen");
        if (offset < 0 || offset > 63)
            return fail(m, "Error: Invalid offset. Max. 63 digits", "EditOutputExtraOffset");
        length *= 4;
        offset *= 4;
        if (v.checked("chkMagstripeAddSSL"))
            flags |= 0x01;
        if (v.checked("chkMagstripeAddPPA"))
            flags |= 0x02;
        if (v.checked("chkMagstripeBin2Bcd"))
            flags |= 0x04;
    }
    const bool constant = v.checked("chkOutputExtraConstEnable");
    if (constant && v.index("EditOutputExtraCPos") == ConstAfter)
        flags |= 0x20;
    text += hex2(flags) + hex2(length) + hex2(offset);
    if (constant) {
        const int c = std::clamp(intOf(v, "EditOutputExtraCLen"), 0, 32);
        if (c != 0) {
            bool ok = false;
            const qulonglong value = v.text("EditOutputExtraCVal").trimmed().toULongLong(&ok);
            if (!ok || value > 0xFFFFFFFFull)
                return fail(m, "Error: Invalid constant value. Max. 32 bits", "EditOutputExtraCVal");
            text += hex2(c) + hex4(int(value >> 16)) + hex4(int(value & 0xFFFF));
        }
    }
    return done(m, text);
}

TCommandMessage buildOutputMessage(const SetCommandContext& ctx)
{
    using namespace Items;
    const PanelValues& v = ctx.values;
    TCommandMessage m;
    const bool deister = v.checked("chkOutputMsgDeister");
    if (deister)
        SetRequirement(FeatureDeisterProtocol, m, "chkOutputMsgDeister");
    else
        SetRequirement(FeatureOutputMessageFormat, m);

    int flags = 0, length = 0, offset = 0;
    const int source = v.index("EditOutputMsgSource");
    if (source > MsgAll) {
        length = intOf(v, "EditOutputMsgLen");
        if (v.index("EditOutputMsgAlign") == MsgLeft)
            flags |= 0x80;
        if (length != 0)
            offset = intOf(v, "EditOutputMsgOffset");
        if (length < 0 || length > 255)
            return fail(m, "Error: Invalid data length. Max. 255 bytes", "EditOutputMsgLen");
        if (offset < 0 || offset > 255)
            return fail(m, "Error: Invalid offset. Max. 255 bytes", "EditOutputMsgOffset");
    }
    if (source == MsgCustom)
        flags |= 0x40;
    if (v.checked("chkOutputMsgAddAntno"))
        flags |= 0x20;
    if (!v.checked("chkOutputMsgAddLen"))
        flags |= 0x01;
    if (!v.checked("chkOutputMsgAddStat"))
        flags |= 0x02;
    if (!v.checked("chkOutputMsgAddCRLF"))
        flags |= 0x04;
    if (!v.checked("chkOutputMsgAddPC"))
        flags |= 0x08;
    if (deister)
        flags |= 0x10;

    QString text = hex4(0x0203) + hex2(flags) + hex2(length) + hex2(offset);
    for (const char* edit : {"EditOutputMsgPrefix", "EditOutputMsgSuffix"}) {
        const QString chars = UnescapeControlChars(v.text(edit)).left(4);
        // The block carries one byte a character: a character it cannot
        // carry would go out as NUL.
        for (QChar c : chars)
            if (c.unicode() > 0xFF)
                return fail(m, QStringLiteral("Error: the %1 can only hold Latin-1 characters")
                                   .arg(QLatin1String(edit).endsWith(QLatin1String("Prefix")) ? QStringLiteral("prefix")
                                                                                               : QStringLiteral("suffix")),
                            QLatin1String(edit));
        text += hex2(int(chars.size()));
        for (int i = 0; i < 4; ++i)
            text += hex2(i < chars.size() ? chars.at(i).unicode() : 0);
    }
    return done(m, text);
}

TCommandMessage buildLed(const SetCommandContext& ctx)
{
    const PanelValues& v = ctx.values;
    TCommandMessage m;
    SetRequirement(FeatureLedControl, m);
    int bytes[4] = {0, 0, 0, 0};
    const int mode = v.index("EditLedCtrlMode");
    if (mode == Items::LedDirect) {
        bytes[0] = 0x80 + std::max(0, v.index("EditLedCtrlDirect"));
        for (int i = 1; i <= 3; ++i)
            bytes[i] = uint8_t(ctx.state.led.at(i));
    } else {
        bytes[0] = std::max(0, mode);
        const std::pair<const char*, int> conditions[] = {
            {"EditLedCtrl01", 0}, {"EditLedCtrl02", 1}, {"EditLedCtrl40", 6}, {"EditLedCtrl80", 7}};
        for (const auto& [name, bit] : conditions) {
            const int colour = std::max(0, v.index(name));
            for (int plane = 0; plane < 3; ++plane)
                if (colour & (1 << plane))
                    bytes[1 + plane] |= 1 << bit;
        }
    }
    QString text = hex4(0x0201);
    for (int b : bytes)
        text += hex2(b);
    text += hex2(0);
    if (ctx.identity.isLongRange()) {
        const int percent = LedBrightnessPercent(v.position("SliderLedBrightness"));
        text += hex2(percent) + hex2(percent) + hex2(percent);
    }
    return done(m, text);
}

TCommandMessage buildAntennaSelect(const SetCommandContext& ctx)
{
    TCommandMessage m;
    SetRequirement(FeatureAntennaControl, m);
    const int index = ctx.values.index("EditAntCtrl");
    if (index < 0)
        return fail(m, "Error: no antenna selected", "EditAntCtrl");
    return done(m, hex4(0x0202) + hex2(index));
}

TCommandMessage buildAntennaConfig(const SetCommandContext& ctx, int antenna)
{
    const PanelValues& v = ctx.values;
    TCommandMessage m;
    SetRequirement(FeatureAntennaConfig, m);
    const QString power = QString("EditAntCfgPowerLevel%1").arg(antenna);
    const QString dwell = QString("EditAntCfgDwellTime%1").arg(antenna);
    const QString cycles = QString("EditAntCfgInvCycles%1").arg(antenna);
    bool ok = false;
    const double dB = v.number(power, &ok);
    const long long tenths = qRound64(dB * 10);
    if (!ok || tenths < 0 || tenths > 0xFFFF)
        return fail(m, "Error: invalid output power", power);
    const int dwellMs = intOf(v, dwell);
    if (dwellMs < 0 || dwellMs > 0xFFFF)
        return fail(m, "Error: invalid dwell time", dwell);
    const int cycleCount = intOf(v, cycles);
    if (cycleCount < 0 || cycleCount > 0xFFFF)
        return fail(m, "Error: invalid number of inventory cycles", cycles);
    return done(m, QStringLiteral("%1").arg(0x031400 + antenna, 6, 16, QLatin1Char('0')).toUpper()
                       + hex4(int(tenths)) + hex4(dwellMs) + hex4(cycleCount));
}

TCommandMessage buildVexaFlags(const SetCommandContext& ctx)
{
    TCommandMessage m;
    SetRequirement(FeatureVexaOptions, m);
    int flags = ctx.values.index("EditIFSelect") == Items::IfTcp ? 1 : 0;
    if (ctx.values.checked("chkVexaFlagsClkDbl"))
        flags |= 2;
    return done(m, hex4(0x0311) + hex2(flags));
}

TCommandMessage buildDipSwitches(const SetCommandContext& ctx)
{
    TCommandMessage m;
    SetRequirement(FeaturePicSwitches, m);
    return done(m, hex4(0x0313) + hex2(DipSwitchByte(ctx.values)) + hex2(0x01));
}

} // namespace

uint8_t DipSwitchByte(const PanelValues& v)
{
    uint8_t b = 0x80; // switch 8 is always on
    for (int sw = 1; sw <= 7; ++sw)
        if (v.checked(QString("chkDIP%1").arg(sw)))
            b |= uint8_t(1 << (sw - 1));
    return b;
}

uint8_t TorveQzFlagsByte(const PanelValues& v)
{
    uint8_t b = 0;
    const char* boxes[] = {"chkTorveQZ_Enabled", "chkTorveQZ_Decimal", "chkTorveQZ_AddCustCode",
                           "chkTorveQZ_ChkCustCode", "chkTorveQZ_OtherFormats"};
    for (int bit = 0; bit < 5; ++bit)
        if (v.checked(boxes[bit]))
            b |= uint8_t(1 << bit);
    return b;
}

int LedBrightnessPercent(int position)
{
    const double p = std::pow(std::clamp(position, 0, 20) / 20.0, 1.75) * 100.0;
    return std::clamp(int(std::lround(p)), 0, 100);
}

int LedBrightnessPosition(int percent)
{
    const double p = std::pow(std::clamp(percent, 0, 100) / 100.0, 1.0 / 1.75) * 20.0;
    return std::clamp(int(std::lround(p)), 0, 20);
}

int ConstantLengthFor(int protocol, const QString& valueText, int currentLength)
{
    if (protocol == Items::ExtraWiegand) {
        bool ok = false;
        const qulonglong value = valueText.trimmed().toULongLong(&ok);
        int bits = ok ? BitLength(qint64(std::min<qulonglong>(value, 0xFFFFFFFFull))) : 0;
        bits = std::min(32, (bits + 3) / 4 * 4);
        return std::max(bits, currentLength);
    }
    if (protocol == Items::ExtraMagstripe)
        return std::min<int>(32, 4 * int(valueText.trimmed().size()));
    return currentLength;
}

TCommandMessage BuildSetCommand(int code, const SetCommandContext& ctx)
{
    switch (code) {
    case 0x0102: return buildReadData(ctx);
    case 0x0155: return buildAesKey(ctx);
    case 0x010D: return buildTorveQz(ctx);
    case 0x020C: return buildCustomerCodes(ctx);
    case 0x010B: return buildExtraOutput(ctx);
    case 0x0203: return buildOutputMessage(ctx);
    case 0x0201: return buildLed(ctx);
    case 0x0202: return buildAntennaSelect(ctx);
    case 0x0311: return buildVexaFlags(ctx);
    case 0x0313: return buildDipSwitches(ctx);
    case kSetAntennaConfig0: return buildAntennaConfig(ctx, 0);
    case kSetAntennaConfig1: return buildAntennaConfig(ctx, 1);
    default: break;
    }
    TCommandMessage m;
    m.ErrorText = QStringLiteral("Error: no Set command for code %1").arg(code, 4, 16, QLatin1Char('0'));
    return m;
}

QByteArray DefaultOutputMessageBlock()
{
    QByteArray b(kOutputMessageBlockSize, '\0');
    b[3] = 4;
    b.replace(4, 4, "4001");
    return b;
}
