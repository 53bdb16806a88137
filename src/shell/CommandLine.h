#pragma once
// Tessaro's command line. An argument that begins with "-" or "/" is an
// option when the rest, ignoring case, is one of:
//   torve              factory user mode
//   expert             expert user mode
//   createversionfile  write the local version file
//   port=NAME          connect to the port NAME at start (serial device,
//                      host:port, server:port), as if chosen in the port dialog
// Everything else is ignored. Options are applied in the order given.

#include <QList>
#include <QString>
#include <QStringList>

struct CommandLineOption
{
    enum class Kind { Torve, Expert, CreateVersionFile, Port };
    Kind kind;
    QString value; // the port name for Port
    bool operator==(const CommandLineOption&) const = default;
};

// `arguments` without the program name.
QList<CommandLineOption> ParseCommandLine(const QStringList& arguments);

// What --help prints: every option above, and where the settings live.
QString CommandLineHelpText(const QString& settingsPath);
