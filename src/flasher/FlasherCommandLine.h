#pragma once
// Borrik's command line. Option names ignore letter case; values keep theirs,
// because device paths and file names are case-sensitive here.

#include "UCustCodeBlock.h"

#include <QString>
#include <QStringList>

struct TFlasherCommandLine
{
    bool usage = false;      // "?": show the usage box and end
    QString error;           // an invalid code: show it and end
    QString port;            // empty: keep the stored one
    QString baud;
    bool automatic = false;
    bool batch = false;      // no window, messages to stderr; implies automatic
    bool fileGiven = false;
    QString file;
    bool codesPanel = false; // any code option: panel shown, "Download customer codes" ticked
    TCustCodes codes;

    bool endsProgram() const { return usage || !error.isEmpty(); }
};

// `args` without the program's own path.
TFlasherCommandLine ParseFlasherCommandLine(const QStringList& args);

QString FlasherUsageText(const QString& programPath);

// What --help prints: every option, the exit status, and where the settings live.
QString FlasherHelpText(const QString& settingsPath);
