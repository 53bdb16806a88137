#pragma once
// The verbs of tessaro-cli. Each lives in a Cmd*.cpp (listed in
// CMakeLists.txt) and registers itself with TESSARO_CLI_COMMAND; main() parses
// the common options, builds the reader session (the same one Tessaro's window
// runs on), connects, and hands the rest of the command line to the verb,
// which parses its own options.

#include <QString>
#include <QStringList>
#include <functional>

class ReaderSession;

struct CliContext
{
    ReaderSession& session;
    QStringList args;        // what follows the command word
    bool osdp = false;
    bool identified = false; // the start-up sequence identified the reader
};

struct CliCommand
{
    QString name;
    QString usage;      // one line after "tessaro-cli --port NAME ... "
    // True: the connection runs the start-up sequence's identification (as
    // the window's does, without questions) before the command runs.
    bool identify = false;
    // True: stdout is the command's own (no console lines on it).
    bool ownsStdout = false;
    // Returns the exit status (0 success, 1 failure, 2 bad command line).
    std::function<int(CliContext&)> run;
    // Called with the session and the verb's arguments before the connection
    // is made.
    std::function<void(ReaderSession&, const QStringList&)> prepare = {};
    // Checks the verb's arguments before anything is opened: empty when they
    // are fine, else why not (a usage error, exit status 2).
    std::function<QString(const QStringList&)> check = {};
    // False: the verb runs without a reader (no --port, no connection).
    bool needsReader = true;
};

QList<CliCommand>& CliCommands();

struct CliCommandRegistrar
{
    explicit CliCommandRegistrar(CliCommand command) { CliCommands().append(std::move(command)); }
};

#define TESSARO_CLI_CONCAT2(a, b) a##b
#define TESSARO_CLI_CONCAT(a, b) TESSARO_CLI_CONCAT2(a, b)
#define TESSARO_CLI_COMMAND(...) \
    static const CliCommandRegistrar TESSARO_CLI_CONCAT(cliCommand_, __LINE__){CliCommand{__VA_ARGS__}}

// Runs the event loop for at most ms, or until stop() says so.
void CliRunEventsFor(int ms, const std::function<bool()>& stop = {});
// "tessaro-cli: <why>" and the usage to stderr; returns 2.
int CliUsageError(const QString& why);
// "Error: connection lost" on stderr, once a run: the link's own box, a verb
// and main() (for a failed verb whose link is gone) may each come to say it.
void CliReportConnectionLost();
// Whole seconds within [0, max] for a verb's option, or -1.
int CliSeconds(const QString& text, int max = 86400);
