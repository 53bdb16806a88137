/*
 * Decodes reader reply payloads into panel controls, PanelState and the customer-code list, with
 * one Apply function per reply kind. Each function returns false only when the payload is too
 * short to use. Bytes are read through byteAt, which yields 0 past the end, so missing trailing
 * fields read as zero. The LED, extra-output and output-message replies are also stored in
 * PanelState at a fixed size. The TorveQZ reply stores its flag byte there for
 * ControlDiffersFromReader to compare against later.
 */
#include "PanelReplies.h"

#include "SetCommands.h"
#include "UCustCodes.h"
#include "UTools.h"

#include <algorithm>

namespace {

int byteAt(const QByteArray& p, int i) { return i < p.size() ? uint8_t(p.at(i)) : 0; }
// Big-endian: bytes 0x01 0x1A give 0x011A.
uint16_t wordAt(const QByteArray& p, int i) { return uint16_t(byteAt(p, i) << 8 | byteAt(p, i + 1)); }

// Words 0x0000 and 0xFFFF stand for "no code" in the single-word replies.
void addWord(CustomerCodeList& codes, uint8_t kind, uint16_t word, uint8_t readerType)
{
    if (word != 0x0000 && word != 0xFFFF)
        codes.add(kind, word, readerType);
}

// The reply's block zero-filled (or cut) to the kept size.
QByteArray keep(const QByteArray& p, int size)
{
    // Pads or truncates so the stored block always has exactly `size` bytes; a 3-byte reply kept
    // at 8 gains five zero bytes.
    QByteArray b = p.left(size);
    b.append(QByteArray(size - b.size(), '\0'));
    return b;
}

QString latin1Chars(const QByteArray& block, int lengthIndex)
{
    // The byte at lengthIndex counts the characters that follow it, capped at 4, so a count of 6
    // still reads only four characters.
    const int count = std::min(4, byteAt(block, lengthIndex));
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(byteAt(block, lengthIndex + 1 + i));
    return s;
}

} // namespace

QString SelectMaskText(uint32_t mask, int maskLength)
{
    // The mask arrives left-aligned in 32 bits; lengths 1-31 shift it down so its significant bits
    // end at bit 0. The digit count rounds the bit length up to whole nibbles, capped at 8, so
    // length 12 with 0xABC00000 gives "ABC" and length 6 with 0xFC000000 gives "3F". Length 0
    // gives an empty text.
    if (maskLength >= 1 && maskLength <= 31)
        mask >>= (32 - maskLength);
    const int digits = std::min(8, (maskLength + 3) / 4);
    if (digits == 0)
        return QString();
    return QStringLiteral("%1").arg(mask, digits, 16, QLatin1Char('0')).toUpper();
}

bool ApplyReadDataReply(const QByteArray& p, PanelValues& v)
{
    if (p.size() < 11)
        return false;
    using namespace Items;
    // Byte 0 holds the enable and option flags and byte 1 the bank; with flags 0 the selection
    // stays AnyTag whatever the bank.
    const int flags = byteAt(p, 0), bank = byteAt(p, 1);
    v.setIndex("ReadData", AnyTag);
    if (flags != 0) {
        // Banks 0-3 are custom reads and banks 4 and 6 select the Torve entries; bank 5 or a bank
        // above 6 leaves AnyTag.
        if (bank < 4) {
            v.setIndex("ReadData", Custom);
            // The read fields (bytes 2-3) and select fields (bytes 4-10) are filled only when
            // their enable bit is set, so a disabled part keeps its previous control values.
            if (flags & 0x80) {
                v.setIndex("ReadBank", bank);
                v.setText("ReadWordAddr", QString::number(byteAt(p, 2)));
                v.setText("ReadWordLen", QString::number(byteAt(p, 3)));
            }
            if (flags & 0x40) {
                v.setIndex("SelectBank", byteAt(p, 4));
                v.setText("SelectPointer", QString::number(byteAt(p, 5)));
                const uint32_t mask = uint32_t(byteAt(p, 7)) << 24 | uint32_t(byteAt(p, 8)) << 16
                                      | uint32_t(byteAt(p, 9)) << 8 | uint32_t(byteAt(p, 10));
                // Byte 6 is the mask length in bits and bytes 7-10 the big-endian mask.
                v.setText("SelectMask", SelectMaskText(mask, byteAt(p, 6)));
            }
        } else if (bank == 4) {
            v.setIndex("ReadData", Torve);
        } else if (bank == 6) {
            v.setIndex("ReadData", TorveTwofold);
        }
    }
    v.setChecked("chkAccessPwd", flags & 0x10);
    v.setChecked("chkKillPwd", flags & 0x20);
    v.setChecked("chkAuthKey", flags & 0x08);
    // Bit 2 is inverted: when it is set, the diversify box is unchecked.
    v.setChecked("chkDiversifyKey", !(flags & 0x04));
    v.setChecked("chkSelectEnable", flags & 0x40);
    v.setChecked("chkReadEnable", flags & 0x80);
    v.setIndex("SelectMode", (flags & 0x01) ? NonMatching : Matching);
    v.hideSecrets();
    return true;
}

