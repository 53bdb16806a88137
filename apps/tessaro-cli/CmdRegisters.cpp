// tessaro-cli registers: every register as the "Registers" page shows it, and
// hand-written values checked as the page's editor checks them.

#include "CliCommand.h"
#include "ReaderSession.h"
#include "RegisterSession.h"
#include "RegistersCommand.h"

#include <QTextStream>
#include <cstdio>

namespace {

int runRegisters(CliContext& context)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The reader type (from the identification) decides which registers may be written.
    const int result = RunRegistersCommand(context.session.Registers().io(), context.session.Dispatcher(),
                                           context.args, out, err);
    out.flush();
    err.flush();
    return result;
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("registers"), QStringLiteral("registers [--write ADDR=HEXDIGITS ...]"), true, false,
                    runRegisters);
