#include "ReaderIdentity.h"

#include "UTools.h"

void ReaderIdentity::applyVersionReply(const QByteArray& payload)
{
    const auto b = [&](int i) { return int(uint8_t(payload[i])); };
    const int n = int(payload.size());
    ReaderType = kReaderTypeDefault;
    FirmwareVersion = kFirmwareUnknown;
    R2000Version = kR2000Default;
    if (n >= 2)
        FirmwareVersion = b(0) * 256 + b(1);
    if (n >= 3)
        ReaderType = uint8_t(b(2));
    // A zero first byte means the module did not report; keep the default.
    if (n >= 7 && b(3) != 0)
        R2000Version = int((uint32_t(b(3)) << 24) | (uint32_t(b(4)) << 16) | (uint32_t(b(5)) << 8) | uint32_t(b(6)));
}

bool ReaderIdentity::setReaderTypeIfKnown(int type)
{
    if (!IsKnownReaderType(type))
        return false;
    ReaderType = uint8_t(type);
    return true;
}

double TemperatureFromRaw(int raw)
{
    return (raw * 1.5 / 4095.0 - 0.986) / 0.00335;
}

QString StatusReaderTypeText(const ReaderIdentity& id)
{
    return ReaderTypeName(id.ReaderType);
}

QString StatusFirmwareText(const ReaderIdentity& id)
{
    if (!id.firmwareKnown())
        return {};
    return QStringLiteral("Firmware version: v%1").arg(QString::number(id.FirmwareVersion, 16).toUpper());
}

QString StatusProtocolText(int protocolIndex)
{
    return QStringLiteral("Protocol: ") + (protocolIndex == 1 ? QStringLiteral("OSDP") : QStringLiteral("STANDARD"));
}
