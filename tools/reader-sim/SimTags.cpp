#include "SimTags.h"

#include "UDecode.h"
#include "UTools.h"

#include <QtEndian>

namespace {

struct Kind
{
    const char* name;
    int header; // EPC header of the standard schemes; -1 for the others
};

// The order is the usage text's.
const Kind kKinds[] = {
    {"epc", -1},       {"gdti", 0x2C},     {"gsrn", 0x2D},     {"dod", 0x2F},       {"sgtin", 0x30},
    {"sscc", 0x31},    {"sgln", 0x32},     {"grai", 0x33},     {"giai", 0x34},      {"gid", 0x35},
    {"std", -1},       {"vehicle", -1},    {"qzclear", -1},    {"qz", -1},          {"qzlong", -1},
    {"qzbad1", -1},    {"qzbad2", -1},     {"wiegand26", -1},  {"wiegand37", -1},   {"wiegandx", -1},
    {"magstripe", -1}, {"custom", -1},
};

QByteArray be(quint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xFF);
    return out;
}

QByteArray flipBit(QByteArray bytes, int bit)
{
    bytes[bit / 8] = char(uint8_t(bytes[bit / 8]) ^ (0x80 >> (bit % 8)));
    return bytes;
}

// A short block with a customer code of each kind in turn, rotated by a few
// bits: the reader reports the tag's bits as they come, not aligned.
QByteArray shortBlock(int serial)
{
    QByteArray block;
    switch (serial % 3) {
    case 0: block = EncodeQzCf(1 + serial % 999, serial % 100000); break;
    case 1: block = EncodeQzDf(10 + serial % 9990, serial % 10000); break;
    default: block = EncodeQzGf(serial % 256, serial % 1000000); break;
    }
    for (int i = 0; i < serial % 13; ++i)
        RotateLeft1(reinterpret_cast<uint8_t*>(block.data()), int(block.size()));
    return block;
}

// Wiegand 26: facility and card number between the two parity bits.
quint64 wiegand26(int serial)
{
    return quint64(serial % 256) << 17 | quint64(serial % 65536) << 1;
}

} // namespace

SimTagSource::SimTagSource(const SimTagOptions& options)
    : m_options(options)
    , m_format(options.format)
{
    if (m_options.kinds.isEmpty())
        m_options.kinds = {QStringLiteral("epc")};
}

QStringList SimTagSource::kindNames()
{
    QStringList names;
    for (const Kind& k : kKinds)
        names << QString::fromLatin1(k.name);
    return names;
}

bool SimTagSource::parseKinds(const QString& list, QStringList& kinds, QString* error)
{
    const QStringList names = kindNames();
    QStringList out;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString kind = part.trimmed().toLower();
        if (!names.contains(kind)) {
            if (error)
                *error = QStringLiteral("unknown tag kind \"%1\" (kinds: %2)").arg(kind, names.join(QLatin1Char(',')));
            return false;
        }
        out << kind;
    }
    if (out.isEmpty()) {
        if (error)
            *error = QStringLiteral("no tag kind given");
        return false;
    }
    kinds = out;
    return true;
}

QByteArray SimTagSource::tagData(const QString& kind, int serial, QByteArray* extra)
{
    if (extra)
        extra->clear();
    const quint32 s = quint32(serial);
    for (const Kind& k : kKinds)
        if (k.header >= 0 && kind == QLatin1String(k.name))
            return be(quint64(k.header), 1) + QByteArray::fromHex("14B2C0FFEE00A1") + be(s, 4);

    if (kind == QLatin1String("std"))
        return QByteArray::fromHex("4E00") + be(s % 0x1000000, 3);
    if (kind == QLatin1String("vehicle"))
        return QByteArray::fromHex("4F00") + be(s % 0x1000000, 3);
    if (kind == QLatin1String("qzclear")) // kind 0: the number alone
        return QByteArray::fromHex("4E0117000000000000") + be(s % 1000000, 3);
    if (kind == QLatin1String("qz"))
        return QByteArray::fromHex("4E103F") + shortBlock(serial);
    if (kind == QLatin1String("qzlong"))
        return QByteArray::fromHex("4E107F")
            + EncodeQzLongBlock(0, QByteArray::fromHex("0A0B0C0D0E0F") + be(s, 4), uint8_t(s & 0x0F));
    // Damaged blocks: bits 15-62 are covered by the parity and the CRC; the
    // header and type stay intact. One flip breaks the parity, two the CRC.
    if (kind == QLatin1String("qzbad1"))
        return QByteArray::fromHex("4E103F") + flipBit(EncodeQzCf(1 + serial % 999, serial % 100000), 15 + serial % 48);
    if (kind == QLatin1String("qzbad2"))
        return QByteArray::fromHex("4E103F")
            + flipBit(flipBit(EncodeQzCf(1 + serial % 999, serial % 100000), 15 + serial % 48), 15 + (serial + 17) % 48);
    if (kind == QLatin1String("wiegand26")) // right-aligned already
        return QByteArray::fromHex("4E211A") + be(wiegand26(serial), 4);
    if (kind == QLatin1String("wiegand37")) // 35-bit card number
        return QByteArray::fromHex("4E2125") + be(quint64(s) << 1, 5);
    if (kind == QLatin1String("wiegandx")) { // left-aligned image in the custom read data
        if (extra)
            *extra = be(wiegand26(serial) << 6, 4);
        return QByteArray::fromHex("4E2F1900");
    }
    if (kind == QLatin1String("magstripe")) // eight BCD digits
        return QByteArray::fromHex("4E301F")
            + QByteArray::fromHex(QByteArray::number(s % 100000000).rightJustified(8, '0'));
    if (kind == QLatin1String("custom")) {
        if (extra)
            *extra = QByteArray::fromHex("11223344") + be(s, 4);
        return QByteArray::fromHex("E2801160200000") + be(s, 5);
    }
    // "epc" and anything unknown: a plain Gen 2 number
    return QByteArray::fromHex("E2003412AB000000") + be(s, 4);
}

void SimTagSource::onFormatLine(const QString& line)
{
    const QString text = line.trimmed();
    if (text.size() <= 4 || text.left(4).toInt(nullptr, 16) != 0x0203)
        return;
    const QByteArray bytes = HexTextToBytes(text.mid(4));
    if (bytes.isEmpty())
        return;
    m_format = OutputMessageFormat::fromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
}

QString SimTagSource::nextLine(const QString& kind)
{
    const int event = m_event++;
    const int serial = m_options.distinct > 0 ? event % m_options.distinct : event;
    const QString k = kind.isEmpty() ? m_options.kinds.at(event % m_options.kinds.size()) : kind;

    TagEventFields f;
    f.Data = tagData(k, serial, &f.Extra);
    f.Antenna = uint8_t(serial % 4 + 1);
    if (m_options.longRangeStatus)
        SetLongRangeStatus(f, uint8_t(serial % 4), uint16_t(250 + serial % 300));
    else
        SetShortStatus(f, uint8_t(serial % 4), uint8_t(0x55 + (serial % 7) * 0x11));
    // PC: the number's length in words
    const quint16 pc = quint16(((f.Data.size() + 1) / 2) << 11);
    f.Pc[0] = uint8_t(pc >> 8);
    f.Pc[1] = uint8_t(pc & 0xFF);
    // Partial output: the configured window of the number or the custom data.
    if (m_format.DataLength != 0) {
        const QByteArray& source = (m_format.Flags & OutputMessageFormat::CustomReadData) ? f.Extra : f.Data;
        f.Data = source.mid(m_format.Offset, m_format.DataLength);
    }
    return BuildTagEventLine(m_format, f);
}
