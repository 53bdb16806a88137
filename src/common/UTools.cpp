#include "UTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <array>

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

namespace {

// A group that is not entirely hexadecimal reads as 0, as the reader tools did.
uint8_t readHexGroup(QStringView group)
{
    int value = 0;
    for (QChar c : group) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return 0;
        value = value * 16 + d;
    }
    return static_cast<uint8_t>(value);
}

const std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

QString withSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// ---- hexadecimal text -------------------------------------------------------

QString BytesToHexText(const uint8_t* bytes, int count, bool separator)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    if (!bytes || count <= 0)
        return text;
    text.reserve(count * (separator ? 3 : 2));
    for (int i = 0; i < count; ++i) {
        if (separator && i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char(digits[bytes[i] >> 4]);
        text += QLatin1Char(digits[bytes[i] & 0x0F]);
    }
    return text;
}

QString BytesToHexText(const QByteArray& bytes, bool separator)
{
    return BytesToHexText(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()), separator);
}

namespace {
QString stripHexNoise(const QString& text)
{
    QString clean = text;
    clean.remove(QLatin1String("0x"), Qt::CaseInsensitive);
    clean.remove(QLatin1Char(' '));
    return clean;
}
} // namespace

int HexTextToBytes(const QString& text, uint8_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    const QString clean = stripHexNoise(text);
    int written = 0;
    for (qsizetype pos = 0; pos < clean.size() && written < capacity; pos += 2)
        buffer[written++] = readHexGroup(QStringView(clean).mid(pos, 2));
    return written;
}

QByteArray HexTextToBytes(const QString& text)
{
    const QString clean = stripHexNoise(text);
    QByteArray bytes;
    bytes.reserve((clean.size() + 1) / 2);
    for (qsizetype pos = 0; pos < clean.size(); pos += 2)
        bytes.append(char(readHexGroup(QStringView(clean).mid(pos, 2))));
    return bytes;
}

bool DecodeReplyBytes(const QString& text, uint8_t* buffer, int& count)
{
    count = 0;
    if (!buffer)
        return false;
    int n = 0;
    for (qsizetype pos = 0; pos + 1 < text.size() && n < kReplyBufferSize; pos += 2) {
        const int hi = HexDigitValue(text[pos]);
        const int lo = HexDigitValue(text[pos + 1]);
        if (hi < 0 || lo < 0)
            return false;
        buffer[n++] = uint8_t(hi << 4 | lo);
    }
    count = n;
    return true;
}

// ---- CRC-16 -------------------------------------------------------------------

uint16_t Crc16(uint16_t initial, uint16_t polynomial, const uint8_t* bytes, int count)
{
    uint16_t crc = initial;
    if (!bytes)
        return crc;
    for (int i = 0; i < count; ++i) {
        crc ^= uint16_t(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ polynomial) : uint16_t(crc << 1);
    }
    return crc;
}

void AppendCrc16(uint16_t initial, uint16_t polynomial, uint8_t* buffer, uint8_t& length)
{
    // The length byte could not count the two CRC bytes any more.
    if (!buffer || length > 253)
        return;
    const uint16_t crc = Crc16(initial, polynomial, buffer, length);
    buffer[length] = uint8_t(crc >> 8);
    buffer[length + 1] = uint8_t(crc & 0xFF);
    length = uint8_t(length + 2);
}

bool CheckCrc16(uint16_t initial, uint16_t polynomial, const uint8_t* buffer, uint8_t length)
{
    if (!buffer || length < 3)
        return false;
    const uint16_t crc = Crc16(initial, polynomial, buffer, length - 2);
    return crc == uint16_t(buffer[length - 2] << 8 | buffer[length - 1]);
}

// ---- bits -------------------------------------------------------------------

void RotateLeft1(uint8_t* buffer, int count)
{
    if (!buffer || count <= 0)
        return;
    const uint8_t carry = buffer[0] >> 7;
    for (int i = 0; i < count - 1; ++i)
        buffer[i] = uint8_t(buffer[i] << 1 | buffer[i + 1] >> 7);
    buffer[count - 1] = uint8_t(buffer[count - 1] << 1 | carry);
}

void RotateRight1(uint8_t* buffer, int count)
{
    if (!buffer || count <= 0)
        return;
    const uint8_t carry = buffer[count - 1] & 1;
    for (int i = count - 1; i > 0; --i)
        buffer[i] = uint8_t(buffer[i] >> 1 | (buffer[i - 1] & 1) << 7);
    buffer[0] = uint8_t(buffer[0] >> 1 | carry << 7);
}

bool ByteParityOdd(uint8_t value)
{
    value ^= value >> 4;
    value ^= value >> 2;
    value ^= value >> 1;
    return value & 1;
}

bool BufferParityEven(const uint8_t* bytes, int count)
{
    uint8_t x = 0;
    for (int i = 0; bytes && i < count; ++i)
        x ^= bytes[i];
    return !ByteParityOdd(x);
}

int BitLength(int64_t value)
{
    int bits = 0;
    for (uint64_t v = value > 0 ? uint64_t(value) : 0; v != 0; v >>= 1)
        ++bits;
    return bits;
}

// ---- texts ------------------------------------------------------------------

QString VersionText(int version)
{
    QString text = QLatin1Char('v') + QString::number(uint32_t(version), 16).toUpper();
    // Group the digits in pairs from the right; the leftmost group keeps one or two.
    for (qsizetype i = text.size() - 1; i > 2; i -= 2)
        text.insert(i - 1, QLatin1Char('.'));
    return text;
}

QString ReaderTypeName(uint8_t typeCode)
{
    switch (typeCode) {
    case 0: return QStringLiteral("tRELL Sola (old)");
    case 1: return QStringLiteral("tRELL Sola");
    case 2: return QStringLiteral("tRELL Duna");
    case 3: return QStringLiteral("tRELL Vexa");
    case 4: return QStringLiteral("ZMV7731");
    default: return {};
    }
}

int CustomerCodeCapacity(uint8_t typeCode)
{
    switch (typeCode) {
    case 1:
    case 2: return 10;
    case 3:
    case 4: return 20;
    default: return 0;
    }
}

// ---- folders ----------------------------------------------------------------

QString AppDataFolder(const QString& company, bool create)
{
#ifdef Q_OS_WIN
    // The roaming profile, as the Windows tools always used.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    base = QDir::fromNativeSeparators(base);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    QString folder = base;
    for (const QString& part : {company, QCoreApplication::applicationName()}) {
        if (!part.isEmpty())
            folder += QLatin1Char('/') + part;
    }
    folder = withSeparator(QDir::cleanPath(folder));
    if (create)
        QDir().mkpath(folder);
    return folder;
}

QString TempFolder()
{
    return withSeparator(QDir::tempPath());
}

int FindInList(const QStringList& list, const QString& text)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].contains(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

QString EscapeControlChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 32)
            out += QLatin1Char('<') + QLatin1String(kControlNames[c.unicode()]) + QLatin1Char('>');
        else
            out += c;
    }
    return out;
}

QString UnescapeControlChars(const QString& text)
{
    QString out = text;
    for (int code = 0; code < 32; ++code) {
        const QString escape = QLatin1Char('<') + QLatin1String(kControlNames[code]) + QLatin1Char('>');
        out.replace(escape, QString(QChar(code)), Qt::CaseInsensitive);
    }
    return out;
}
