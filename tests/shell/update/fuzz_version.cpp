// libFuzzer target: the update server's version file of any content through
// the reading of version numbers the update check compares.
//
// Input: the file's bytes. Properties: a number is never negative and is
// major * 100 + minor of the text's first two numbers, computed without
// overflow; the program's own version text reads the same way.

#include "FuzzSupport.h"
#include "UVersionUpdate.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What FetchVersionText hands on: the body as UTF-8, trimmed.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).trimmed();
    const int number = UpdateChecker::VersionNumber(text);
    FUZZ_CHECK(number >= -1);
    if (number >= 0) {
        // Blanks as the scanner knows them; "-0" is a zero.
        static const QRegularExpression form(
            QStringLiteral("^[\\x08\\t\\n\\r ]*(-?[0-9]+)[\\x08\\t\\n\\r ]*\\.[\\x08\\t\\n\\r ]*(-?[0-9]+)"));
        const QRegularExpressionMatch m = form.match(text);
        FUZZ_CHECK(m.hasMatch());
        bool okMajor = false, okMinor = false;
        const qint64 major = m.captured(1).toLongLong(&okMajor);
        const qint64 minor = m.captured(2).toLongLong(&okMinor);
        FUZZ_CHECK(okMajor && okMinor && major * 100 + minor == number);
    }
    return 0;
}
