#pragma once
// Sub-commands of tessaro-cli beyond "send" and "monitor". Each lives in its own
// Cmd*.cpp and registers itself with TESSARO_CLI_COMMAND; main() parses the
// common options, connects, and hands the rest of the command line over.

#include <QString>
#include <QStringList>
#include <functional>

class TFormComm;
class UserPrompts;

struct CliContext
{
    TFormComm& comm;
    UserPrompts& prompts;
    QStringList args;   // what follows the command word
    bool osdp = false;
};

struct CliCommand
{
    QString name;
    QString usage;      // one line after "tessaro-cli --port NAME ... "
    // True: the connect runs the reader's identification round first (the
    // command waits for TFormComm::ReaderIdentified itself if it needs it).
    bool identify = false;
    // Returns the exit status (0 success, 1 failure, 2 bad command line).
    std::function<int(CliContext&)> run;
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
// "tessaro-cli: <why>" to stderr; returns 2.
int CliUsageError(const QString& why);
