#include "UIntelHex.h"
#include "UTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

int HexField(const QString& line, int pos, int len)
{
    if (pos < 0 || len <= 0 || pos + len > line.size())
        return -1;
    int v = 0;
    for (int i = pos; i < pos + len; ++i) {
        const int d = HexDigitValue(line.at(i));
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

namespace {

// Length rule and checksum of one record line starting with ':'.
bool recordLengthAndSumOk(const QString& line, int* countOut)
{
    const int n = HexField(line, 1, 2);
    if (countOut)
        *countOut = n;
    if (n < 0 || line.size() != 2 * n + 11)
        return false;
    int sum = 0;
    for (int i = 0; i < n + 5; ++i) {
        const int b = HexField(line, 1 + 2 * i, 2);
        if (b < 0)
            return false;
        sum += b;
    }
    return (sum & 0xFF) == 0;
}

QString resolveFile(const QString& name)
{
    const QFileInfo fi(name);
    QDir dir = fi.dir();
    const QString pattern = fi.fileName();
    if (pattern.isEmpty() || !dir.exists())
        return {};
    const bool wild = pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))
                      || pattern.contains(QLatin1Char('['));
    if (!wild && fi.isFile())
        return dir.filePath(pattern);
    // Images named on other systems come with any letter case.
    const QStringList hits = dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System,
                                           QDir::Name | QDir::IgnoreCase);
    if (hits.isEmpty())
        return {};
    return dir.filePath(hits.first());
}

} // namespace

bool LoadHexImage(THexImage& image, const QString& name, bool embedded)
{
    image.valid = true;
    image.hasCodeRecord = false;
    image.sourceName = name;
    image.lines.clear();

    QString path;
    if (embedded) {
        path = name.startsWith(QLatin1Char(':')) ? name : QStringLiteral(":/firmware/") + name;
    } else {
        path = resolveFile(name);
        if (path.isEmpty()) {
            image.valid = false;
            return false;
        }
        image.sourceName = path;
    }
    QFile f(path);
    // A 64 KiB image is a few hundred KiB of text; a file far beyond that was
    // picked by mistake and is not read into memory at all.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kHexMaxFileSize) {
        image.valid = false;
        return false;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        image.valid = false;
        return false;
    }
    return ParseHexImage(image, data);
}

bool ParseHexImage(THexImage& image, const QByteArray& data)
{
    image.valid = true;
    image.hasCodeRecord = false;
    QString text = QString::fromLatin1(data);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    image.lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        image.lines.removeLast();

    int records = 0;
    int lowest = 0x10000;
    for (const QString& line : std::as_const(image.lines)) {
        if (line.isEmpty() || line.at(0) != QLatin1Char(':'))
            continue;
        ++records;
        if (!recordLengthAndSumOk(line, nullptr)) {
            image.valid = false;
            break;
        }
        if (HexField(line, 7, 2) == 0) {
            const int addr = HexField(line, 3, 4);
            lowest = std::min(lowest, addr);
            if (addr == kHexCodeBlockAddress)
                image.hasCodeRecord = true;
        }
    }
    if (records == 0 || lowest < int(kHexLowestDataAddress))
        image.valid = false;
    return image.valid;
}

bool ParseHexRecord(const QString& line, THexRecord* record)
{
    if (line.isEmpty() || line.at(0) != QLatin1Char(':'))
        return false;
    int n = -1;
    if (!recordLengthAndSumOk(line, &n))
        return false;
    const int addr = HexField(line, 3, 4);
    const int type = HexField(line, 7, 2);
    if (addr < 0 || type < 0 || type > 5)
        return false;
    if (record)
        *record = {n, addr, type};
    return true;
}

QString FixHexChecksum(const QString& line)
{
    if (line.size() < 3)
        return line;
    int sum = 0;
    const int bytes = (line.size() - 3) / 2;
    for (int i = 0; i < bytes; ++i)
        sum += std::max(0, HexField(line, 1 + 2 * i, 2));
    const int ck = (0x100 - (sum & 0xFF)) & 0xFF;
    return line.left(line.size() - 2) + QStringLiteral("%1").arg(ck, 2, 16, QLatin1Char('0')).toUpper();
}

namespace {

// Walks the records with extended addressing; returns the line index and the
// byte offset of the record covering `address`, or -1.
int findCovering(const QStringList& lines, uint32_t address, int& offset)
{
    uint32_t base = 0;
    for (int i = 0; i < lines.size(); ++i) {
        THexRecord r;
        if (!ParseHexRecord(lines.at(i), &r))
            continue;
        if ((r.type == 2 || r.type == 4) && r.address == 0 && r.count == 2) {
            const uint32_t v = uint32_t(HexField(lines.at(i), 9, 4));
            base = r.type == 2 ? v * 16 : v * 65536;
        } else if (r.type == 0 && r.count > 0) {
            const int64_t off = int64_t(address) - int64_t(base + uint32_t(r.address));
            if (off >= 0 && off < r.count) {
                offset = int(off);
                return i;
            }
        }
    }
    return -1;
}

} // namespace

bool SetHexByte(QStringList& lines, uint32_t address, uint8_t value)
{
    int offset = 0;
    const int i = findCovering(lines, address, offset);
    if (i < 0)
        return false;
    QString line = lines.at(i);
    line.replace(9 + 2 * offset, 2, QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper());
    lines[i] = FixHexChecksum(line);
    return true;
}

bool GetHexByte(const QStringList& lines, uint32_t address, uint8_t& value)
{
    int offset = 0;
    const int i = findCovering(lines, address, offset);
    if (i < 0)
        return false;
    value = uint8_t(HexField(lines.at(i), 9 + 2 * offset, 2));
    return true;
}

bool SaveHexImage(const QStringList& lines, const QString& path, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray out;
    for (const QString& l : lines) {
        out += l.toLatin1();
        out += "\r\n";
    }
    if (f.write(out) != out.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}
