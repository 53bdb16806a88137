// libFuzzer target: tessaro-cli's command line of any shape, through the
// common options, the verb table and each verb's own check, as main() decides
// it before anything is opened.
//
// Input: the arguments after the program's name, one per line (LF), as UTF-8.
// Properties: a command line either is refused with a reason, or prints a
// text, or names a registered verb whose own check takes its arguments, with
// every number in its range and a port wherever the verb needs a reader; the
// same line decides the same way twice.

#include "CliCommandLine.h"
#include "FuzzSupport.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList args = QStringList{QStringLiteral("tessaro-cli")}
        + QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QLatin1Char('\n'));
    const CliCommandLine line = ParseCliCommandLine(args, QStringLiteral("1.0"));
    switch (line.outcome) {
    case CliCommandLine::Outcome::UsageError:
    case CliCommandLine::Outcome::Print: FUZZ_CHECK(!line.text.isEmpty()); break;
    case CliCommandLine::Outcome::Run:
        FUZZ_CHECK(line.command != nullptr);
        FUZZ_CHECK(!line.command->check || line.command->check(line.args).isEmpty());
        FUZZ_CHECK(line.baud >= 1 && line.baud <= 4000000 && line.address >= 0 && line.address <= 127);
        FUZZ_CHECK(line.waitSeconds >= 0 && line.waitSeconds <= 3600);
        FUZZ_CHECK(!line.command->needsReader || !line.port.isEmpty());
        FUZZ_CHECK(!line.osdpStandard || line.osdp);
        break;
    }
    const CliCommandLine again = ParseCliCommandLine(args, QStringLiteral("1.0"));
    FUZZ_CHECK(again.outcome == line.outcome && again.text == line.text && again.command == line.command
               && again.args == line.args);
    return 0;
}