bool ApplyTorveQzReply(const QByteArray& p, PanelValues& v, PanelState& s, CustomerCodeList& codes,
                       uint8_t readerType)
{
    if (p.isEmpty())
        return false;
    // ControlDiffersFromReader compares the five TorveQZ boxes with bits 0-4 of this stored byte.
    s.lastQzFlags = byteAt(p, 0);
    const char* boxes[] = {"chkTorveQZ_Enabled", "chkTorveQZ_Decimal", "chkTorveQZ_AddCustCode",
                           "chkTorveQZ_ChkCustCode", "chkTorveQZ_OtherFormats"};
    for (int bit = 0; bit < 5; ++bit)
        v.setChecked(boxes[bit], s.lastQzFlags & (1 << bit));
    // Code words replace the list only when at least one word is present, so a 1- or 2-byte reply
    // leaves the list as it was. Words at offsets 1, 3 and 5 become CF, DF and GF codes.
    if (p.size() >= 3) {
        codes.empty();
        codes.setKnown(true);
        addWord(codes, kKindCF, wordAt(p, 1), readerType);
        if (p.size() >= 5)
            addWord(codes, kKindDF, wordAt(p, 3), readerType);
        if (p.size() >= 7)
            addWord(codes, kKindGF, wordAt(p, 5), readerType);
    }
    return true;
}

bool ApplyCustomerCodeWordsReply(const QByteArray& p, CustomerCodeList& codes, uint8_t readerType)
{
    if (p.isEmpty())
        return false;
    // Unlike the TorveQZ reply, any non-empty payload clears the list, so a 1-byte payload leaves
    // it empty but known.
    codes.empty();
    codes.setKnown(true);
    if (p.size() >= 2)
        addWord(codes, kKindCF, wordAt(p, 0), readerType);
    if (p.size() >= 4)
        addWord(codes, kKindDF, wordAt(p, 2), readerType);
    if (p.size() >= 6)
        addWord(codes, kKindGF, wordAt(p, 4), readerType);
    return true;
}

bool ApplyCustomerCodeListReply(const QByteArray& p, CustomerCodeList& codes, uint8_t readerType)
{
    if (p.isEmpty())
        return false;
    codes.empty();
    codes.setKnown(true);
    const int k = byteAt(p, 0);
    // Each entry takes three bytes, kind then word, so two entries need exactly 7 bytes. On a
    // mismatch the list stays empty yet known, and the reply still counts as handled. Entries here
    // are added without the 0x0000/0xFFFF filter.
    if (p.size() != 3 * k + 1)
        return true; // a list whose length does not match its count is not trusted
    for (int i = 0; i < k; ++i)
        codes.add(uint8_t(byteAt(p, 1 + 3 * i)), wordAt(p, 2 + 3 * i), readerType);
    return true;
}

bool ApplyLastSeenCodeReply(const QByteArray& p, PanelState& s)
{
    if (p.size() < 3)
        return false;
    // Byte 0 is the kind and bytes 1-2 the word.
    s.lastSeenCode = {uint8_t(byteAt(p, 0)), wordAt(p, 1)};
    return true;
}

