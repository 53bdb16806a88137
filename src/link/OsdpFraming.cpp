#include "OsdpFraming.h"

#include "CommandCodes.h"

#include "UTools.h"

namespace osdp {

namespace {

void appendCrc(QByteArray& packet)
{
    const uint16_t crc = Crc16(kCrcInitOsdp, kCrcPolynomial, reinterpret_cast<const uint8_t*>(packet.constData()),
                               static_cast<int>(packet.size()));
    packet.append(static_cast<char>(crc & 0xFF));
    packet.append(static_cast<char>(crc >> 8));
}

void putLength(QByteArray& packet, int totalLength)
{
    packet[2] = static_cast<char>(totalLength & 0xFF);
    packet[3] = static_cast<char>((totalLength >> 8) & 0xFF);
}

QByteArray header(int address, uint8_t command, uint8_t control)
{
    QByteArray p;
    p.append(static_cast<char>(kSom));
    p.append(static_cast<char>(address & 0xFF));
    p.append('\0');
    p.append('\0');
    p.append(static_cast<char>(control));
    p.append(static_cast<char>(command));
    return p;
}

} // namespace

int CommandCode(const QString& text)
{
    int code = 0;
    for (int i = 0; i < 4 && i < text.size(); ++i) {
        const int v = HexDigitValue(text.at(i));
        if (v < 0)
            return 0;
        code = code * 16 + v;
    }
    return code;
}

QByteArray BuildPacket(int address, uint8_t command, const QByteArray& data, uint8_t control)
{
    QByteArray p = header(address, command, control);
    p.append(data);
    putLength(p, static_cast<int>(p.size()) + 2);
    appendCrc(p);
    return p;
}

QByteArray BuildPoll(int address) { return BuildPacket(address, kPoll, {}); }

QByteArray BuildComSet(int address, int newAddress)
{
    return BuildPacket(address, kComSet, QByteArray(1, static_cast<char>(newAddress & 0xFF)));
}

QByteArray ComSetData(int newAddress, int baud)
{
    QByteArray data(1, static_cast<char>(newAddress & 0x7F));
    const auto rate = static_cast<quint32>(baud);
    for (int i = 0; i < 4; ++i)
        data.append(static_cast<char>((rate >> (8 * i)) & 0xFF));
    return data;
}

QByteArray BuildOsdpCommand(const QString& text, int code, int address, BuildError* error)
{
    const QByteArray data = MfgData(text, code, error);
    if (data.isEmpty())
        return {};
    return BuildPacket(address, kMfg, data);
}

QByteArray MfgData(const QString& text, int code, BuildError* error)
{
    if (error)
        *error = BuildError::None;
    QByteArray data;
    data.append(reinterpret_cast<const char*>(kVendorCode), 3);
    data.append(static_cast<char>((code >> 8) & 0xFF));
    data.append(static_cast<char>(code & 0xFF));

    const QString payload = text.mid(4);
    // Header (6) + vendor and code (5) + CRC (2) leave this much for the payload.
    constexpr int kMaxPayload = kSendCapacity - 13;
    if (IsRawPayloadCommand(code)) {
        if (payload.size() > kMaxPayload) {
            if (error)
                *error = BuildError::TooLong;
            return {};
        }
        for (QChar c : payload)
            data.append(static_cast<char>(c.unicode() & 0xFF));
    } else {
        if ((payload.size() + 1) / 2 > kMaxPayload) {
            if (error)
                *error = BuildError::TooLong;
            return {};
        }
        for (int i = 0; i < payload.size(); i += 2) {
            const int hi = HexDigitValue(payload.at(i));
            const int lo = i + 1 < payload.size() ? HexDigitValue(payload.at(i + 1)) : 0;
            if (hi < 0 || lo < 0) {
                if (error)
                    *error = BuildError::BadHex;
                return {};
            }
            // An odd last character is one digit on its own.
            data.append(static_cast<char>(i + 1 < payload.size() ? hi * 16 + lo : hi));
        }
    }
    return data;
}

QString CheckReply(const QByteArray& packet, int address)
{
    const auto at = [&](qsizetype i) { return static_cast<uint8_t>(packet.at(i)); };
    if (packet.size() < 7)
        return QStringLiteral("too short");
    const bool crc = (at(4) & kControlCrc) != 0;
    const qsizetype body = packet.size() - (crc ? 2 : 1);
    if (body < 6)
        return QStringLiteral("too short");
    if (crc) {
        const uint16_t want = Crc16(kCrcInitOsdp, kCrcPolynomial, reinterpret_cast<const uint8_t*>(packet.constData()),
                                    static_cast<int>(body));
        if ((at(body) | (at(body + 1) << 8)) != want)
            return QStringLiteral("bad CRC");
    } else {
        uint8_t sum = 0;
        for (char c : packet)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        if (sum != 0)
            return QStringLiteral("bad checksum");
    }
    // Broadcast (0x7F): whoever answers is the device.
    const bool addressOk = (address & 0x7F) == 0x7F ? (at(1) & 0x80) != 0 : at(1) == (0x80 | (address & 0x7F));
    if (!addressOk)
        return QStringLiteral("address %1, expected %2")
            .arg(QString::number(at(1), 16).toUpper().rightJustified(2, QLatin1Char('0')),
                 QString::number(0x80 | (address & 0x7F), 16).toUpper().rightJustified(2, QLatin1Char('0')));
    return {};
}

QString NakReasonText(int code)
{
    switch (code) {
    case 0x01: return QStringLiteral("check character error");
    case 0x02: return QStringLiteral("command length error");
    case 0x03: return QStringLiteral("unknown command code");
    case 0x04: return QStringLiteral("unexpected sequence number");
    case 0x05: return QStringLiteral("security block not supported");
    case 0x06: return QStringLiteral("encrypted communication required");
    case 0x07: return QStringLiteral("biometric type not supported");
    case 0x08: return QStringLiteral("biometric format not supported");
    case 0x09: return QStringLiteral("unable to process the command");
    default: return QStringLiteral("error code %1").arg(code);
    }
}

Reply ParseOsdpReply(const QByteArray& packet)
{
    Reply r;
    const auto at = [&](int i) { return static_cast<uint8_t>(packet.at(i)); };
    if (packet.size() < 6)
        return r;
    // Without the check bytes: two of CRC, or one of checksum.
    const int length = static_cast<int>(packet.size()) - ((at(4) & kControlCrc) ? 2 : 1);
    r.kind = at(5);
    r.sequence = at(4) & kSequenceMask;
    if (length > 6)
        r.data = packet.mid(6, length - 6);
    switch (r.kind) {
    case kAck:
    case kCom:
        break;
    case kNak:
        // The error code byte; a packet cut short reports 00.
        r.nakCode = packet.size() > 6 ? at(6) : 0;
        r.line = QStringLiteral("# NAK(%1)")
                     .arg(QString::number(packet.size() > 6 ? at(6) : 0, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        break;
    case kRaw:
        if (packet.size() > 6)
            r.rawReaderNumber = at(6);
        if (length > 10)
            r.line = BytesToHexText(reinterpret_cast<const uint8_t*>(packet.constData()) + 10, length - 10, false);
        break;
    case kMfgRep:
        if (length >= 11) {
            r.replyCode = at(9) * 256 + at(10);
            r.line = QStringLiteral("%1").arg(r.replyCode, 4, 16, QLatin1Char('0')).toUpper();
            const QByteArray payload = packet.mid(11, length - 11);
            if (r.replyCode == 0x8000)
                r.line += QString::fromLatin1(payload);
            else
                r.line += BytesToHexText(payload, false);
        }
        break;
    default:
        if (length > 6)
            r.line = QStringLiteral("# ") + BytesToHexText(packet.left(length), true);
        break;
    }
    return r;
}

bool ReplyCompletes(const Reply& reply, int pendingCode)
{
    switch (reply.kind) {
    case kAck: return pendingCode == kPoll || pendingCode == 0x105 || pendingCode == 0x109;
    case kCom: return pendingCode == kComSet;
    case kMfgRep:
        // Memory reads (0x1FB) are answered with status 4 (0x41FB): a good
        // reply that carries data, which ends its request like any other.
        return reply.replyCode >= 0
            && (reply.replyCode == pendingCode || (pendingCode == 0x10C && reply.replyCode == 0x20C)
                || (pendingCode == 0x1FB && reply.replyCode == 0x41FB));
    default: return false;
    }
}

bool PacketAssembler::feed(uint8_t byte)
{
    if (m_count == 0) {
        if (byte == kSom)
            m_buffer[m_count++] = byte;
        return false;
    }
    m_buffer[m_count++] = byte;
    if (m_count >= 4) {
        const int length = m_buffer[2] | (m_buffer[3] << 8);
        if (length > kReceiveCapacity) {
            // Cannot be held: drop it and look for the next SOM.
            m_count = 0;
            return false;
        }
        if (m_count >= 6 && m_count >= length)
            return true;
    }
    return false;
}

void PacketAssembler::clear() { m_count = 0; }

} // namespace osdp
