// tessaro-cli send TEXT... and monitor --seconds N [--reconnect]: the reader
// terminal.
//
// send sends each command text with a 1000 ms time-out and prints every
// console line (sent commands and reply lines, time-stamped); monitor prints
// what arrives for N seconds, and with --reconnect opens a lost link again
// every second until the reader is back (exit status 1 only when it is not
// connected at the end). In OSDP the reader is polled from the moment the
// connection is up, as the window does.

#include "CliCommand.h"
#include "ReaderSession.h"
#include "TFormComm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// How long send waits at most for the lines that trail its last command.
constexpr int kTrailingLinesMaxMs = 30000;
constexpr int kCommandTimeoutMs = 1000;

QString checkSend(const QStringList& args)
{
    return args.isEmpty() ? QStringLiteral("send needs at least one command text") : QString();
}

int runSend(CliContext& context)
{
    TFormComm& comm = context.session.Comm();
    int status = 0;
    for (const QString& text : context.args) {
        if (!comm.SendCommand(text, kCommandTimeoutMs, true))
            status = 1;
        if (!comm.IsConnected())
            break;
    }
    // Lines that trail the last "DONE" (tag events, late replies) still show;
    // an OSDP reader hands out the rest of a list one line a poll, so there
    // the terminal waits until a few polls bring no further line of the last
    // command's answer.
    if (comm.IsOsdp()) {
        const int quietMs = std::max(300, 3 * TFormComm::PollIntervalFor(comm.BaudRate()));
        const int answered = comm.LastCommandText().left(4).toInt(nullptr, 16) & 0xFFF;
        QElapsedTimer quiet;
        quiet.start();
        const auto conn = QObject::connect(&comm, &TFormComm::ConsoleLine, &comm, [&](const QString& line, quint32) {
            if ((TFormComm::ReplyCodeOf(line.section(QLatin1Char('\t'), 1)) & 0xFFF) == answered)
                quiet.restart();
        });
        CliRunEventsFor(kTrailingLinesMaxMs, [&] { return quiet.elapsed() >= quietMs || !comm.IsConnected(); });
        QObject::disconnect(conn);
    } else {
        CliRunEventsFor(50);
    }
    return status;
}

struct MonitorOptions
{
    int seconds = -1;
    bool reconnect = false;
};

QString parseMonitor(const QStringList& args, MonitorOptions& options)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--reconnect")) {
            options.reconnect = true;
        } else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
            options.seconds = CliSeconds(args[++i]);
        } else {
            return QStringLiteral("unexpected argument %1").arg(args[i]);
        }
    }
    return options.seconds < 0 ? QStringLiteral("monitor needs --seconds N (0-86400)") : QString();
}

QString checkMonitor(const QStringList& args)
{
    MonitorOptions options;
    return parseMonitor(args, options);
}

int runMonitor(CliContext& context)
{
    MonitorOptions options;
    parseMonitor(context.args, options);
    TFormComm& comm = context.session.Comm();
    if (options.reconnect) {
        CliRunEventsFor(options.seconds * 1000);
        if (!comm.IsConnected())
            std::fprintf(stderr, "Error: the reader was not back by the end (%s)\n",
                         comm.StatusText().toLocal8Bit().constData());
    } else {
        CliRunEventsFor(options.seconds * 1000, [&] { return !comm.IsConnected(); });
    }
    return comm.IsConnected() ? 0 : 1;
}

// From the first connection on: a loss during the start-up is waited out too.
void prepareMonitor(ReaderSession& session, const QStringList& args)
{
    MonitorOptions options;
    parseMonitor(args, options);
    session.Comm().SetAutoReconnect(options.reconnect);
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("send"), QStringLiteral("send TEXT..."), false, false, runSend, {}, checkSend);
TESSARO_CLI_COMMAND(QStringLiteral("monitor"), QStringLiteral("monitor --seconds N [--reconnect]"), false, false, runMonitor, prepareMonitor,
                    checkMonitor);
