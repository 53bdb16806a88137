#include "UR2000.h"

#include "CommandCodes.h"
#include "LongRangeFirmware.h"
#include "UTools.h"

static_assert(R2000ChunkCount(44) == 1 && kR2000ChunkBytes == 44);

int R2000VersionFromResourceName(const QString& resourceName)
{
    static const QString marker = QStringLiteral("FIRMWARE_R2000_V");
    const qsizetype at = resourceName.indexOf(marker);
    if (at < 0)
        return 0;
    const QString digits = resourceName.mid(at + marker.size());
    if (digits.isEmpty() || digits.size() > 8)
        return 0;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    return ok && value <= 0x7FFFFFFF ? int(value) : 0;
}

QString R2000ChunkCommand(qint64 offset, const QByteArray& bytes)
{
    const quint32 address = quint32(kR2000ModuleBase + offset);
    return CommandText(kCmdR2000Chunk, QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper()
                                           + BytesToHexText(bytes, false));
}
