#include "UEPC.h"

#include "UDecode.h"
#include "UTools.h"

#include <algorithm>
#include <cstring>

namespace {

QString decimal(uint64_t value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString hex2(uint8_t byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

uint64_t bigEndian(const uint8_t* bytes, int count)
{
    uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

QString schemeName(uint8_t header)
{
    switch (header) {
    case 0x2C: return QStringLiteral(" (GDTI-96)");
    case 0x2D: return QStringLiteral(" (GSRN-96)");
    case 0x2F: return QStringLiteral(" (DoD-96)");
    case 0x30: return QStringLiteral(" (SGTIN-96)");
    case 0x31: return QStringLiteral(" (SSCC-96)");
    case 0x32: return QStringLiteral(" (SGLN-96)");
    case 0x33: return QStringLiteral(" (GRAI-96)");
    case 0x34: return QStringLiteral(" (GIAI-96)");
    case 0x35: return QStringLiteral(" (GID-96)");
    default: return {};
    }
}

QString qzInClear(const TagRecord& r, uint8_t format)
{
    const uint8_t* d = r.Data.data();
    uint32_t number = 0;
    if (format == 0x01) {
        number = uint32_t(bigEndian(d + 9, 3));
    } else {
        // BCD digits: any digit A-F makes the whole value 0
        const QString digits = hex2(d[9]) + hex2(d[10]) + hex2(d[11]);
        bool ok = false;
        number = digits.toUInt(&ok, 10);
        if (!ok)
            number = 0;
    }
    const uint8_t kind = d[4];
    const uint16_t word = uint16_t(d[5] << 8 | d[6]);
    if (kind == 0)
        return decimal(number, 6);
    QString code, num;
    if (FormatQzNumber(kind, word, number, code, num))
        return code + QStringLiteral(" - ") + num;
    return {};
}

QString wiegand(uint8_t format, int c, uint8_t* payload, int payloadLength)
{
    int bits = c + 1;
    int bytes = c / 8 + 1;
    if (format == 0x21 || format == 0x71) {
        bits = c;
        bytes = payloadLength;
    } else if (const int k = bits % 8; k > 0) {
        for (int i = 0; i < 8 - k; ++i)
            RotateRight1(payload, bytes);
    }
    QString text;
    if (format >= 0x70)
        text += QStringLiteral(" WWL");
    text += QStringLiteral(" WIEGAND%1").arg(bits);
    const int valueBytes = std::min(bytes, 8);
    const uint64_t v = bigEndian(payload + (bytes - valueBytes), valueBytes);
    switch (bits) {
    case 26:
        text += QStringLiteral(" - %1 / %2").arg(decimal((v >> 17) & 0xFF, 3), decimal((v >> 1) & 0xFFFF, 5));
        break;
    case 37:
        text += QStringLiteral(" - %1").arg(decimal((v >> 1) & ((uint64_t(1) << 35) - 1), 7));
        text += QStringLiteral(" (%1 / %2)").arg(decimal((v >> 20) & 0xFFFF, 3), decimal((v >> 1) & 0x7FFFF, 6));
        break;
    case 38:
        text += QStringLiteral(" - %1 / %2").arg(decimal((v >> 25) & 0xFFF, 3), decimal((v >> 1) & 0xFFFFFF, 7));
        break;
    default:
        text += QStringLiteral(" - 0x");
        for (int i = 0; i < bytes; ++i)
            text += hex2(payload[i]);
        break;
    }
    return text;
}

QString magstripe(uint8_t format, int c, const uint8_t* payload)
{
    const int bytes = c / 8 + 1;
    QString text = QStringLiteral(" MAGSTRIPE - ");
    QString digits;
    for (int i = 0; i < bytes; ++i)
        digits += hex2(payload[i]);
    const int wanted = c / 4 + 1;
    if (wanted % 2 == 1)
        digits.chop(1);
    if (format == 0x31) {
        digits = QLatin1Char('B') + digits + QLatin1Char('F');
        int check = 0;
        for (QChar ch : digits)
            check ^= QString(ch).toInt(nullptr, 16);
        digits += QString::number(check, 16).toUpper();
    }
    return text + digits;
}

QString proprietary(const TagRecord& r)
{
    const uint8_t* d = r.Data.data();
    QString text = QStringLiteral("TORVE UHF");
    if (d[0] == 0x4F)
        text += QStringLiteral(" VEHICLE");
    const uint8_t format = d[1];
    const int c = d[2];

    // Payload work buffer: data bytes from 3 on, or the custom read data for
    // format codes ending in F. Bytes beyond what was reported read as 0.
    uint8_t payload[TagRecord::kExtraCapacity] = {};
    int payloadLength = 0;
    if ((format & 0x0F) == 0x0F) {
        payloadLength = std::min<int>(r.ExtraLength, TagRecord::kExtraCapacity);
        std::memcpy(payload, r.ExtraData.data(), size_t(payloadLength));
    } else {
        payloadLength = std::max(0, std::min<int>(r.DataLength, TagRecord::kDataCapacity) - 3);
        std::memcpy(payload, d + 3, size_t(payloadLength));
    }
    const int bytes = c / 8 + 1;

    switch (format) {
    case 0x00: {
        const int first = 2;
        const int last = std::min<int>(r.DataLength, TagRecord::kDataCapacity);
        const int count = std::max(0, last - first);
        const int kept = std::min(count, 8); // leading bytes fall out of 64 bits
        return text + QStringLiteral(" STD - ") + decimal(bigEndian(d + last - kept, kept), 6);
    }
    case 0x01:
    case 0x02:
        return text + QStringLiteral(" QZ ") + qzInClear(r, format);
    case 0x10:
    case 0x1F: {
        QString code, number;
        const int result = DecodeQzData(payload, bytes, code, number);
        if (result == kQzOk)
            return text + QStringLiteral(" QZ ") + code + QStringLiteral(" - ") + number;
        return text + QStringLiteral(" QZ ") + QzResultText(result);
    }
    case 0x11:
        return text + QStringLiteral(" VQ60");
    case 0x20:
    case 0x21:
    case 0x2F:
    case 0x70:
    case 0x71:
    case 0x7F:
        return text + wiegand(format, c, payload, payloadLength);
    case 0x30:
    case 0x31:
    case 0x3F:
        return text + magstripe(format, c, payload);
    case 0x40:
        return text + QStringLiteral(" EM4102");
    default:
        return text;
    }
}

} // namespace

QString DecodeTagText(const TagRecord& record)
{
    const QString generic = QStringLiteral("EPC Class 1 Gen 2");
    if (record.DataLength == 0)
        return generic;
    const uint8_t header = record.Data[0];
    if ((header == 0x4E || header == 0x4F) && record.DataLength >= 4)
        return proprietary(record);
    return generic + schemeName(header);
}
