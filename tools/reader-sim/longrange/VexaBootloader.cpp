/*
 * Plays the long-range bootloader's side of the line. feed() gathers bytes into frames, checks
 * each frame's CRC and hands it to onFrame(), which either plays a configured fault or runs the
 * command and answers through reply() and the output signal. The commands share the unlock flag,
 * the erase flag, the baud rate and the list of written lines: erase needs unlock, and a line
 * write needs both. enter() must come first, because feed() drops everything while inactive. The
 * bootloader leaves itself once an image announced by its header line is complete.
 */
#include "VexaBootloader.h"

#include "LongRangeFirmware.h"
#include "UTools.h"

#include <QFile>

namespace {
// The bootloader's own reading of a length code: bits 0-2 and 4-5 of n.
int lengthOf(uint8_t code) { return (code & 0x07) | ((code & 0x18) << 1); }
// Inverse of lengthOf for sizes up to 55 with bit 3 clear. For example, 17 (0x11) gives code 0x01
// | 0x08 = 0x09, and lengthOf(0x09) gives 0x01 | 0x10 = 17 back.
uint8_t codeOf(int n) { return uint8_t((n & 0x07) | ((n & 0x30) >> 1)); }
// Indexed by the first data byte of command 7; index 2 is 9600.
constexpr int kBaudTable[] = {1200, 2400, 9600, 19200, 38400, 57600, 115200};
} // namespace

// The kind is matched without regard to case, but field keys must be exactly cmd, skip or count.
// For example, "status,cmd=3,skip=2" fails the third command-3 frame once, since count defaults to
// 1. A repeated key keeps its last value.
std::optional<VexaFault> ParseVexaFault(const QString& text, QString* error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    VexaFault f;
    const QString kind = parts.value(0).trimmed().toLower();
    if (kind == QLatin1String("silent"))
        f.kind = VexaFault::Kind::Silent;
    else if (kind == QLatin1String("badcrc"))
        f.kind = VexaFault::Kind::BadCrc;
    else if (kind == QLatin1String("status"))
        f.kind = VexaFault::Kind::Status;
    else if (kind == QLatin1String("drop"))
        f.kind = VexaFault::Kind::Drop;
    else {
        // Both failure paths fill the message, so callers can always show it.
        if (error)
            *error = QStringLiteral("unknown bootloader fault '%1'").arg(kind);
        return std::nullopt;
    }
    for (int i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0).trimmed();
        bool ok = false;
        const int value = parts[i].section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        // An empty field, such as the one after a trailing comma, fails here because toInt of
        // nothing is not ok.
        if (!ok || (key != QLatin1String("cmd") && key != QLatin1String("skip") && key != QLatin1String("count"))) {
            if (error)
                *error = QStringLiteral("bad bootloader fault field '%1'").arg(parts[i]);
            return std::nullopt;
        }
        (key == QLatin1String("cmd") ? f.command : key == QLatin1String("skip") ? f.skip : f.count) = value;
    }
    return f;
}

// m_seen holds one zeroed counter per fault, and takeFault relies on it having the same indices as
// m_options.faults.
VexaBootloader::VexaBootloader(const VexaOptions& options, QObject* parent)
    : QObject(parent), m_options(options), m_seen(options.faults.size(), 0)
{
}

// Resets only the session state. Written lines, the expected line count and the fault counters
// carry over from an earlier stay.
void VexaBootloader::enter()
{
    m_active = true;
    m_frame.clear();
    m_unlocked = false;
    m_erased = false;
    m_baud = 9600;
}

void VexaBootloader::feed(const QByteArray& bytes)
{
    for (char c : bytes) {
        // Once a completed image starts the application, the bytes after that frame are left
        // unprocessed.
        if (!m_active)
            return; // the rest belongs to the application
        const uint8_t b = uint8_t(c);
        // A frame can only start with a byte whose top three bits are 101, that is 0xA0 to 0xBF.
        if (m_frame.isEmpty() && (b & 0xE0) != 0xA0)
            continue; // noise between frames
        m_frame.append(c);
        // A frame is complete at 2 header bytes + data + 2 CRC bytes. For example, length code
        // 0x02 waits for 6 bytes.
        if (m_frame.size() < 2 || m_frame.size() < lengthOf(uint8_t(m_frame.at(1))) + 4)
            continue;
        // The copy is taken and the buffer cleared before onFrame runs, so a frame that emits
        // signals cannot see a half-built buffer.
        const QByteArray frame = m_frame;
        m_frame.clear();
        const bool crcGood = CheckCrc16(kCrcInitFrame, kCrcPolynomial,
                                        reinterpret_cast<const uint8_t*>(frame.constData()), uint8_t(frame.size()));
        onFrame(frame, crcGood);
    }
}

// Faults are tried in list order, and the first one still holding a count and matching the command
// wins. Every matching frame advances that fault's counter, including the skipped ones. A count of
// -1 is never decremented, so that fault stays on.
std::optional<VexaFault::Kind> VexaBootloader::takeFault(int command)
{
    for (int i = 0; i < m_options.faults.size(); ++i) {
        VexaFault& f = m_options.faults[i];
        if (f.count == 0 || (f.command >= 0 && f.command != command))
            continue;
        if (m_seen[i]++ < f.skip)
            continue;
        if (f.count > 0)
            --f.count;
        return f.kind;
    }
    return std::nullopt;
}

