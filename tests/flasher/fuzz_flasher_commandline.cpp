// libFuzzer target: Borrik's command line of any shape.
//
// Input: the arguments, one per line (LF), as UTF-8. Properties: codes taken
// are in their ranges; a line that ends the program (usage, an invalid code)
// leaves no automatic run and no codes panel; batch implies automatic.

#include "FlasherCommandLine.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList args =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QLatin1Char('\n'));
    const TFlasherCommandLine c = ParseFlasherCommandLine(args);
    FUZZ_CHECK(c.codes.cf >= 0 && c.codes.cf <= 999);
    FUZZ_CHECK(c.codes.df >= 0 && c.codes.df <= 9999);
    FUZZ_CHECK(c.codes.gf >= 0 && c.codes.gf <= 255);
    if (c.endsProgram())
        FUZZ_CHECK(!c.automatic && !c.codesPanel);
    else if (c.batch)
        FUZZ_CHECK(c.automatic);
    FUZZ_CHECK(c.fileGiven || c.file.isEmpty());
    (void)FlasherUsageText(args.value(0));
    return 0;
}
