/*
 * Answers the reader's configuration commands for the simulator. handle() returns nullopt for
 * codes it does not own and otherwise checks the hex payload's shape. An empty payload is a Get
 * and a non-empty one is a Set. Set payloads are kept as hex strings in the caller's settings map
 * under their command code. A Get reads them back or, when none was stored, the factory payload
 * for the reader type. Passwords and the AES key go to the members instead, and a rejected payload
 * gets the 6xxx failure reply.
 */
#include "SimConfig.h"

#include "UTools.h"

namespace {

// Gives masked, zero-padded uppercase hex: hex2(0x1AB) gives AB and hex4(0x10B) gives 010B.
QString hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }
QString hex4(int v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }
QString hexOf(const QByteArray& b) { return QString::fromLatin1(b.toHex().toUpper()); }

// Keeps the low 12 bits of the code under a leading 6, so 0x0102 fails as 6102.
QStringList failed(int code) { return {hex4(0x6000 | (code & 0x0FFF))}; }
// One line of the code's four digits, then the payload in hex: 0x010B with payload 00 gives
// 010B00.
QStringList reply(int code, const QByteArray& payload) { return {hex4(code) + hexOf(payload)}; }

// What a reader reports before anything was set.
QByteArray factoryPayload(int code, int readerType)
{
    switch (code) {
    case 0x0102: return QByteArray(11, '\0');
    case 0x010B: return QByteArray(1, '\0');
    case 0x010D: return QByteArray(1, '\0');
    case 0x0203: return QByteArray::fromHex("00000004343030310000000000"); // prefix "4001"
    case 0x0201: {
        // Automatic; UL green, NA blue; brightness 30 % on the models that dim.
        QByteArray b = QByteArray::fromHex("0101008000000000");
        if (readerType > 2)
            b.replace(5, 3, QByteArray(3, char(30)));
        return b;
    }
    case 0x0311: return QByteArray(1, '\0');
    // Codes without a factory value report an empty payload; the 0x020C branch turns that into a
    // count of zero.
    default: return {};
    }
}

// The first CF, DF and GF word of a stored code list.
QByteArray codeWords(const QByteArray& list)
{
    // Six bytes hold the CF, DF and GF words in that order, each zero when the list has no code of
    // that kind.
    QByteArray words(6, '\0');
    bool seen[3] = {false, false, false};
    const int count = list.isEmpty() ? 0 : uint8_t(list[0]);
    // The list is a count byte, then entries of a kind byte and two word bytes. The bound skips an
    // incomplete entry, so a count larger than the bytes never reads past the end. Example: 01 04
    // 00 7B puts kind 4 in slot 0, giving 00 7B 00 00 00 00.
    for (int i = 0; i < count && 3 * i + 3 < list.size(); ++i) {
        const int kind = uint8_t(list[1 + 3 * i]);
        const int slot = kind == 4 ? 0 : kind == 6 ? 1 : kind == 8 ? 2 : -1;
        // Skips kinds other than 4, 6 and 8, and later entries of a kind already seen, so the
        // first of each kind wins.
        if (slot < 0 || seen[slot])
            continue;
        seen[slot] = true;
        words[2 * slot] = list[2 + 3 * i];
        words[2 * slot + 1] = list[3 + 3 * i];
    }
    return words;
}

} // namespace

