// tessaro-cli send TEXT... and monitor --seconds N: the reader terminal.
//
// send sends each command text with a 1000 ms time-out and prints every
// console line (sent commands and reply lines, time-stamped); monitor prints
// what arrives for N seconds. In OSDP the reader is polled from the moment the
// connection is up, as the window does.

#include "CliCommand.h"
#include "ReaderSession.h"
#include "TFormComm.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

int monitorSeconds(const QStringList& args)
{
    return args.size() == 2 && args[0] == QLatin1String("--seconds") ? CliSeconds(args[1]) : -1;
}

QString checkMonitor(const QStringList& args)
{
    return monitorSeconds(args) < 0 ? QStringLiteral("monitor needs --seconds N (0-86400)") : QString();
}

int runMonitor(CliContext& context)
{
    TFormComm& comm = context.session.Comm();
    CliRunEventsFor(monitorSeconds(context.args) * 1000, [&] { return !comm.IsConnected(); });
    return comm.IsConnected() ? 0 : 1;
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("send"), QStringLiteral("send TEXT..."), false, false, runSend, {}, checkSend);
TESSARO_CLI_COMMAND(QStringLiteral("monitor"), QStringLiteral("monitor --seconds N"), false, false, runMonitor, {},
                    checkMonitor);
