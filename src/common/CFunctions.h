#pragma once
// A small scanf-style parser.
//
// Format items: literal characters (a blank matches any run of blanks, any
// other literal the next non-blank input character) and conversions
// "%[*][width][set]letter", "%%" for a literal "%". Letters and the place each
// one stores into:
//   c, s (or a set)  QString*      characters ("c" keeps blanks, width 1 by default)
//   d, p             qint32*       decimal ("p" also "$"/"0x" hexadecimal)
//   h                qint16*
//   i                qint64*
//   u, x             quint32*      decimal / hexadecimal ("$" or "0x" allowed)
//   e, f, g          long double*
//   m                qint64*       fixed point: value * 10000
// A set is "[...]" with "^" to invert, "a-z" ranges and "\" to quote.

#include <QList>
#include <QString>

#include <stdexcept>
#include <variant>

using ScanPlace = std::variant<qint32*, qint16*, qint64*, quint32*, long double*, QString*>;

// Raised for a mistake of the caller rather than of the input: more stored
// conversions than places, or a place of the wrong type for its conversion.
class ScanFormatError : public std::runtime_error
{
public:
    explicit ScanFormatError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Returns the number of values stored. The scan stops at the first input that
// does not match; a malformed format stops it too and sets `formatError` to
// "Bad format string" or "BAD SET : <set>".
int ScanFormat(const QString& input, const QString& format, const QList<ScanPlace>& places,
               QString* formatError = nullptr);