bool ApplyLedReply(const QByteArray& p, PanelValues& v, PanelState& s)
{
    if (p.isEmpty())
        return false;
    s.led = keep(p, kLedBlockSize);
    const int mode = byteAt(s.led, 0);
    // Modes 0 and 1 map straight onto the mode index; any higher value selects direct mode, with
    // its low three bits as the colour.
    if (mode > 1) {
        v.setIndex("EditLedCtrlMode", Items::LedDirect);
        v.setIndex("EditLedCtrlDirect", mode & 7);
    } else {
        v.setIndex("EditLedCtrlMode", mode);
        v.setIndex("EditLedCtrlDirect", 0);
    }
    const std::pair<const char*, int> conditions[] = {
        {"EditLedCtrl01", 0}, {"EditLedCtrl02", 1}, {"EditLedCtrl40", 6}, {"EditLedCtrl80", 7}};
    // Bytes 1-3 are colour planes. A condition's colour index has bit `plane` set when the
    // condition's bit is set in that plane, so bit 7 set only in byte 3 gives 4 for EditLedCtrl80.
    for (const auto& [name, bit] : conditions) {
        int colour = 0;
        for (int plane = 0; plane < 3; ++plane)
            if (byteAt(s.led, 1 + plane) & (1 << bit))
                colour |= 1 << plane;
        v.setIndex(name, colour);
    }
    // Brightness is the integer mean of bytes 5-7: 100, 50 and 0 give 50.
    const int percent = (byteAt(s.led, 5) + byteAt(s.led, 6) + byteAt(s.led, 7)) / 3;
    v.setPosition("SliderLedBrightness", LedBrightnessPosition(percent));
    return true;
}

bool ApplyExtraOutputReply(const QByteArray& p, PanelValues& v, PanelState& s)
{
    if (p.isEmpty())
        return false;
    using namespace Items;
    s.extraOutput = keep(p, kExtraOutputBlockSize);
    const QByteArray& b = s.extraOutput;
    const int protocol = byteAt(b, 0), flags = byteAt(b, 1);
    v.setIndex("EditOutputExtraSelect", protocol);
    v.setIndex("EditOutputExtraSource", (flags & 0x40) ? SourceCustom : SourceEpc);
    int align = AlignFull;
    // A zero length in byte 2 means the full field; otherwise flag bit 7 picks left over right
    // alignment.
    if (byteAt(b, 2) != 0)
        align = (flags & 0x80) ? AlignLeft : AlignRight;
    v.setIndex("EditOutputExtraAlign", align);
    // Protocols other than Wiegand and Magstripe leave the protocol-specific boxes and the length
    // and offset edits as they were.
    if (protocol == ExtraWiegand) {
        v.setChecked("chkWiegandAddParity", flags & 0x01);
        v.setChecked("chkWiegandOverrule", flags & 0x10);
        v.setText("EditOutputExtraLen", QString::number(byteAt(b, 2)));
        v.setText("EditOutputExtraOffset", QString::number(byteAt(b, 3)));
    } else if (protocol == ExtraMagstripe) {
        v.setChecked("chkMagstripeAddSSL", flags & 0x01);
        v.setChecked("chkMagstripeAddPPA", flags & 0x02);
        v.setChecked("chkMagstripeBin2Bcd", flags & 0x04);
        // Magstripe packs length and offset into bits 7-2, so byte 0x28 gives 10.
        v.setText("EditOutputExtraLen", QString::number((byteAt(b, 2) >> 2) & 0x3F));
        v.setText("EditOutputExtraOffset", QString::number((byteAt(b, 3) >> 2) & 0x3F));
    }
    const int constLength = byteAt(b, 4);
    v.setChecked("chkOutputExtraConstEnable", constLength != 0);
    v.setText("EditOutputExtraCLen", QString::number(constLength));
    // Position and value are reset before the check, so a zero constant length does not leave the
    // previous reply's values showing.
    v.setIndex("EditOutputExtraCPos", ConstBefore);
    v.setText("EditOutputExtraCVal", QStringLiteral("0"));
    if (constLength != 0) {
        if (flags & 0x20)
            v.setIndex("EditOutputExtraCPos", ConstAfter);
        // Bytes 5-8 hold the constant, big-endian.
        const quint32 value = quint32(byteAt(b, 5)) << 24 | quint32(byteAt(b, 6)) << 16
                              | quint32(byteAt(b, 7)) << 8 | quint32(byteAt(b, 8));
        v.setText("EditOutputExtraCVal", QString::number(value));
    }
    return true;
}

