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

#include "CliCommand.h"
#include "ConsoleLogFile.h"
#include "PortSelector.h"
#include "ReaderSession.h"
#include "StartupSequence.h"
#include "TFormComm.h"
#include "UserPrompts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>

QList<CliCommand>& CliCommands()
{
    static QList<CliCommand> commands;
    return commands;
}

namespace {
// The verbs by name: registration order is the linker's.
QList<CliCommand> sortedCommands()
{
    QList<CliCommand> commands = CliCommands();
    std::sort(commands.begin(), commands.end(), [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    return commands;
}
} // namespace

namespace {

// The start-up sequence waits 100 ms, then sends up to two version queries of
// 500 ms each and the region read.
constexpr int kStartupWaitMs = 3000;

const char* const kOptionsSynopsis
    = "[--port NAME] [--baud N] [--osdp [--osdp-standard] [--address N]] [--wait S] [--log FILE]";

const CliCommand* findCommand(const QString& name)
{
    for (const CliCommand& c : CliCommands())
        if (c.name == name)
            return &c;
    return nullptr;
}

QString usageLines()
{
    QStringList verbs;
    for (const CliCommand& c : sortedCommands())
        verbs << c.usage;
    return QStringLiteral("usage: tessaro-cli %1 VERB [ARGUMENTS]\nverbs: %2\n(tessaro-cli --help tells more)\n")
        .arg(QLatin1String(kOptionsSynopsis), verbs.join(QLatin1String(" | ")));
}

void print(FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

bool wantsHelp(const QStringList& args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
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
    print(stderr, QStringLiteral("tessaro-cli: %1\n").arg(why) + usageLines());
    return 2;
}

int CliSeconds(const QString& text, int max)
{
    int seconds = -1;
    return toInt(text, 0, max, seconds) ? seconds : -1;
}

void CliRunEventsFor(int ms, const std::function<bool()>& stop)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !(stop && stop()))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARO_CLI_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A reader terminal on Tessaro's link: the same reader session as the window, from a script."));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port: a serial device (/dev/ttyUSB0, COM3), host:port for a "
                                                       "reader on TCP, or server:port to wait for the reader."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption baudOption(QStringLiteral("baud"), QStringLiteral("Serial baud rate (default 9600)."),
                                        QStringLiteral("N"), QStringLiteral("9600"));
    const QCommandLineOption osdpOption(QStringLiteral("osdp"), QStringLiteral("Speak OSDP instead of STANDARD."));
    const QCommandLineOption osdpStandardOption(
        QStringLiteral("osdp-standard"),
        QStringLiteral("OSDP as the standard has it (sequence numbers), for conforming devices; implies --osdp."));
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("OSDP device address, 0-127 (default 0)."),
                                           QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption waitOption(QStringLiteral("wait"),
                                        QStringLiteral("Seconds to wait for a TCP connection (default 10)."),
                                        QStringLiteral("S"), QStringLiteral("10"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Also write the console's lines to FILE (time-stamped, secrets "
                                                      "masked; at 5 MiB it becomes FILE.1)."),
                                       QStringLiteral("FILE"));
    parser.addOptions({portOption, baudOption, osdpOption, osdpStandardOption, addressOption, waitOption, logOption});
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("verb"), QStringLiteral("What to do (see Verbs below)."),
                                 QStringLiteral("VERB [ARGUMENTS]"));
    // What follows the verb is the verb's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);

    if (!parser.parse(QCoreApplication::arguments()))
        return CliUsageError(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(versionOption)) {
        print(stdout, QStringLiteral("tessaro-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (parser.isSet(helpOption) || (!positional.isEmpty() && positional[0] == QLatin1String("help"))) {
        const CliCommand* asked = positional.size() > 1 ? findCommand(positional[1]) : nullptr;
        if (asked) {
            print(stdout, QStringLiteral("usage: tessaro-cli %1 %2\n").arg(QLatin1String(kOptionsSynopsis), asked->usage));
            return 0;
        }
        QString verbs = QStringLiteral("\nVerbs:\n");
        for (const CliCommand& c : sortedCommands())
            verbs += QStringLiteral("  %1\n").arg(c.usage);
        print(stdout, parser.helpText() + verbs +
                          QStringLiteral("\nExit status: 0 when every command succeeded, 1 when one failed or the link "
                                         "could not be opened or was lost, 2 for a bad command line.\n"));
        return 0;
    }
    if (positional.isEmpty())
        return CliUsageError(QStringLiteral("say which verb to run"));
    const CliCommand* command = findCommand(positional[0]);
    if (!command)
        return CliUsageError(QStringLiteral("unknown verb %1").arg(positional[0]));
    const QStringList args = positional.mid(1);
    if (wantsHelp(args)) {
        print(stdout, QStringLiteral("usage: tessaro-cli %1 %2\n").arg(QLatin1String(kOptionsSynopsis), command->usage));
        return 0;
    }
    if (command->check) {
        if (const QString why = command->check(args); !why.isEmpty())
            return CliUsageError(why);
    }

    int baud = 9600, address = 0, waitSeconds = 10;
    if (!toInt(parser.value(baudOption), 1, 4000000, baud))
        return CliUsageError(QStringLiteral("--baud needs a rate"));
    if (!toInt(parser.value(addressOption), 0, 127, address))
        return CliUsageError(QStringLiteral("--address needs 0-127"));
    if (!toInt(parser.value(waitOption), 0, 3600, waitSeconds))
        return CliUsageError(QStringLiteral("--wait needs seconds (0-3600)"));
    const QString port = parser.value(portOption);
    const bool osdpStandard = parser.isSet(osdpStandardOption);
    const bool osdp = parser.isSet(osdpOption) || osdpStandard;
    if (command->needsReader && port.isEmpty())
        return CliUsageError(QStringLiteral("--port is required"));

    RulePrompts prompts;
    ReaderSession session(prompts);
    TFormComm& comm = session.Comm();

    ConsoleLogFile log;
    if (parser.isSet(logOption)) {
        QString error;
        if (!log.open(parser.value(logOption), &error)) {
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
        command->prepare(session);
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
    const int status = command->run(context);
    comm.Disconnect(true);
    return status;
}
