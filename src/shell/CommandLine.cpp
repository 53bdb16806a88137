#include "CommandLine.h"

QList<CommandLineOption> ParseCommandLine(const QStringList& arguments)
{
    QList<CommandLineOption> options;
    for (const QString& argument : arguments) {
        if (argument.size() < 2 || (argument[0] != QLatin1Char('-') && argument[0] != QLatin1Char('/')))
            continue;
        const QString name = argument.mid(1);
        using Kind = CommandLineOption::Kind;
        if (name.compare(QLatin1String("torve"), Qt::CaseInsensitive) == 0)
            options.append({Kind::Torve, {}});
        else if (name.compare(QLatin1String("expert"), Qt::CaseInsensitive) == 0)
            options.append({Kind::Expert, {}});
        else if (name.compare(QLatin1String("createversionfile"), Qt::CaseInsensitive) == 0)
            options.append({Kind::CreateVersionFile, {}});
        else if (name.startsWith(QLatin1String("port="), Qt::CaseInsensitive) && name.size() > 5)
            options.append({Kind::Port, name.mid(5).trimmed()});
    }
    return options;
}

QString CommandLineHelpText(const QString& settingsPath)
{
    return QStringLiteral(
               "Usage: tessaro [-expert | -torve] [-port=NAME] [-createversionfile]\n"
               "\n"
               "Tessaro sets up, diagnoses and updates UHF RFID readers over a serial\n"
               "port or TCP/IP, in the STANDARD or the OSDP protocol.\n"
               "\n"
               "Options begin with \"-\" or \"/\"; letter case does not matter:\n"
               "  -expert              start in the user mode \"Expert\"\n"
               "  -torve               start in the factory user mode \"Torve\"\n"
               "  -port=NAME           connect at start without asking, with the stored baud\n"
               "                       rate, protocol and address. NAME is a serial device\n"
               "                       (/dev/ttyUSB0, COM3), HOST:PORT to reach a reader on\n"
               "                       TCP, or server:PORT to wait for the reader to connect\n"
               "  -createversionfile   write install/Tessaro_vn.txt (the program's version)\n"
               "                       in the current folder\n"
               "  --help, -h           print this help and exit\n"
               "  --version            print the version and exit\n"
               "Other arguments are ignored.\n"
               "\n"
               "Settings: %1\n"
               "Frequency regions: tessaro_regions.txt in the current folder, when present.\n")
        .arg(settingsPath);
}
