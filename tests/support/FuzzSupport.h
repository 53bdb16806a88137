#pragma once
// Helpers of the libFuzzer targets: a failed property aborts with its text, so
// the finding says what broke; inputs become the texts the parsers take.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

inline QByteArray FuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Bytes read as Latin-1, as the programs read the reader's lines and old files.
inline QString FuzzLatin1(const uint8_t* data, size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Reader lines as the link delivers them: split at CR, LF dropped.
inline QStringList FuzzReplyLines(const uint8_t* data, size_t size)
{
    QString text = FuzzLatin1(data, size);
    text.remove(QLatin1Char('\n'));
    return text.split(QLatin1Char('\r'));
}