std::optional<QStringList> SimConfig::handle(int code, const QString& payload, int readerType,
                                             QMap<int, QString>& settings)
{
    switch (code) {
    case 0x0102: case 0x0155: case 0x010D: case 0x020C: case 0x011C:
    case 0x010B: case 0x0203: case 0x0201: case 0x0311: case 0x0106:
        break;
    default:
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(payload.toLatin1());
    // fromHex skips non-hex characters, so a byte count that is not half the text length catches
    // them as well as an odd length.
    if (payload.size() % 2 != 0 || bytes.size() * 2 != payload.size())
        return failed(code);
    const auto stored = [&](int c) {
        return settings.contains(c) ? QByteArray::fromHex(settings.value(c).toLatin1()) : factoryPayload(c, readerType);
    };
    const auto store = [&](int c, const QByteArray& b) { settings[c] = hexOf(b); };

    switch (code) {
    case 0x0102:
        if (!bytes.isEmpty()) {
            // Flags and bank settings, then the passwords the flags ask for.
            if (bytes.size() != 11 && bytes.size() != 15 && bytes.size() != 19)
                return failed(code);
            // Only the 11 bytes of flags and bank settings go into the map, so a Get never reports
            // the passwords.
            store(code, bytes.left(11));
            if (bytes.size() >= 15)
                accessPassword = bytes.mid(11, 4);
            if (bytes.size() == 19)
                killPassword = bytes.mid(15, 4);
        }
        return reply(code, stored(code));
    case 0x0155:
        if (!bytes.isEmpty()) {
            if (bytes.size() != 16)
                return failed(code);
            aesKey = bytes;
        }
        // The key is never echoed: both Set and Get answer with the code alone.
        return QStringList{hex4(code)};
    case 0x010D:
        if (!bytes.isEmpty()) {
            // The three top bits must be clear, so only 0x00-0x1F pass.
            if (bytes.size() != 1 || (uint8_t(bytes[0]) & 0xE0))
                return failed(code);
            store(code, bytes);
        }
        // Seven bytes: the stored flag byte, then the first CF, DF and GF words of the customer
        // code list.
        return reply(code, stored(code).left(1) + codeWords(stored(0x020C)));
    case 0x020C: {
        if (!bytes.isEmpty()) {
            const int count = uint8_t(bytes[0]);
            // The count must match the bytes exactly: a count of 2 needs 7 bytes.
            if (bytes.size() != 1 + 3 * count)
                return failed(code);
            // A reader keeps as many codes as it has room for.
            const int kept = std::min(count, CustomerCodeCapacity(uint8_t(readerType)));
            QByteArray list(1, char(kept));
            list += bytes.mid(1, 3 * kept);
            store(code, list);
        }
        QByteArray list = stored(code);
        if (list.isEmpty())
            list = QByteArray(1, '\0');
        return reply(code, list);
    }
    case 0x011C:
        if (CustomerCodeCapacity(uint8_t(readerType)) == 0)
            return failed(code);
        // Kind as two digits, word as four: with the defaults this is 011C080042.
        return QStringList{hex4(code) + hex2(lastSeenKind) + hex4(lastSeenWord)};
    case 0x010B:
        if (!bytes.isEmpty()) {
            const int protocol = uint8_t(bytes[0]);
            // Disabled carries the protocol only; the others flags, length
            // and offset, and a constant of 1-32 bits with its 4 bytes.
            const bool shape = protocol == 0 ? bytes.size() == 1
                                             : protocol <= 2 && (bytes.size() == 4 || bytes.size() == 9);
            // In the nine-byte form, byte 4 is the constant's bit count and must lie in 1-32.
            if (!shape || (bytes.size() == 9 && (bytes[4] == 0 || uint8_t(bytes[4]) > 32)))
                return failed(code);
            store(code, bytes);
        }
        return reply(code, stored(code));
    case 0x0203:
        if (!bytes.isEmpty()) {
            if (bytes.size() != 13 || uint8_t(bytes[3]) > 4 || uint8_t(bytes[8]) > 4)
                return failed(code);
            store(code, bytes);
        }
        return reply(code, stored(code));
    case 0x0201:
        if (!bytes.isEmpty()) {
            // Types 0-2 take five bytes; the dimming models add the brightness.
            if (bytes.size() != (readerType > 2 ? 8 : 5))
                return failed(code);
            // The stored block is always 8 bytes with byte 4 zero, so a 5-byte Set 0101008007 is
            // kept as 0101008000000000.
            QByteArray block = bytes.leftJustified(8, '\0');
            block[4] = 0;
            store(code, block);
        }
        return reply(code, stored(code));
    case 0x0311:
        if (readerType != 3)
            return failed(code);
        if (!bytes.isEmpty()) {
            // Only the low two bits may be set.
            if (bytes.size() != 1 || (uint8_t(bytes[0]) & 0xFC))
                return failed(code);
            store(code, bytes);
        }
        return reply(code, stored(code));
    case 0x0106:
        // The byte is checked for length only and not stored; each valid call counts one relay
        // activation.
        if (bytes.size() != 1)
            return failed(code);
        ++relayActivations;
        return QStringList{hex4(code)};
    default:
        return std::nullopt;
    }
}
