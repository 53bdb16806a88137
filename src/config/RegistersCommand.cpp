#include "RegistersCommand.h"

#include "RegisterIO.h"
#include "RegisterTable.h"
#include "ReplyDispatcher.h"

#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

// Upper-casing a whole message would upper-case its text too: only the
// address is formatted this way.
QString addressText(int address)
{
    return QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
}

void printTable(const RegisterTable& table, QTextStream& out)
{
    for (int a : GridRegisterAddresses())
        out << QStringLiteral("%1\t%2\t%3\n").arg(addressText(a), table.name(a), table.text(a));
    out.flush();
}

} // namespace

int RunRegistersCommand(RegisterIO& io, ReplyDispatcher& dispatcher, const QStringList& args, QTextStream& out,
                        QTextStream& err)
{
    RegisterTable& table = io.table();
    std::map<int, QString> edits;
    bool bad = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] != QLatin1String("--write")) {
            err << "Error: unknown argument " << args[i] << "\n";
            bad = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            err << "Error: --write needs ADDR=HEXDIGITS\n";
            bad = true;
            break;
        }
        const QString item = args[++i];
        const int eq = int(item.indexOf(QLatin1Char('=')));
        bool ok = false;
        const int address = eq > 0 && eq <= 2 ? item.left(eq).toInt(&ok, 16) : -1;
        if (!ok || !IsGridRegister(address)) {
            err << "Error: " << item.left(eq < 0 ? item.size() : eq) << " is not a register of the table\n";
            bad = true;
            continue;
        }
        const QString digits = item.mid(eq + 1);
        if (!ParseRegisterText(address, digits).wellFormed) {
            err << QStringLiteral("Error: register %1 needs %2 hexadecimal digits, got \"%3\"\n")
                       .arg(addressText(address))
                       .arg(RegisterDigits(address))
                       .arg(digits);
            bad = true;
            continue;
        }
        edits[address] = digits;
    }
    err.flush();
    if (bad)
        return kRegistersBadInput;

    if (!io.ReadAllRegisters()) {
        err << "Error: the register list did not end in time\n";
        err.flush();
        return kRegistersLinkFailed;
    }
    int result = kRegistersOk;
    if (!edits.empty()) {
        for (const auto& [address, digits] : edits)
            table.editText(address, digits);
        // Re-read only after looking at what stayed modified: the reply of
        // the re-read clears every mark.
        const int written = io.WriteChangedRegisters(false);
        const bool longRange = dispatcher.identity().isVexa();
        for (const auto& [address, digits] : edits) {
            if (!table.isModified(address))
                continue;
            if (longRange && address < 0x80)
                err << QStringLiteral("Register %1 not written: the long-range model keeps its chip registers\n")
                           .arg(addressText(address));
            else
                err << QStringLiteral("Error: register %1 was not written\n").arg(addressText(address));
            result = kRegistersLinkFailed;
        }
        err.flush();
        if (written > 0 && !io.RefreshRegisters(true)) {
            err << "Error: the register list did not end in time\n";
            err.flush();
            result = kRegistersLinkFailed;
        }
    }
    printTable(table, out);
    return result;
}
