// tessaro-cli info: the reader's identity as Tessaro's start-up sequence finds
// it (reader type, firmware version, R2000 module version).

#include "CliCommand.h"
#include "CommReplyLink.h"
#include "ReaderIdentity.h"
#include "ReplyDispatcher.h"
#include "TFormComm.h"
#include "UTools.h"

#include <QObject>
#include <cstdio>

namespace {

// The start-up sequence waits 100 ms, then sends up to two version queries of
// 500 ms each and the region read; it reports no failure of its own but a box.
constexpr int kIdentifyWaitMs = 3000;

QString typeText(uint8_t type)
{
    const QString name = ReaderTypeName(type);
    return name.isEmpty() ? QStringLiteral("unknown (%1)").arg(type) : QStringLiteral("%1 (%2)").arg(name).arg(type);
}

int runInfo(CliContext& context)
{
    if (!context.args.isEmpty())
        return CliUsageError(QStringLiteral("info takes no arguments"));

    ReaderIdentity identity;
    ReplyDispatcher dispatcher(identity, context.prompts);
    // The version reply reaches the identity only through the dispatcher.
    CommReplyLink link(context.comm, dispatcher);
    bool identified = false;
    QObject::connect(&context.comm, &TFormComm::ReaderIdentified, &dispatcher, [&identified] { identified = true; });

    CliRunEventsFor(kIdentifyWaitMs, [&] { return identified || !context.comm.IsConnected(); });
    if (!identified) {
        std::fprintf(stderr, "Error: the reader did not report its firmware version\n");
        return 1;
    }
    const QString firmware = identity.firmwareKnown() ? VersionText(identity.FirmwareVersion)
                                                      : QStringLiteral("unknown");
    std::printf("Reader type: %s\nFirmware version: %s\nR2000 version: %s\n",
                typeText(identity.ReaderType).toLocal8Bit().constData(), firmware.toLocal8Bit().constData(),
                VersionText(identity.R2000Version).toLocal8Bit().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("info"), QStringLiteral("info"), true, runInfo);
