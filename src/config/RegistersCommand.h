#pragma once
// "registers [--write ADDR=HEXDIGITS ...]" of the reader terminal: reads every
// register and prints address, name and value as the "Registers" page shows
// them; with --write it first writes the given values (checked like the
// page's editor does) and prints the table read back afterwards.

#include <QStringList>

class QTextStream;
class RegisterIO;
class ReplyDispatcher;
class TFormComm;

// Exit codes.
constexpr int kRegistersOk = 0;
constexpr int kRegistersLinkFailed = 1; // a read or write did not succeed
constexpr int kRegistersBadInput = 2;   // usage or value errors; nothing was written

// On an open link. Feeds the link's reply lines to a dispatcher of its own
// while it runs and hands them back to the link's plain dispatch afterwards.
// Messages go to `err` (standard error when null).
int RunRegistersCommand(TFormComm& comm, const QStringList& args, QTextStream& out, QTextStream* err = nullptr);

// With a dispatcher that already receives the link's lines and a RegisterIO
// installed on it (the program's own objects).
int RunRegistersCommand(RegisterIO& io, ReplyDispatcher& dispatcher, const QStringList& args, QTextStream& out,
                        QTextStream& err);
