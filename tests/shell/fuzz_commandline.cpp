// libFuzzer target: Tessaro's command line of any shape.
//
// Input: the arguments, one per line (LF), as UTF-8. Properties: only
// arguments that start with "-" or "/" give options, at most one each, in
// their order; a port option carries its name without surrounding blanks.

#include "CommandLine.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList args =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QLatin1Char('\n'));
    const QList<CommandLineOption> options = ParseCommandLine(args);
    int optionLike = 0;
    for (const QString& a : args)
        optionLike += a.size() >= 2 && (a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1Char('/'))) ? 1 : 0;
    FUZZ_CHECK(options.size() <= optionLike);
    for (const CommandLineOption& o : options) {
        if (o.kind == CommandLineOption::Kind::Port)
            FUZZ_CHECK(o.value.trimmed() == o.value);
        else
            FUZZ_CHECK(o.value.isEmpty());
    }
    return 0;
}
