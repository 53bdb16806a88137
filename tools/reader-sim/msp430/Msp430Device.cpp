#include "Msp430Device.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr uint8_t kAck = 0x90;
constexpr uint8_t kNak = 0xA0;

QString hex2(uint8_t b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

int hexAt(const QByteArray& s, int pos, int len)
{
    if (pos < 0 || pos + len > s.size())
        return -1;
    bool ok = false;
    const int v = s.mid(pos, len).toInt(&ok, 16);
    return ok ? v : -1;
}

QByteArray checksummed(QByteArray f)
{
    uint8_t even = 0, odd = 0;
    for (int i = 0; i < f.size(); ++i)
        (i % 2 ? odd : even) ^= uint8_t(f.at(i));
    f.append(char(~even)).append(char(~odd));
    return f;
}

} // namespace

Msp430Device::Msp430Device(const Msp430Options& options, QObject* parent)
    : QObject(parent)
    , m_opt(options)
{
    m_mem.fill(0xFF);
    m_lastByte.start();
}

void Msp430Device::setMemory(int address, const QByteArray& bytes)
{
    for (int i = 0; i < bytes.size() && address + i < 0x10000; ++i)
        m_mem[size_t(address + i)] = uint8_t(bytes.at(i));
}

bool Msp430Device::loadHex(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    uint32_t base = 0;
    int lineNo = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.at(0) != ':')
            continue;
        const int n = hexAt(line, 1, 2), addr = hexAt(line, 3, 4), type = hexAt(line, 7, 2);
        if (n < 0 || addr < 0 || type < 0 || line.size() != 2 * n + 11) {
            if (error)
                *error = QStringLiteral("bad record in line %1").arg(lineNo);
            return false;
        }
        if (type == 2 || type == 4) {
            const int v = hexAt(line, 9, 4);
            base = type == 2 ? uint32_t(v) * 16 : uint32_t(v) << 16;
        } else if (type == 0) {
            for (int i = 0; i < n; ++i) {
                const uint32_t a = base + uint32_t(addr) + uint32_t(i);
                if (a < 0x10000)
                    m_mem[a] = uint8_t(hexAt(line, 9 + 2 * i, 2));
            }
        }
    }
    return true;
}

void Msp430Device::feed(const QByteArray& bytes)
{
    if (m_deaf)
        return;
    for (char c : bytes) {
        if (m_loader) {
            loaderByte(uint8_t(c));
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!m_line.isEmpty()) {
                const QString l = m_line;
                m_line.clear();
                const QStringList lines = appCommand(l);
                if (!lines.isEmpty())
                    reply(lines.join(QLatin1Char('\r')).toLatin1() + '\r');
            }
        } else if (m_line.size() < 512) {
            m_line += QLatin1Char(c);
        }
    }
}

int Msp430Device::flashVersionWord() const
{
    const int word = m_mem[kVersionWordAddress] | m_mem[kVersionWordAddress + 1] << 8;
    return word == 0xFFFF ? -1 : word;
}

QString Msp430Device::versionDigits() const
{
    const int word = flashVersionWord();
    if (word >= 0)
        return QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("%1").arg(m_opt.version, 4, 10, QLatin1Char('0'));
}

bool Msp430Device::writeDump(const QString& path, QString* error) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(reinterpret_cast<const char*>(m_mem.data()), qint64(m_mem.size())) != qint64(m_mem.size())
        || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

void Msp430Device::enterLoader()
{
    m_loader = true;
    m_synced = false;
    m_unlocked = false;
    m_frame.clear();
    emit loaderModeChanged(true);
}

QStringList Msp430Device::appCommand(const QString& line)
{
    if (m_opt.appSilent)
        return {};
    const QString cmd = line.left(4).toUpper();
    QString out;
    if (cmd == QLatin1String("0101") && line.size() == 4) {
        // The flasher's request: the version digits read as a decimal number.
        out = QStringLiteral("4101") + versionDigits();
    } else if (cmd == QLatin1String("0101")) {
        // The reader's version reply: version digits as two bytes, then the type.
        out = QStringLiteral("0101") + versionDigits() + hex2(uint8_t(m_opt.type));
    } else if (cmd == QLatin1String("01FB") && line.size() >= 10) {
        const QByteArray a = line.toLatin1();
        const int addr = hexAt(a, 4, 4), len = hexAt(a, 8, 2);
        if (addr < 0 || len <= 0 || addr + len > 0x10000) {
            out = QStringLiteral("51FB");
        } else {
            out = QStringLiteral("41FB");
            for (int i = 0; i < len; ++i)
                out += hex2(m_mem[size_t(addr + i)]);
        }
    } else if (cmd == QLatin1String("01FA")) {
        if (line.mid(4) == m_opt.token) {
            // The application jumps into the loader without a word.
            enterLoader();
            return {};
        }
        out = QStringLiteral("51FA");
    } else {
        out = QStringLiteral("5%1").arg(cmd.mid(1));
    }
    return {out, QStringLiteral("DONE")};
}

