// tessaro-cli update [FILE | --embedded] [--verify]: the reader firmware update
// of Tessaro's dialogs, for updating readers from a script. The image is a file
// (Intel HEX for the first two models, .tfw for the long-range model) or, with
// --embedded, the one built in for the reader's model and the link's protocol.
// tessaro-cli update --r2000 [--image N] [--downgrade]: the long-range
// reader's R2000 module gets built-in image N (0: v2.7.0, 1: v2.6.0 (old));
// asking for it here is the confirmation, an older image needs --downgrade.
// Questions are answered by rule (a reader whose application does not answer
// is not updated); progress and the steps go to stderr, the versions before
// and after to stdout. After a good download the link reconnects quietly and
// the reader must report its version again.
// Exit status: 0 only when the update succeeded (or the module was up to
// date already), 1 with the reason on stderr, 2 for a bad command line.

#include "CliCommand.h"
#include "EmbeddedFirmware.h"
#include "EmbeddedLongRange.h"
#include "LongRangeFirmwareUpdate.h"
#include "R2000FirmwareUpdate.h"
#include "ReaderFirmwareUpdate.h"
#include "ReaderIdentity.h"
#include "ReaderModel.h"
#include "ReaderSession.h"
#include "TFormComm.h"
#include "UTools.h"

#include <QObject>
#include <cstdio>
#include <memory>

namespace {

constexpr int kReconnectWaitMs = 15000;
constexpr int kR2000RunLimitMs = 30 * 60 * 1000; // 4,818 round trips on a slow link

struct Options
{
    QString file;
    bool embedded = false;
    bool verify = false;
    bool r2000 = false;
    bool downgrade = false;
    int image = 0;
};

QString parse(const QStringList& args, Options& options)
{
    bool imageGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--embedded")) {
            options.embedded = true;
        } else if (a == QLatin1String("--verify")) {
            options.verify = true;
        } else if (a == QLatin1String("--r2000")) {
            options.r2000 = true;
        } else if (a == QLatin1String("--downgrade")) {
            options.downgrade = true;
        } else if (a == QLatin1String("--image")) {
            bool ok = false;
            options.image = i + 1 < args.size() ? args[++i].toInt(&ok) : -1;
            if (!ok || options.image < 0 || options.image >= EmbeddedR2000Images().size())
                return QStringLiteral("--image needs 0-%1").arg(EmbeddedR2000Images().size() - 1);
            imageGiven = true;
        } else if (!a.startsWith(QLatin1String("--")) && options.file.isEmpty()) {
            options.file = a;
        } else {
            return QStringLiteral("unexpected argument %1").arg(a);
        }
    }
    if (options.r2000) {
        if (options.embedded || options.verify || !options.file.isEmpty())
            return QStringLiteral("--r2000 takes only --image N and --downgrade");
        return {};
    }
    if (imageGiven || options.downgrade)
        return QStringLiteral("--image and --downgrade belong to --r2000");
    if (options.embedded == !options.file.isEmpty())
        return QStringLiteral("update needs FILE (.hex or .tfw), --embedded or --r2000");
    return {};
}

QString checkUpdate(const QStringList& args)
{
    Options options;
    return parse(args, options);
}

QString versionText(const ReaderIdentity& identity)
{
    return identity.firmwareKnown() ? VersionText(identity.FirmwareVersion) : QStringLiteral("unknown");
}

QString moduleVersionText(int version) { return QStringLiteral("%1").arg(uint(version), 8, 16, QLatin1Char('0')).toUpper(); }

