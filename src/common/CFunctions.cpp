#include "CFunctions.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// 0x08 is what the old tools listed; the tab is what they meant.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x08 || u == 0x09 || u == 0x0A || u == 0x0D || u == ' ';
}

struct CharSet
{
    bool inverted = false;
    QList<QPair<char16_t, char16_t>> ranges;

    bool contains(QChar c) const
    {
        bool in = false;
        for (const auto& r : ranges) {
            if (c.unicode() >= r.first && c.unicode() <= r.second) {
                in = true;
                break;
            }
        }
        return in != inverted;
    }
};

// Parses the set text between the brackets; nullopt for a bad set.
std::optional<CharSet> parseSet(QStringView text)
{
    CharSet set;
    qsizetype i = 0;
    if (i < text.size() && text[i] == QLatin1Char('^')) {
        set.inverted = true;
        ++i;
    }
    auto next = [&](char16_t& out) {
        if (text[i] == QLatin1Char('\\')) {
            if (++i >= text.size())
                return false;
        }
        out = text[i++].unicode();
        return true;
    };
    while (i < text.size()) {
        char16_t first = 0;
        if (!next(first))
            return std::nullopt;
        char16_t last = first;
        if (i + 1 < text.size() && text[i] == QLatin1Char('-')) {
            ++i;
            if (!next(last) || last < first)
                return std::nullopt;
        }
        set.ranges.append({first, last});
    }
    if (set.ranges.isEmpty())
        return std::nullopt;
    return set;
}

