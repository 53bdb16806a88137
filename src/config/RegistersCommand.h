#pragma once
// "registers [--write ADDR=HEXDIGITS ...]" of the reader terminal: reads every
// register and prints address, name and value as the "Registers" page shows
// them; with --write it first writes the given values (checked like the
// page's editor does) and prints the table read back afterwards.

#include <QStringList>

class QTextStream;
class RegisterIO;
class ReplyDispatcher;

// Exit codes.
constexpr int kRegistersOk = 0;
constexpr int kRegistersLinkFailed = 1; // a read or write did not succeed
constexpr int kRegistersBadInput = 2;   // usage or value errors; nothing was written

// With a dispatcher that receives the link's lines and a RegisterIO installed
// on it (the reader session's own objects). Messages go to `err`.
int RunRegistersCommand(RegisterIO& io, ReplyDispatcher& dispatcher, const QStringList& args, QTextStream& out,
                        QTextStream& err);
