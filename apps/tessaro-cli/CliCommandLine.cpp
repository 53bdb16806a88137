// tessaro-cli's command line and the helpers the verbs share.

#include "CliCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <utility>

QList<CliCommand>& CliCommands()
{
    static QList<CliCommand> commands;
    return commands;
}

namespace {

const char* const kOptionsSynopsis
    = "[--port NAME] [--baud N] [--osdp [--osdp-standard] [--address N]] [--wait S] [--log FILE]";

// The verbs by name: registration order is the linker's.
QList<CliCommand> sortedCommands()
{
    QList<CliCommand> commands = CliCommands();
    std::sort(commands.begin(), commands.end(), [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    return commands;
}

const CliCommand* findCommand(const QString& name)
{
    for (const CliCommand& c : CliCommands())
        if (c.name == name)
            return &c;
    return nullptr;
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

QString verbUsage(const CliCommand& command)
{
    return QStringLiteral("usage: tessaro-cli %1 %2\n").arg(QLatin1String(kOptionsSynopsis), command.usage);
}

} // namespace

QString CliUsageLines()
{
    QStringList verbs;
    for (const CliCommand& c : sortedCommands())
        verbs << c.usage;
    return QStringLiteral("usage: tessaro-cli %1 VERB [ARGUMENTS]\nverbs: %2\n(tessaro-cli --help tells more)\n")
        .arg(QLatin1String(kOptionsSynopsis), verbs.join(QLatin1String(" | ")));
}

CliCommandLine ParseCliCommandLine(const QStringList& arguments, const QString& version)
{
    CliCommandLine line;
    auto refuse = [&line](const QString& why) {
        line.outcome = CliCommandLine::Outcome::UsageError;
        line.text = why;
        line.command = nullptr;
        return line;
    };
    auto print = [&line](const QString& text) {
        line.outcome = CliCommandLine::Outcome::Print;
        line.text = text;
        return line;
    };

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

    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(versionOption))
        return print(QStringLiteral("tessaro-cli %1\n").arg(version));
    if (parser.isSet(helpOption) || (!positional.isEmpty() && positional[0] == QLatin1String("help"))) {
        if (const CliCommand* asked = positional.size() > 1 ? findCommand(positional[1]) : nullptr)
            return print(verbUsage(*asked));
        QString verbs = QStringLiteral("\nVerbs:\n");
        for (const CliCommand& c : sortedCommands())
            verbs += QStringLiteral("  %1\n").arg(c.usage);
        return print(parser.helpText() + verbs
                     + QStringLiteral("\nExit status: 0 when every command succeeded, 1 when one failed or the link "
                                      "could not be opened or was lost, 2 for a bad command line.\n"));
    }
    if (positional.isEmpty())
        return refuse(QStringLiteral("say which verb to run"));
    line.command = findCommand(positional[0]);
    if (!line.command)
        return refuse(QStringLiteral("unknown verb %1").arg(positional[0]));
    line.args = positional.mid(1);
    if (wantsHelp(line.args))
        return print(verbUsage(*line.command));
    if (line.command->check) {
        if (const QString why = line.command->check(line.args); !why.isEmpty())
            return refuse(why);
    }

    if (!toInt(parser.value(baudOption), 1, 4000000, line.baud))
        return refuse(QStringLiteral("--baud needs a rate"));
    if (!toInt(parser.value(addressOption), 0, 127, line.address))
        return refuse(QStringLiteral("--address needs 0-127"));
    if (!toInt(parser.value(waitOption), 0, 3600, line.waitSeconds))
        return refuse(QStringLiteral("--wait needs seconds (0-3600)"));
    line.port = parser.value(portOption);
    line.osdpStandard = parser.isSet(osdpStandardOption);
    line.osdp = parser.isSet(osdpOption) || line.osdpStandard;
    line.log = parser.isSet(logOption);
    line.logFile = parser.value(logOption);
    if (line.command->needsReader && line.port.isEmpty())
        return refuse(QStringLiteral("--port is required"));
    line.outcome = CliCommandLine::Outcome::Run;
    return line;
}

int CliUsageError(const QString& why)
{
    const QString text = QStringLiteral("tessaro-cli: %1\n").arg(why) + CliUsageLines();
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return 2;
}

int CliSeconds(const QString& text, int max)
{
    int seconds = -1;
    return toInt(text, 0, max, seconds) ? seconds : -1;
}

void CliReportConnectionLost()
{
    static bool reported = false;
    if (std::exchange(reported, true))
        return;
    std::fputs("Error: connection lost\n", stderr);
    std::fflush(stderr);
}

void CliRunEventsFor(int ms, const std::function<bool()>& stop)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !(stop && stop()))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
}