void VexaBootloader::reply(int command, bool good, const QByteArray& data)
{
    uint8_t buffer[64];
    uint8_t n = 0;
    // Bit 0x40 marks success and 0x20 failure, the 001 status of the fault kind.
    buffer[n++] = uint8_t(0xA0 | (command & 0x1F));
    buffer[n++] = uint8_t((good ? 0x40 : 0x20) | codeOf(int(data.size())));
    for (char b : data)
        buffer[n++] = uint8_t(b);
    AppendCrc16(kCrcInitFrame, kCrcPolynomial, buffer, n);
    emit output(QByteArray(reinterpret_cast<const char*>(buffer), n));
}

void VexaBootloader::appendDump(const QByteArray& line, bool truncate)
{
    if (m_options.dumpPath.isEmpty())
        return;
    QFile file(m_options.dumpPath);
    // A truncating call opens and empties the file without writing anything. This is how an erase
    // starts a fresh dump.
    if (!file.open(truncate ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append))
        return;
    if (!truncate)
        file.write("!" + line.toHex().toUpper() + "\r\n");
}

void VexaBootloader::onFrame(const QByteArray& frame, bool crcGood)
{
    const int command = uint8_t(frame.at(0)) & 0x1F;
    // The data lies between the two header bytes and the two CRC bytes.
    const QByteArray data = frame.mid(2, frame.size() - 4);
    if (!crcGood) {
        reply(command, false); // a damaged frame changes nothing
        return;
    }
    if (const auto fault = takeFault(command)) {
        switch (*fault) {
        case VexaFault::Kind::Silent: return;
        case VexaFault::Kind::Drop: emit dropConnection(); return;
        case VexaFault::Kind::Status: reply(command, false); return;
        case VexaFault::Kind::BadCrc: {
            // A successful empty reply whose correct CRC then gets its last bit flipped.
            uint8_t buffer[4] = {uint8_t(0xA0 | command), 0x40, 0, 0};
            uint8_t n = 2;
            AppendCrc16(kCrcInitFrame, kCrcPolynomial, buffer, n);
            buffer[3] ^= 0x01;
            emit output(QByteArray(reinterpret_cast<const char*>(buffer), 4));
            return;
        }
        }
    }

    switch (command) {
    case 0: // are you there
    case 2: // session start
        reply(command, true);
        return;
    case 7: {
        // A missing index falls back to 2 (9600), and an out-of-range index also yields 9600.
        const int index = data.isEmpty() ? 2 : uint8_t(data.at(0));
        const int baud = index >= 0 && index < 7 ? kBaudTable[index] : 9600;
        // The reply goes out before baudRateChanged, so the host hears the answer at the old rate.
        reply(command, true);
        if (!m_options.noFastBaud && baud != m_baud) {
            m_baud = baud;
            emit baudRateChanged(baud);
        }
        return;
    }
    case 4: {
        QByteArray key(reinterpret_cast<const char*>(kTfwRecordPrefix.data()), int(kTfwRecordPrefix.size()));
        key.append(char(kUnlockKey));
        // The result of the comparison is assigned directly, so a wrong key also locks a
        // bootloader that was unlocked.
        m_unlocked = data == key;
        reply(command, m_unlocked);
        return;
    }
    case 5:
        // Without unlock, the erase flag is cleared, so writes stay refused until a new unlocked
        // erase.
        m_erased = m_unlocked;
        if (m_erased) {
            m_lines.clear();
            m_expectedLines = -1;
            appendDump({}, true);
        }
        reply(command, m_erased);
        return;
    case 6:
        reply(command, m_unlocked);
        return;
    case 3: {
        // Line writes need an unlock and an erase in this session, plus non-empty data.
        if (!m_unlocked || !m_erased || data.isEmpty()) {
            reply(command, false);
            return;
        }
        m_lines << data;
        appendDump(data, false);
        const QByteArray magic(reinterpret_cast<const char*>(kTfwHeaderMagic.data()), int(kTfwHeaderMagic.size()));
        // Only the first line of an erase can carry the header. Bytes 4-5 give the line count,
        // big-endian, and it counts the header itself. For example, 00 0A means ten lines in all.
        if (m_lines.size() == 1 && data.size() >= 8 && data.startsWith(magic)) {
            m_expectedLines = (uint8_t(data.at(4)) << 8) | uint8_t(data.at(5));
            m_imageVersion = (uint8_t(data.at(6)) << 8) | uint8_t(data.at(7));
        }
        reply(command, true);
        // An image without the header line keeps m_expectedLines at -1 and never ends the
        // bootloader.
        if (m_expectedLines > 0 && m_lines.size() >= m_expectedLines) {
            // The whole image is in: the new application starts.
            m_active = false;
            emit applicationStarted(m_imageVersion);
        }
        return;
    }
    default:
        reply(command, false);
        return;
    }
}
