#include "UTfw.h"

#include "BootFrame.h"
#include "LongRangeFirmware.h"
#include "UTools.h"

#include <QFile>

namespace {
// Hex digit pairs only: a corrupted line must not turn into zero bytes that
// the bootloader then writes into the flash.
bool strictHex(const QByteArray& text, QByteArray& bytes)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    for (char c : text)
        if (HexDigitValue(QLatin1Char(c)) < 0)
            return false;
    bytes = HexTextToBytes(QString::fromLatin1(text));
    return true;
}
} // namespace

bool ParseTfwText(TTfwImage& image, const QByteArray& text)
{
    const QString source = image.sourceName;
    image = TTfwImage{};
    image.sourceName = source;
    const auto fail = [&](int lineNo, const QString& why) {
        image.payloads.clear();
        image.error = lineNo > 0 ? QStringLiteral("line %1: %2").arg(lineNo).arg(why) : why;
        return false;
    };
    if (text.isEmpty())
        return fail(0, QStringLiteral("the file holds no lines"));

    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QByteArray bytes;
        const char kind = line.at(0);
        if (kind == '!') {
            if (!strictHex(line.mid(1), bytes))
                return fail(i + 1, QStringLiteral("a payload line needs pairs of hex digits"));
            if (!BootFrameCanCarry(int(bytes.size())))
                return fail(i + 1, QStringLiteral("a bootloader frame cannot carry %1 bytes").arg(bytes.size()));
            image.payloads << bytes;
        } else if (kind == '?') {
            if (!strictHex(line.mid(1), bytes) || bytes.size() != 5)
                return fail(i + 1, QStringLiteral("the record line needs exactly 5 bytes"));
            for (size_t k = 0; k < kTfwRecordPrefix.size(); ++k)
                if (uint8_t(bytes.at(qsizetype(k))) != kTfwRecordPrefix[k])
                    return fail(i + 1, QStringLiteral("the record is not one of this reader model"));
            for (int k = 0; k < 4; ++k)
                image.unlock[size_t(k)] = uint8_t(bytes.at(k));
            image.command6Value = bytes.at(4) == 0 ? 1 : 0;
            image.hasRecord = true;
        } else {
            return fail(i + 1, QStringLiteral("a line must start with ! or ?"));
        }
    }
    // Nothing to write would end as a "successful" update that changed nothing.
    if (image.payloads.isEmpty())
        return fail(0, QStringLiteral("the file holds no payload line"));
    image.valid = true;
    return true;
}

bool LoadTfwImage(TTfwImage& image, const QString& path)
{
    image = TTfwImage{};
    image.sourceName = path;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        image.error = QStringLiteral("cannot read the file");
        return false;
    }
    return ParseTfwText(image, file.readAll());
}
