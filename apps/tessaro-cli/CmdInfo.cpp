// tessaro-cli info: the reader's identity as Tessaro's start-up sequence finds
// it (reader type, firmware version, R2000 module version).

#include "CliCommand.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "UTools.h"

#include <cstdio>

namespace {

QString typeText(uint8_t type)
{
    const QString name = ReaderTypeName(type);
    return name.isEmpty() ? QStringLiteral("unknown (%1)").arg(type) : QStringLiteral("%1 (%2)").arg(name).arg(type);
}

int runInfo(CliContext& context)
{
    if (!context.args.isEmpty())
        return CliUsageError(QStringLiteral("info takes no arguments"));
    if (!context.identified) {
        std::fprintf(stderr, "Error: the reader did not report its firmware version\n");
        return 1;
    }
    const ReaderIdentity& identity = context.session.Identity();
    const QString firmware = identity.firmwareKnown() ? VersionText(identity.FirmwareVersion)
                                                      : QStringLiteral("unknown");
    std::printf("Reader type: %s\nFirmware version: %s\nR2000 version: %s\n",
                typeText(identity.ReaderType).toLocal8Bit().constData(), firmware.toLocal8Bit().constData(),
                VersionText(identity.R2000Version).toLocal8Bit().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("info"), QStringLiteral("info"), true, false, runInfo);