bool ApplyOutputMessageReply(const QByteArray& p, PanelValues& v, PanelState& s)
{
    if (p.isEmpty())
        return false;
    using namespace Items;
    s.outputMessage = keep(p, kOutputMessageBlockSize);
    const QByteArray& b = s.outputMessage;
    const int flags = byteAt(b, 0);
    int source = MsgAll, align = MsgLeft;
    // A zero length in byte 1 means the whole message, shown as source All with left alignment,
    // and flag bits 6-7 are then ignored.
    if (byteAt(b, 1) != 0) {
        source = (flags & 0x40) ? MsgCustom : MsgEpc;
        align = (flags & 0x80) ? MsgLeft : MsgRight;
    }
    v.setIndex("EditOutputMsgSource", source);
    v.setIndex("EditOutputMsgAlign", align);
    // Bits 0-3 are set to omit their part, so each box is checked when its bit is clear.
    v.setChecked("chkOutputMsgAddLen", !(flags & 0x01));
    v.setChecked("chkOutputMsgAddStat", !(flags & 0x02));
    v.setChecked("chkOutputMsgAddCRLF", !(flags & 0x04));
    v.setChecked("chkOutputMsgAddPC", !(flags & 0x08));
    v.setChecked("chkOutputMsgDeister", flags & 0x10);
    v.setChecked("chkOutputMsgAddAntno", flags & 0x20);
    v.setText("EditOutputMsgLen", QString::number(byteAt(b, 1)));
    v.setText("EditOutputMsgOffset", QString::number(byteAt(b, 2)));
    // Byte 3 counts the prefix characters in bytes 4-7, and byte 8 counts the suffix characters in
    // bytes 9-12.
    v.setText("EditOutputMsgPrefix", EscapeControlChars(latin1Chars(b, 3)));
    v.setText("EditOutputMsgSuffix", EscapeControlChars(latin1Chars(b, 8)));
    return true;
}

bool ApplyVexaFlagsReply(const QByteArray& p, PanelValues& v)
{
    if (p.isEmpty())
        return false;
    // Bit 0 selects TCP over serial, and bit 1 drives the clock-double box.
    v.setIndex("EditIFSelect", (byteAt(p, 0) & 1) ? Items::IfTcp : Items::IfSerial);
    v.setChecked("chkVexaFlagsClkDbl", byteAt(p, 0) & 2);
    return true;
}

bool ApplyCorvaneReply(const QByteArray& p, PanelState& s)
{
    if (p.isEmpty())
        return false;
    s.corvaneMode = byteAt(p, 0) != 0;
    return true;
}

bool ApplyDipSwitchReply(const QByteArray& p, PanelValues& v)
{
    if (p.isEmpty())
        return false;
    // Bits 0-6 map to switches 1-7; chkDIP8 is not set by this reply.
    for (int sw = 1; sw <= 7; ++sw)
        v.setChecked(QString("chkDIP%1").arg(sw), byteAt(p, 0) & (1 << (sw - 1)));
    return true;
}

bool ApplyAntennaSelectReply(const QByteArray& p, PanelValues& v)
{
    if (p.isEmpty())
        return false;
    v.setIndex("EditAntCtrl", byteAt(p, 0));
    return true;
}

bool ApplyAntennaConfigReply(const QByteArray& p, PanelValues& v)
{
    if (p.size() < 7)
        return false;
    // Byte 0 names the antenna; numbers above 1 have no controls and are accepted without any
    // change.
    const int antenna = byteAt(p, 0);
    if (antenna > 1)
        return true;
    // Bytes 1-2 hold the power in tenths, bytes 3-4 the dwell time and bytes 5-6 the inventory
    // cycles, each big-endian.
    const double power = wordAt(p, 1) / 10.0;
    v.setNumber(QString("EditAntCfgPowerLevel%1").arg(antenna), power, 1);
    v.setText(QString("EditAntCfgDwellTime%1").arg(antenna), QString::number(wordAt(p, 3)));
    v.setText(QString("EditAntCfgInvCycles%1").arg(antenna), QString::number(wordAt(p, 5)));
    // Antenna 0 also moves the power slider to the rounded power: 0x011A is 282, shown as 28.2,
    // and it sets the slider to 28.
    if (antenna == 0)
        v.setPosition("SliderTxLevelVX", int(std::lround(power)));
    return true;
}
