// tessaro-cli: a reader terminal on the reader session Tessaro's window runs on.
//
//   tessaro-cli [--port NAME] [--baud N] [--osdp [--osdp-standard] [--address N]] [--wait S] [--log FILE] VERB [ARGUMENTS]
//
// NAME is a port name as Tessaro takes it (COM3, /dev/ttyUSB0, host:port,
// server:port). The verbs (Cmd*.cpp) register themselves; each parses its own
// arguments, and "tessaro-cli VERB --help" prints its usage. --wait is how
// long to wait for a TCP connection (default 10 s); --log also writes the
// console's lines to FILE as the window's "Log console to file" does. Boxes
// the link would show are printed to stderr and answered Cancel, Abort or No.
// Exit status: 0 when every command succeeded, 1 when one failed or the link
// could not be opened or was lost, 2 for a bad command line.

#include "CliCommandLine.h"
#include "ConsoleLogFile.h"
#include "PortSelector.h"
#include "ReaderSession.h"
#include "StartupSequence.h"
#include "TFormComm.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// The start-up sequence waits 100 ms, then sends up to two version queries of
// 500 ms each and the region read.
constexpr int kStartupWaitMs = 3000;

void print(FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

} // namespace

namespace {

// The boxes as the rules answer them; the link's "connection lost" box is
// said once, like a verb's.
class CliPrompts : public RulePrompts
{
public:
    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& caption = {}) override
    {
        if (text != QLatin1String("Error: connection lost"))
            return RulePrompts::ask(text, buttons, icon, caption);
        CliReportConnectionLost();
        return SafeAnswer(buttons);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARO_CLI_VERSION));

    const CliCommandLine line = ParseCliCommandLine(QCoreApplication::arguments(), QCoreApplication::applicationVersion());
    if (line.outcome == CliCommandLine::Outcome::Print) {
        print(stdout, line.text);
        return 0;
    }
    if (line.outcome == CliCommandLine::Outcome::UsageError)
        return CliUsageError(line.text);
    const CliCommand* command = line.command;
    const QStringList& args = line.args;
    const QString& port = line.port;
    const int baud = line.baud, address = line.address, waitSeconds = line.waitSeconds;
    const bool osdp = line.osdp, osdpStandard = line.osdpStandard;

    CliPrompts prompts;
    ReaderSession session(prompts);
    TFormComm& comm = session.Comm();

    ConsoleLogFile log;
    if (line.log) {
        QString error;
        if (!log.open(line.logFile, &error)) {
            print(stderr, QStringLiteral("tessaro-cli: cannot write the log file: %1\n").arg(error));
            return 1;
        }
        QObject::connect(&comm, &TFormComm::ConsoleLine, &app, [&log](const QString& line, quint32) {
            if (log.isOpen() && !log.append(line))
                print(stderr, QStringLiteral("tessaro-cli: the log file stopped: %1\n").arg(log.errorText()));
        });
    }
    if (!command->needsReader) {
        CliContext context{session, args, osdp, false};
        return command->run(context);
    }

    if (!command->ownsStdout) {
        QObject::connect(&comm, &TFormComm::ConsoleLine, &app, [](const QString& line, quint32) {
            std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        });
    }
    QObject::connect(&comm, &TFormComm::StatusChanged, &app, [](const QString& status) {
        print(stderr, status + QLatin1Char('\n'));
    });
    // A terminal sends only what it is told; a verb that needs to know the
    // reader gets the identification of the start-up sequence. Either way the
    // link polls an OSDP reader once the connection is up, as in the window.
    session.Startup().setEnabled(command->identify);
    bool identified = false;
    bool startupDone = false;
    QObject::connect(&session, &ReaderSession::ReaderIdentified, &app, [&] { identified = true; });
    // After the session's own handler: the sequence has run when this is called.
    QObject::connect(&comm, &TFormComm::StartupDue, &app, [&] { startupDone = true; });

    if (command->prepare)
        command->prepare(session, args);
    comm.SetOsdpDialect(osdpStandard ? ::osdp::Dialect::Standard : ::osdp::Dialect::Maker);
    // The command line is this program's port dialog: a later Connect (the
    // reconnection after a firmware update) gets the same choice.
    const int protocol = osdp ? kProtocolOsdp : kProtocolStandard;
    comm.SetPortSelectorFactory(PresetPortChoice(port, baud, protocol, address));
    if (!comm.ConnectTo(port, baud, protocol, address, true))
        return 1;
    CliRunEventsFor(waitSeconds * 1000, [&] { return comm.IsConnected() || !comm.IsOpen(); });
    if (!comm.IsConnected()) {
        print(stderr, QStringLiteral("Error: no connection\n"));
        comm.Disconnect(true);
        return 1;
    }
    // The start-up sequence runs 100 ms after the connection is made (and
    // starts polling an OSDP reader).
    CliRunEventsFor(kStartupWaitMs, [&] { return startupDone || !comm.IsConnected(); });

    CliContext context{session, args, osdp, identified};
    const bool connected = comm.IsConnected();
    const int status = command->run(context);
    // A verb that failed because the link went away says so, whatever step
    // it was at (a TCP link closes without a box of its own).
    if (status == 1 && connected && !comm.IsConnected())
        CliReportConnectionLost();
    comm.Disconnect(true);
    return status;
}
