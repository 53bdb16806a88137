#pragma once
// tessaro-cli's command line: the common options, the verb and the verb's own
// check, decided before anything is opened. main() runs what it says; the
// fuzz target feeds it command lines of any shape.

#include "CliCommand.h"

#include <QString>
#include <QStringList>

struct CliCommandLine
{
    enum class Outcome {
        Run,        // run `command` with `args`
        Print,      // print `text` on stdout and exit 0 (help, version)
        UsageError, // `text` is why; exit 2
    };
    Outcome outcome = Outcome::UsageError;
    QString text;
    const CliCommand* command = nullptr;
    QStringList args; // what follows the verb
    QString port;
    int baud = 9600;
    int address = 0;
    int waitSeconds = 10;
    bool osdp = false;
    bool osdpStandard = false;
    bool log = false; // --log FILE
    QString logFile;
};

// arguments[0] is the program's name, as QCoreApplication::arguments() has it.
CliCommandLine ParseCliCommandLine(const QStringList& arguments, const QString& version);

// The usage lines printed after a usage error.
QString CliUsageLines();
