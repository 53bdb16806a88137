// tessaro-cli update [FILE.hex | --embedded] [--verify]: the reader firmware
// update of Tessaro's dialog, for updating readers from a script. The image is
// a HEX file or, with --embedded, the one built in for the link's protocol.
// Questions are answered by rule (a reader whose application does not answer
// is not updated); progress and the steps go to stderr, the firmware version
// before and after to stdout. After a good download the link reconnects
// quietly and the reader must report its version again.
// Exit status: 0 only when the update succeeded and the reader answered after it.

#include "CliCommand.h"
#include "EmbeddedFirmware.h"
#include "ReaderFirmwareUpdate.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "UTools.h"

#include <QObject>
#include <cstdio>
#include <memory>

namespace {

constexpr int kReconnectWaitMs = 15000;

QString versionText(const ReaderIdentity& identity)
{
    return identity.firmwareKnown() ? VersionText(identity.FirmwareVersion) : QStringLiteral("unknown");
}

void printErr(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

int runUpdate(CliContext& context)
{
    QString file;
    bool embedded = false, verify = false;
    for (const QString& a : context.args) {
        if (a == QLatin1String("--embedded"))
            embedded = true;
        else if (a == QLatin1String("--verify"))
            verify = true;
        else if (!a.startsWith(QLatin1String("--")) && file.isEmpty())
            file = a;
        else
            return CliUsageError(QStringLiteral("unexpected argument %1").arg(a));
    }
    if (embedded == !file.isEmpty())
        return CliUsageError(QStringLiteral("update needs FILE.hex or --embedded"));

    ReaderSession& session = context.session;
    THexImage image;
    if (embedded)
        LoadEmbeddedHexImage(image, ReaderFirmwareResources().value(context.osdp ? 1 : 0));
    else
        LoadHexImage(image, file);
    if (!image.valid) {
        printErr(QStringLiteral("Invalid firmware file"));
        return 1;
    }

    const ReaderIdentity& identity = session.Identity();
    std::printf("Firmware version before: %s\n", versionText(identity).toLocal8Bit().constData());
    std::fflush(stdout);

    ReaderFirmwareUpdate& update = session.FirmwareUpdate();
    int maximum = 0, lastPercent = -1;
    QObject guard;
    QObject::connect(&update, &ReaderFirmwareUpdate::progressRange, &guard, [&](int max) { maximum = max; });
    QObject::connect(&update, &ReaderFirmwareUpdate::progressValue, &guard, [&](int value) {
        const int percent = maximum > 0 ? value * 100 / maximum : 0;
        if (percent / 10 != lastPercent / 10 || (percent == 100 && lastPercent != 100)) {
            lastPercent = percent;
            printErr(QStringLiteral("Downloading: %1%").arg(percent));
        }
    });
    // The steps, without the bytes of every frame.
    QObject::connect(&update, &ReaderFirmwareUpdate::logLine, &guard, [](const QString& line) {
        const QString text = line.mid(13);
        if (!text.startsWith(QLatin1String("> ")) && !text.startsWith(QLatin1String("< ")))
            printErr(text);
    });
    bool identified = false;
    QObject::connect(&session, &ReaderSession::ReaderIdentified, &guard, [&] { identified = true; });

    ReaderFirmwareUpdate::Options options;
    options.verify = verify;
    options.reconnectQuietly = true;
    if (update.Run(image, options) != ReaderFirmwareUpdate::Outcome::Succeeded)
        return 1;

    // The start-up sequence of the new connection identifies the reader.
    CliRunEventsFor(kReconnectWaitMs, [&] { return identified; });
    std::printf("Firmware version after: %s\n", identified ? versionText(identity).toLocal8Bit().constData() : "unknown");
    std::fflush(stdout);
    if (!identified) {
        printErr(QStringLiteral("Error: the reader did not report its firmware version after the update"));
        return 1;
    }
    return 0;
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("update"), QStringLiteral("update [FILE.hex | --embedded] [--verify]"), true, true,
                    runUpdate);