void printErr(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void printOut(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// "Downloading: 40%" on stderr at every tenth of the way.
class Progress
{
public:
    template <class Run>
    Progress(Run* run, QObject* guard)
    {
        QObject::connect(run, &Run::progressRange, guard, [this](int max) { m_maximum = max; });
        QObject::connect(run, &Run::progressValue, guard, [this](int value) { show(value); });
    }

private:
    void show(int value)
    {
        const int percent = m_maximum > 0 ? int(qint64(value) * 100 / m_maximum) : 0;
        if (percent / 10 != m_last / 10 || (percent == 100 && m_last != 100)) {
            m_last = percent;
            printErr(QStringLiteral("Downloading: %1%").arg(percent));
        }
    }
    int m_maximum = 0;
    int m_last = -1;
};

// After a good download: the start-up sequence of the new connection
// identifies the reader, whose new version is printed.
int reportVersionAfter(ReaderSession& session, const bool& identified)
{
    CliRunEventsFor(kReconnectWaitMs, [&] { return identified; });
    printOut(QStringLiteral("Firmware version after: %1")
                 .arg(identified ? versionText(session.Identity()) : QStringLiteral("unknown")));
    if (!identified) {
        printErr(QStringLiteral("Error: the reader did not report its firmware version after the update"));
        return 1;
    }
    return 0;
}

// The first two models: an Intel HEX image through the MSP430 loader.
int runReaderUpdate(CliContext& context, const Options& options)
{
    ReaderSession& session = context.session;
    THexImage image;
    if (options.embedded)
        LoadEmbeddedHexImage(image, ReaderFirmwareResources().value(context.osdp ? 1 : 0));
    else
        LoadHexImage(image, options.file);
    if (!image.valid) {
        printErr(QStringLiteral("Invalid firmware file"));
        return 1;
    }
    printOut(QStringLiteral("Firmware version before: %1").arg(versionText(session.Identity())));

    ReaderFirmwareUpdate& update = session.FirmwareUpdate();
    QObject guard;
    Progress progress(&update, &guard);
    // The steps, without the bytes of every frame.
    QObject::connect(&update, &ReaderFirmwareUpdate::logLine, &guard, [](const QString& line) {
        const QString text = line.mid(13);
        if (!text.startsWith(QLatin1String("> ")) && !text.startsWith(QLatin1String("< ")))
            printErr(text);
    });
    bool identified = false;
    QObject::connect(&session, &ReaderSession::ReaderIdentified, &guard, [&] { identified = true; });

    ReaderFirmwareUpdate::Options runOptions;
    runOptions.verify = options.verify;
    runOptions.reconnectQuietly = true;
    if (update.Run(image, runOptions) != ReaderFirmwareUpdate::Outcome::Succeeded)
        return 1;
    return reportVersionAfter(session, identified);
}

// The long-range model: a .tfw image through its own bootloader.
int runLongRangeUpdate(CliContext& context, const Options& options)
{
    if (options.verify) {
        printErr(QStringLiteral("Error: --verify reads back an MSP430 loader; the long-range reader's bootloader "
                                "cannot be read back"));
        return 1;
    }
    ReaderSession& session = context.session;
    const QString source = options.embedded
        ? EmbeddedImagePath(LongRangeFirmwareResources().value(context.osdp ? 1 : 0))
        : options.file;
    printOut(QStringLiteral("Firmware version before: %1").arg(versionText(session.Identity())));

    LongRangeFirmwareUpdate& update = session.LongRangeUpdate();
    QObject guard;
    Progress progress(&update, &guard);
    bool identified = false;
    QObject::connect(&session, &ReaderSession::ReaderIdentified, &guard, [&] { identified = true; });

    LongRangeFirmwareUpdate::Options runOptions;
    runOptions.reconnectQuietly = true;
    // The run's boxes (the failure text included) go to stderr by rule.
    if (update.Run(source, runOptions) != LongRangeFirmwareUpdate::Outcome::Succeeded)
        return 1;
    return reportVersionAfter(session, identified);
}

// The long-range reader's R2000 module.
int runR2000Update(CliContext& context, const Options& options)
{
    ReaderSession& session = context.session;
    const ReaderIdentity& identity = session.Identity();
    if (!context.identified || !R2000UpdatePossible(identity.ReaderType, identity.FirmwareVersion, context.osdp)) {
        printErr(QStringLiteral("Error: the R2000 module is updated through a long-range reader with firmware "
                                "%1 or later on a STANDARD link")
                     .arg(VersionText(kR2000UpdateFirmware)));
        return 1;
    }
    printOut(QStringLiteral("R2000 version before: %1").arg(moduleVersionText(identity.R2000Version)));

    R2000FirmwareUpdate& update = session.R2000Update();
    QObject guard;
    Progress progress(&update, &guard);
    int code = -1;
    QObject::connect(&update, &R2000FirmwareUpdate::finished, &guard, [&](int c) { code = c; });
    R2000FirmwareUpdate::StartOptions startOptions;
    startOptions.confirmed = true;
    startOptions.allowDowngrade = options.downgrade;
    if (update.Start(EmbeddedR2000Images().at(options.image), startOptions))
        CliRunEventsFor(kR2000RunLimitMs, [&] { return code >= 0; });
    if (update.running()) {
        printErr(QStringLiteral("Error: the R2000 module update did not end"));
        return 1;
    }
    printOut(QStringLiteral("R2000 version after: %1").arg(moduleVersionText(identity.R2000Version)));
    if (code < 0) {
        // Ended before any step without a box of its own: a declined downgrade.
        if (session.Comm().IsConnected())
            printErr(QStringLiteral("Error: the image is older than the module's firmware (--downgrade installs it)"));
        return 1;
    }
    // Up to date is where the script wanted the module.
    return code == R2000FirmwareUpdate::kR2000Ok || code == R2000FirmwareUpdate::kR2000UpToDate ? 0 : 1;
}

int runUpdate(CliContext& context)
{
    Options options;
    parse(context.args, options);
    if (options.r2000)
        return runR2000Update(context, options);
    if (IsVexa(context.session.Identity().ReaderType))
        return runLongRangeUpdate(context, options);
    return runReaderUpdate(context, options);
}

} // namespace

TESSARO_CLI_COMMAND(.name = QStringLiteral("update"),
                    .usage = QStringLiteral("update [FILE | --embedded] [--verify] [--r2000 [--image N] [--downgrade]]"),
                    .identify = true, .ownsStdout = true, .run = runUpdate, .check = checkUpdate);
