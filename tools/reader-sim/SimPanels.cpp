/*
 * Answers the reader's panel commands by code. The hex payload is decoded to bytes, a stored
 * setting is set or read back, and the answer is one hex line starting with the command's code. A
 * malformed payload or an out-of-range value gives the failed word instead; an unknown code gives
 * no answer at all.
 */
#include "SimPanels.h"

#include <QByteArray>

namespace {

QString hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }
QString hex4(int v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }

QString antennaRecord(int antenna, const SimAntenna& a)
{
    return hex2(antenna) + hex4(a.powerTenths) + hex4(a.dwellMs) + hex4(a.cycles);
}

// The code's low twelve bits under 0x6000, e.g. 0x0314 gives "6314".
QString failed(int code) { return hex4(0x6000 | (code & 0x0FFF)); }

} // namespace

std::optional<QStringList> SimPanels::handle(int code, const QString& payload, const QString& codeList)
{
    const QByteArray bytes = QByteArray::fromHex(payload.toLatin1());
    // fromHex skips characters that are not hex, so the size check also rejects payloads like "0G"
    // that decode short.
    if (payload.size() % 2 != 0 || bytes.size() * 2 != payload.size())
        return QStringList{failed(code)};
    switch (code) {
    case 0x0202:
        if (!bytes.isEmpty()) {
            // An empty payload only reads the selection back.
            if (uint8_t(bytes[0]) > 2)
                return QStringList{failed(code)};
            antennaSelect = uint8_t(bytes[0]);
        }
        return QStringList{QStringLiteral("0202") + hex2(antennaSelect)};
    case 0x0314: {
        // One byte asks for an antenna, seven set it.
        if ((bytes.size() != 1 && bytes.size() != 7) || uint8_t(bytes[0]) > 1)
            return QStringList{failed(code)};
        // Only antenna 0 or 1 passes the check above.
        const int n = uint8_t(bytes[0]);
        if (bytes.size() == 7) {
            // Big-endian words: bytes 1–2 power in tenths, 3–4 dwell, 5–6 cycles.
            auto word = [&](int i) { return uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1]); };
            antennas[n] = {word(1), word(3), word(5)};
        }
        return QStringList{QStringLiteral("0314") + antennaRecord(n, antennas[n])};
    }
    case 0x0313:
        if (!bytes.isEmpty())
            dipSwitches = uint8_t(bytes[0]) | 0x80;
        return QStringList{QStringLiteral("0313") + hex2(dipSwitches)};
    case 0x0312:
        return QStringList{QStringLiteral("0312") + hex2(corvane ? 1 : 0)};
    case 0x010C: {
        // The first CF, DF and GF code of the list, 0 where there is none.
        const QByteArray list = QByteArray::fromHex(codeList.toLatin1());
        int words[3] = {0, 0, 0};
        bool seen[3] = {false, false, false};
        const int count = list.isEmpty() ? 0 : uint8_t(list[0]);
        // The list is a count byte, then three-byte entries (kind, big-endian code); an entry the
        // list does not fully hold ends the loop.
        for (int i = 0; i < count && 3 * i + 3 < list.size(); ++i) {
            const int kind = uint8_t(list[1 + 3 * i]);
            const int slot = kind == 4 ? 0 : kind == 6 ? 1 : kind == 8 ? 2 : -1;
            if (slot >= 0 && !seen[slot]) {
                seen[slot] = true;
                words[slot] = uint8_t(list[2 + 3 * i]) << 8 | uint8_t(list[3 + 3 * i]);
            }
        }
        return QStringList{QStringLiteral("010C") + hex4(words[0]) + hex4(words[1]) + hex4(words[2])};
    }
    default:
        return std::nullopt;
    }
}
