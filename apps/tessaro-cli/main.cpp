// tessaro-cli: a reader terminal on the reader session Tessaro's window runs on.
//
//   tessaro-cli --port NAME [--baud N] [--osdp [--address N]] [--wait S] send TEXT...
//   tessaro-cli --port NAME [--baud N] [--osdp [--address N]] [--wait S] monitor --seconds N
//
// NAME is a port name as Tessaro takes it (COM3, /dev/ttyUSB0, host:port,
// server:port). send sends each command text with a 1000 ms time-out and prints
// every console line (sent commands and reply lines, time-stamped); monitor
// prints what arrives for N seconds. In OSDP the reader is polled from the
// moment the connection is up, as the window does. --wait is how
// long to wait for a TCP connection (default 10 s). Boxes the link would show
// are printed to stderr and answered Cancel, Abort or No.
// Exit status: 0 when every command succeeded, 1 when one failed or the link
// could not be opened or was lost, 2 for a bad command line. Further commands
// (Cmd*.cpp) register themselves and are listed in the usage text.

#include "CliCommand.h"
#include "ReaderSession.h"
#include "StartupSequence.h"
#include "TFormComm.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

QList<CliCommand>& CliCommands()
{
    static QList<CliCommand> commands;
    return commands;
}

namespace {

// The start-up sequence waits 100 ms, then sends up to two version queries of
// 500 ms each and the region read.
constexpr int kStartupWaitMs = 3000;
// How long send waits at most for the lines that trail its last command.
constexpr int kTrailingLinesMaxMs = 30000;

const CliCommand* findCommand(const QString& name)
{
    for (const CliCommand& c : CliCommands())
        if (c.name == name)
            return &c;
    return nullptr;
}

int usage(const char* why)
{
    const char* common = "tessaro-cli --port NAME [--baud N] [--osdp [--address N]] [--wait S]";
    std::fprintf(stderr,
                 "tessaro-cli: %s\n"
                 "usage: %s send TEXT...\n"
                 "       %s monitor --seconds N\n",
                 why, common, common);
    for (const CliCommand& c : CliCommands())
        std::fprintf(stderr, "       %s %s\n", common, c.usage.toLocal8Bit().constData());
    return 2;
}

bool toInt(const QString& text, int min, int max, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

} // namespace

int CliUsageError(const QString& why)
{
    return usage(why.toLocal8Bit().constData());
}

void CliRunEventsFor(int ms, const std::function<bool()>& stop)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !(stop && stop()))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
}

namespace {
void runEventsFor(int ms, const std::function<bool()>& stop = {})
{
    CliRunEventsFor(ms, stop);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QString port;
    int baud = 9600, address = 0, waitSeconds = 10, seconds = -1;
    bool osdp = false;
    QString action;
    QStringList texts;
    const CliCommand* command = nullptr;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (!action.isEmpty() && (action == QLatin1String("send") || command)) {
            texts << a;
        } else if (a == QLatin1String("--port") && hasValue) {
            port = args[++i];
        } else if (a == QLatin1String("--baud") && hasValue) {
            if (!toInt(args[++i], 1, 4000000, baud))
                return usage("--baud needs a rate");
        } else if (a == QLatin1String("--osdp")) {
            osdp = true;
        } else if (a == QLatin1String("--address") && hasValue) {
            if (!toInt(args[++i], 0, 127, address))
                return usage("--address needs 0-127");
        } else if (a == QLatin1String("--wait") && hasValue) {
            if (!toInt(args[++i], 0, 3600, waitSeconds))
                return usage("--wait needs seconds");
        } else if (a == QLatin1String("--seconds") && hasValue && action == QLatin1String("monitor")) {
            if (!toInt(args[++i], 0, 86400, seconds))
                return usage("--seconds needs a number");
        } else if (action.isEmpty() && (a == QLatin1String("send") || a == QLatin1String("monitor"))) {
            action = a;
        } else if (action.isEmpty() && (command = findCommand(a))) {
            action = a;
        } else {
            return usage(qPrintable(QStringLiteral("unexpected argument %1").arg(a)));
        }
    }
    if (port.isEmpty())
        return usage("--port is required");
    if (action.isEmpty())
        return usage("say which command to run");
    if (action == QLatin1String("send") && texts.isEmpty())
        return usage("send needs at least one command text");
    if (action == QLatin1String("monitor") && seconds < 0)
        return usage("monitor needs --seconds N");

    RulePrompts prompts;
    ReaderSession session(prompts);
    TFormComm& comm = session.Comm();
    if (!(command && command->ownsStdout)) {
        QObject::connect(&comm, &TFormComm::ConsoleLine, &app, [](const QString& line, quint32) {
            std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        });
    }
    QObject::connect(&comm, &TFormComm::StatusChanged, &app, [](const QString& status) {
        std::fprintf(stderr, "%s\n", status.toLocal8Bit().constData());
    });
    // A terminal sends only what it is told; a command that needs to know the
    // reader gets the identification of the start-up sequence. Either way the
    // link polls an OSDP reader once the connection is up, as in the window.
    const bool identify = command && command->identify;
    session.Startup().setEnabled(identify);
    bool identified = false;
    bool startupDone = false;
    QObject::connect(&session, &ReaderSession::ReaderIdentified, &app, [&] { identified = true; });
    // After the session's own handler: the sequence has run when this is called.
    QObject::connect(&comm, &TFormComm::StartupDue, &app, [&] { startupDone = true; });

    if (command && command->prepare)
        command->prepare(session);
    if (!comm.ConnectTo(port, baud, osdp ? kProtocolOsdp : kProtocolStandard, address, true))
        return 1;
    runEventsFor(waitSeconds * 1000, [&] { return comm.IsConnected() || !comm.IsOpen(); });
    if (!comm.IsConnected()) {
        std::fprintf(stderr, "Error: no connection\n");
        comm.Disconnect(true);
        return 1;
    }
    // The start-up sequence runs 100 ms after the connection is made (and
    // starts polling an OSDP reader).
    runEventsFor(kStartupWaitMs, [&] { return startupDone || !comm.IsConnected(); });

    int status = 0;
    if (command) {
        CliContext context{session, texts, osdp, identified};
        status = command->run(context);
    } else if (action == QLatin1String("send")) {
        for (const QString& text : texts) {
            if (!comm.SendCommand(text, 1000, true))
                status = 1;
            if (!comm.IsConnected())
                break;
        }
        // Lines that trail the last "DONE" (tag events, late replies) still
        // show; an OSDP reader hands out the rest of a list one line a poll,
        // so there the terminal waits until a few polls bring no further
        // line of the last command's answer.
        if (comm.IsOsdp()) {
            const int quietMs = std::max(300, 3 * TFormComm::PollIntervalFor(comm.BaudRate()));
            const int answered = comm.LastCommandText().left(4).toInt(nullptr, 16) & 0xFFF;
            QElapsedTimer quiet;
            quiet.start();
            const auto conn = QObject::connect(&comm, &TFormComm::ConsoleLine, &app, [&](const QString& line, quint32) {
                if ((TFormComm::ReplyCodeOf(line.section(QLatin1Char('\t'), 1)) & 0xFFF) == answered)
                    quiet.restart();
            });
            runEventsFor(kTrailingLinesMaxMs, [&] { return quiet.elapsed() >= quietMs || !comm.IsConnected(); });
            QObject::disconnect(conn);
        } else {
            runEventsFor(50);
        }
    } else {
        runEventsFor(seconds * 1000, [&] { return !comm.IsConnected(); });
        if (!comm.IsConnected())
            status = 1;
    }
    comm.Disconnect(true);
    return status;
}