void Msp430Device::loaderByte(uint8_t b)
{
    // A frame that stalls is dropped, as the chip's own loader does.
    if (m_lastByte.restart() > 300) {
        m_frame.clear();
        m_synced = false;
    }
    if (m_frame.size() == 1 && (b == 0x80 || b == 0x88)) {
        // The byte before was a repeated SYNC whose ACK the host no longer
        // waited for (the first one's came late); this byte starts the frame.
        m_frame = QByteArray(1, char(b));
        return;
    }
    if (!m_frame.isEmpty()) {
        m_frame.append(char(b));
        if (m_frame.size() >= 4 && m_frame.size() >= uint8_t(m_frame.at(2)) + 6) {
            const QByteArray f = m_frame;
            m_frame.clear();
            m_synced = false;
            frame(f);
        }
        return;
    }
    if (m_synced && (b == 0x80 || b == 0x88)) {
        m_frame.append(char(b));
        return;
    }
    if (b == 0x80) {
        if (!m_opt.noSync) {
            m_synced = true;
            reply(QByteArray(1, char(kAck)));
        }
        return;
    }
    m_synced = false;
}

void Msp430Device::erase(int from, int to)
{
    for (int a = from; a <= to; ++a)
        m_mem[size_t(a)] = 0xFF;
}

void Msp430Device::frame(const QByteArray& f)
{
    const QByteArray nak(1, char(kNak)), ack(1, char(kAck));
    const int l1 = uint8_t(f.at(2));
    if (l1 != uint8_t(f.at(3)) || l1 < 4 || checksummed(f.left(f.size() - 2)) != f) {
        reply(nak);
        return;
    }
    const uint8_t cmd = uint8_t(f.at(1));
    const int addr = uint8_t(f.at(4)) | uint8_t(f.at(5)) << 8;
    const int len = uint8_t(f.at(6)) | uint8_t(f.at(7)) << 8;
    const QByteArray data = f.mid(8, l1 - 4);

    switch (cmd) {
    case 0x10: { // RX password: the interrupt vector table
        const QByteArray vectors(reinterpret_cast<const char*>(m_mem.data()) + 0xFFE0, 32);
        m_unlocked = !m_opt.nakPassword && data == vectors;
        reply(m_unlocked ? ack : nak);
        return;
    }
    case 0x18: // mass erase needs no password
        erase(kFlashStart, 0xFFFF);
        reply(ack);
        return;
    case 0x20: {
        if (m_opt.refuseBaud) {
            reply(nak);
            return;
        }
        const int code = len & 0xFF;
        m_baud = code == 2 ? 38400 : code == 1 ? 19200 : 9600;
        reply(ack);
        emit baudRateChanged(m_baud);
        return;
    }
    default:
        break;
    }
    if (!m_unlocked) {
        reply(nak);
        return;
    }
    switch (cmd) {
    case 0x16:
        if (len == 0xA504)
            erase(kMainStart, 0xFFFF);
        else if (addr >= kFlashStart)
            erase(addr & ~0x1FF, std::min(0xFFFF, (addr & ~0x1FF) + 0x1FF));
        if (!m_opt.noEraseAck)
            reply(ack);
        return;
    case 0x12: {
        if (data.size() != len || addr == m_opt.failBlockAddress || addr + len > 0x10000) {
            reply(nak);
            return;
        }
        bool verified = true;
        for (int i = 0; i < len; ++i) {
            const size_t a = size_t(addr + i);
            const uint8_t v = uint8_t(data.at(i));
            // Flash cells only go from 1 to 0; RAM below takes any value.
            m_mem[a] = a >= size_t(kFlashStart) ? uint8_t(m_mem[a] & v) : v;
            verified = verified && m_mem[a] == v;
            if (int(a) == m_opt.stuckAddress)
                m_mem[a] = 0x00;
        }
        reply(verified ? ack : nak);
        if (verified && ++m_blocksWritten == m_opt.resetAfterBlocks && !m_resetDone) {
            // A supply dip mid-download: the chip restarts into its loader,
            // locked again, so the blocks that follow are refused.
            m_resetDone = true;
            m_unlocked = false;
            m_synced = false;
            m_frame.clear();
        }
        if (verified && m_blocksWritten == m_opt.dropAfterBlocks && !m_dropDone) {
            m_dropDone = true;
            emit dropRequested();
        }
        return;
    }
    case 0x14: {
        if (len < 1 || len > 250 || addr + len > 0x10000) {
            reply(nak);
            return;
        }
        QByteArray r;
        r.append(char(0x80)).append(char(0)).append(char(len)).append(char(len));
        r.append(reinterpret_cast<const char*>(m_mem.data()) + addr, len);
        reply(checksummed(r));
        return;
    }
    case 0x1A:
        reply(ack);
        m_startedAt = addr;
        m_blocksWritten = 0;
        m_loader = false;
        m_unlocked = false;
        m_line.clear();
        m_baud = 9600;
        emit baudRateChanged(m_baud);
        emit loaderModeChanged(false);
        emit applicationStarted(addr);
        return;
    default:
        reply(nak);
    }
}