std::optional<qint64> parseDecimal(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

// "$1F", "0x1F" or "1F"; at most 32 bits.
std::optional<quint32> parseHex(QString text, bool prefixRequired)
{
    if (text.startsWith(QLatin1Char('$')))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text.remove(0, 2);
    else if (prefixRequired)
        return std::nullopt;
    if (text.isEmpty() || text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(v);
}

// Independent of the C locale, which may use a decimal comma.
std::optional<long double> parseFloat(const QString& text)
{
    QByteArray latin = text.toLatin1();
    if (latin.startsWith('+'))
        latin.remove(0, 1);
    if (latin.isEmpty() || latin.startsWith('+'))
        return std::nullopt;
    long double v = 0;
    const char* end = latin.constData() + latin.size();
    const auto [ptr, ec] = std::from_chars(latin.constData(), end, v, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

struct Conversion
{
    bool store = true;
    int width = 0; // 0: no limit
    std::optional<CharSet> set;
    char letter = 0;
};

class Scanner
{
public:
    Scanner(const QString& input, const QString& format, const QList<ScanPlace>& places)
        : m_in(input)
        , m_fmt(format)
        , m_places(places)
    {
    }

    int run(QString* formatError)
    {
        while (m_f < m_fmt.size()) {
            const QChar fc = m_fmt[m_f];
            if (fc != QLatin1Char('%') || (m_f + 1 < m_fmt.size() && m_fmt[m_f + 1] == QLatin1Char('%'))) {
                if (!matchLiteral())
                    break;
                continue;
            }
            ++m_f;
            QString error;
            const std::optional<Conversion> conv = parseConversion(error);
            if (!conv) {
                if (formatError)
                    *formatError = error;
                break;
            }
            if (!convert(*conv))
                break;
        }
        return m_stored;
    }

private:
    void skipInputBlanks()
    {
        while (m_i < m_in.size() && isBlank(m_in[m_i]))
            ++m_i;
    }

    bool matchLiteral()
    {
        const QChar fc = m_fmt[m_f];
        if (isBlank(fc)) {
            while (m_f < m_fmt.size() && isBlank(m_fmt[m_f]))
                ++m_f;
            skipInputBlanks();
            return true;
        }
        m_f += fc == QLatin1Char('%') ? 2 : 1; // "%%" is one literal
        skipInputBlanks();
        if (m_i >= m_in.size() || m_in[m_i] != fc)
            return false;
        ++m_i;
        return true;
    }

    std::optional<Conversion> parseConversion(QString& error)
    {
        const QString bad = QStringLiteral("Bad format string");
        Conversion c;
        if (m_f < m_fmt.size() && m_fmt[m_f] == QLatin1Char('*')) {
            c.store = false;
            ++m_f;
        }
        const qsizetype widthStart = m_f;
        while (m_f < m_fmt.size() && m_fmt[m_f].isDigit())
            ++m_f;
        if (m_f > widthStart) {
            bool ok = false;
            c.width = QStringView(m_fmt).mid(widthStart, m_f - widthStart).toInt(&ok);
            if (!ok || c.width <= 0) {
                error = bad;
                return std::nullopt;
            }
        }
        if (m_f < m_fmt.size() && m_fmt[m_f] == QLatin1Char('[')) {
            // The closing bracket is the first one not quoted by a backslash.
            qsizetype end = m_f + 1;
            while (end < m_fmt.size() && m_fmt[end] != QLatin1Char(']'))
                end += m_fmt[end] == QLatin1Char('\\') ? 2 : 1;
            const QString setText = m_fmt.mid(m_f + 1, qMin(end, m_fmt.size()) - m_f - 1);
            if (end >= m_fmt.size()) {
                error = QStringLiteral("BAD SET : ") + setText;
                return std::nullopt;
            }
            c.set = parseSet(setText);
            if (!c.set) {
                error = QStringLiteral("BAD SET : ") + setText;
                return std::nullopt;
            }
            m_f = end + 1;
            const QChar l = m_f < m_fmt.size() ? m_fmt[m_f].toLower() : QChar();
            if (l == QLatin1Char('c') || l == QLatin1Char('s')) {
                c.letter = char(l.unicode());
                ++m_f;
            } else {
                c.letter = 's';
            }
            return c;
        }
        if (m_f >= m_fmt.size()) {
            error = bad;
            return std::nullopt;
        }
        const char16_t l = m_fmt[m_f].toLower().unicode();
        if (l == 0 || l >= 128 || !std::strchr("cdhiuxpefgms", char(l))) {
            error = bad;
            return std::nullopt;
        }
        c.letter = char(l);
        ++m_f;
        return c;
    }

    bool accepts(const Conversion& c, QChar ch) const
    {
        if (c.set)
            return c.set->contains(ch);
        const char16_t u = ch.unicode();
        const bool digit = u >= '0' && u <= '9';
        switch (c.letter) {
        case 'c': return true;
        case 's': return !isBlank(ch);
        case 'd':
        case 'h':
        case 'i':
        case 'm': return digit || u == '-';
        case 'u': return digit;
        case 'x':
            return digit || u == '$' || u == 'x' || u == 'X' || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        case 'p': return digit || u == '$' || u == '-' || u == 'x' || u == 'X';
        case 'e':
        case 'f':
        case 'g': return digit || u == '+' || u == '-' || u == '.' || u == 'e' || u == 'E';
        }
        return false;
    }

    // Returns false when the scan must stop.
    bool convert(const Conversion& c)
    {
        if (c.letter != 'c')
            skipInputBlanks();
        if (m_i >= m_in.size())
            return true; // input ended: the conversion is passed over
        const int limit = c.width > 0 ? c.width : (c.letter == 'c' ? 1 : -1);
        const qsizetype start = m_i;
        while (m_i < m_in.size() && (limit < 0 || m_i - start < limit) && accepts(c, m_in[m_i]))
            ++m_i;
        const QString taken = m_in.mid(start, m_i - start);
        if (taken.isEmpty())
            return false;

        switch (c.letter) {
        case 'c':
        case 's': return store<QString*>(c, taken);
        case 'd': return storeInt<qint32*>(c, parseDecimal(taken), INT32_MIN, INT32_MAX);
        case 'h': return storeInt<qint16*>(c, parseDecimal(taken), INT16_MIN, INT16_MAX);
        case 'i': return storeInt<qint64*>(c, parseDecimal(taken), INT64_MIN, INT64_MAX);
        case 'u': return storeInt<quint32*>(c, parseDecimal(taken), 0, UINT32_MAX);
        case 'x': {
            const auto v = parseHex(taken, false);
            return storeInt<quint32*>(c, v ? std::optional<qint64>(*v) : std::nullopt, 0, UINT32_MAX);
        }
        case 'p': {
            // Decimal, or "$"/"0x" hexadecimal whose 32 bits are kept as they are.
            std::optional<qint64> v = parseDecimal(taken);
            if (!v) {
                if (const auto h = parseHex(taken, true))
                    v = qint32(*h);
            }
            return storeInt<qint32*>(c, v, INT32_MIN, INT32_MAX);
        }
        case 'e':
        case 'f':
        case 'g': {
            const auto v = parseFloat(taken);
            return v && store<long double*>(c, *v);
        }
        case 'm': {
            const auto v = parseDecimal(taken);
            constexpr qint64 kScale = 10000;
            if (!v || *v > INT64_MAX / kScale || *v < INT64_MIN / kScale)
                return false;
            return store<qint64*>(c, *v * kScale);
        }
        }
        return false;
    }

    template<typename Ptr>
    bool storeInt(const Conversion& c, std::optional<qint64> v, qint64 lo, qint64 hi)
    {
        if (!v || *v < lo || *v > hi)
            return false;
        return store<Ptr>(c, static_cast<std::remove_pointer_t<Ptr>>(*v));
    }

    template<typename Ptr, typename T>
    bool store(const Conversion& c, const T& value)
    {
        if (!c.store)
            return true;
        if (m_stored >= m_places.size())
            throw ScanFormatError(QStringLiteral("Insufficent pointers for format specifiers!"));
        const ScanPlace& place = m_places[m_stored];
        const Ptr* target = std::get_if<Ptr>(&place);
        if (!target || !*target) {
            throw ScanFormatError(QStringLiteral("Result place %1 does not fit the conversion \"%2\"")
                                      .arg(m_stored + 1)
                                      .arg(QLatin1Char(c.letter)));
        }
        **target = value;
        ++m_stored;
        return true;
    }

    const QString& m_in;
    const QString& m_fmt;
    const QList<ScanPlace>& m_places;
    qsizetype m_i = 0;
    qsizetype m_f = 0;
    int m_stored = 0;
};

} // namespace

int ScanFormat(const QString& input, const QString& format, const QList<ScanPlace>& places, QString* formatError)
{
    if (formatError)
        formatError->clear();
    return Scanner(input, format, places).run(formatError);
}
