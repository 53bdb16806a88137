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

QByteArray header(int address, uint8_t command)
{
    QByteArray p;
    p.append(static_cast<char>(kSom));
    p.append(static_cast<char>(address & 0xFF));
    p.append('\0');
    p.append('\0');
    p.append(static_cast<char>(kControl));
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

QByteArray BuildPacket(int address, uint8_t command, const QByteArray& data)
{
    QByteArray p = header(address, command);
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

QByteArray BuildOsdpCommand(const QString& text, int code, int address, BuildError* error)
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
    return BuildPacket(address, kMfg, data);
}

Reply ParseOsdpReply(const QByteArray& packet)
{
    Reply r;
    const int length = static_cast<int>(packet.size()) - 2; // without the CRC
    const auto at = [&](int i) { return static_cast<uint8_t>(packet.at(i)); };
    if (packet.size() < 6)
        return r;
    r.kind = at(5);
    switch (r.kind) {
    case kAck:
    case kCom:
        break;
    case kNak:
        // The error code byte; a packet cut short reports 00.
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
        return reply.replyCode >= 0 && (reply.replyCode == pendingCode || (pendingCode == 0x10C && reply.replyCode == 0x20C));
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
