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
