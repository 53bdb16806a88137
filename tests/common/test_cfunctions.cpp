#include "CFunctions.h"

#include <gtest/gtest.h>

TEST(ScanFormat, VersionTexts)
{
    struct Case
    {
        const char* input;
        int stored, major, minor;
    };
    const Case cases[] = {
        {"2.15", 2, 2, 15},
        {"3.63.0.0", 2, 3, 63},
        {"  4 . 7", 2, 4, 7},
        {"abc", 0, -1, -1},
        {"5", 1, 5, -1},
        {"5,1", 1, 5, -1},
        {"", 0, -1, -1},
        {"1-2.3", 0, -1, -1}, // "1-2" is taken whole and is no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        qint32 major = -1, minor = -1;
        EXPECT_EQ(ScanFormat(QString::fromLatin1(c.input), "%d.%d", {&major, &minor}), c.stored);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

TEST(ScanFormat, ConversionsStoreTheirTypes)
{
    qint32 d = 0, p = 0, p2 = 0;
    qint16 h = 0;
    qint64 i = 0, m = 0;
    quint32 u = 0, x = 0, x2 = 0;
    long double f = 0;
    QString s, c;
    const int n = ScanFormat("-12 300 -9000000000 4000000000 $1f 0XAB $10 -7 2.5e3 12 word xy",
                             "%d %h %i %u %x %x %p %p %f %m %s %2c",
                             {&d, &h, &i, &u, &x, &x2, &p, &p2, &f, &m, &s, &c});
    EXPECT_EQ(n, 12);
    EXPECT_EQ(d, -12);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(i, -9000000000LL);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(x, 0x1Fu);
    EXPECT_EQ(x2, 0xABu);
    EXPECT_EQ(p, 16);
    EXPECT_EQ(p2, -7);
    EXPECT_EQ(f, 2500.0L);
    EXPECT_EQ(m, 120000);
    EXPECT_EQ(s, "word");
    EXPECT_EQ(c, "xy");
}

TEST(ScanFormat, ValuesOutsideTheirTypeStopTheScan)
{
    qint32 d = 7;
    qint16 h = 7;
    quint32 u = 7;
    EXPECT_EQ(ScanFormat("2147483648", "%d", {&d}), 0);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(ScanFormat("40000", "%h", {&h}), 0);
    EXPECT_EQ(ScanFormat("4294967296", "%u", {&u}), 0);
    EXPECT_EQ(ScanFormat("1FFFFFFFF", "%x", {&u}), 0);
    EXPECT_EQ(u, 7u);
}

TEST(ScanFormat, WidthsSetsSuppressionAndLiterals)
{
    qint32 a = 0, b = 0;
    QString word, rest;
    EXPECT_EQ(ScanFormat("123456", "%2d%*2d%d", {&a, &b}), 2);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 56);

    EXPECT_EQ(ScanFormat("abc123:defxg", "%[a-z]%d:%[^x]", {&word, &a, &rest}), 3);
    EXPECT_EQ(word, "abc");
    EXPECT_EQ(a, 123);
    EXPECT_EQ(rest, "def");

    EXPECT_EQ(ScanFormat("a]b]c", "%[a\\]b]", {&word}), 1);
    EXPECT_EQ(word, "a]b]");

    EXPECT_EQ(ScanFormat("50% 3", "%d%% %d", {&a, &b}), 2);
    EXPECT_EQ(b, 3);

    // "c" keeps blanks, the others skip them.
    QString ch;
    EXPECT_EQ(ScanFormat("x  y", "x%c", {&ch}), 1);
    EXPECT_EQ(ch, " ");

    // A tab is a blank, as a format blank matches it.
    EXPECT_EQ(ScanFormat("1\t\t2", "%d %d", {&a, &b}), 2);
    EXPECT_EQ(b, 2);

    // A literal mismatch stops the scan.
    EXPECT_EQ(ScanFormat("1:2", "%d.%d", {&a, &b}), 1);
}

TEST(ScanFormat, InputEndingPassesOverTheRest)
{
    qint32 a = 0, b = 9;
    QString s;
    EXPECT_EQ(ScanFormat("7   ", "%d %d %s", {&a, &b, &s}), 1);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 9);
}

TEST(ScanFormat, MalformedFormatsStopWithTheirMessage)
{
    struct Case
    {
        const char* format;
        int stored;
        const char* error;
    };
    const Case cases[] = {
        {"%d %", 1, "Bad format string"},
        {"%d %q", 1, "Bad format string"},
        {"%d %0d", 1, "Bad format string"},
        {"%d %*", 1, "Bad format string"},
        {"%d %[a-", 1, "BAD SET : a-"},
        {"%d %[]", 1, "BAD SET : "},
        {"%d %[z-a]", 1, "BAD SET : z-a"},
        {"%d %d", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        qint32 a = 0, b = 0;
        QString s;
        QString error = "untouched";
        EXPECT_EQ(ScanFormat("1 2", QString::fromLatin1(c.format), {&a, &b, &s}, &error), c.stored);
        EXPECT_EQ(error, QString::fromLatin1(c.error));
    }
}

TEST(ScanFormat, CallerMistakesRaise)
{
    qint32 a = 0;
    try {
        ScanFormat("1 2", "%d %d", {&a});
        FAIL() << "no exception";
    } catch (const ScanFormatError& e) {
        EXPECT_STREQ(e.what(), "Insufficent pointers for format specifiers!");
    }
    EXPECT_EQ(a, 1); // the values before the shortage are kept

    // Suppressed conversions need no place.
    EXPECT_EQ(ScanFormat("1 2", "%*d %d", {&a}), 1);
    EXPECT_EQ(a, 2);

    QString s;
    EXPECT_THROW(ScanFormat("1", "%d", {&s}), ScanFormatError);
    EXPECT_THROW(ScanFormat("1", "%d", {static_cast<qint32*>(nullptr)}), ScanFormatError);
}
