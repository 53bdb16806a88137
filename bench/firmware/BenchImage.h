#pragma once
// The 48 KiB image both firmware benchmarks download: 0x4000 up to 0xFFFF in
// 16-byte Intel HEX records, then the end record.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace bench {

constexpr int kImageBytes = 48 * 1024;
constexpr int kImageStart = 0x4000;

inline QString hexRecord(int type, int address, const QByteArray& data)
{
    QString s = QStringLiteral(":%1%2%3")
                    .arg(data.size(), 2, 16, QLatin1Char('0'))
                    .arg(address, 4, 16, QLatin1Char('0'))
                    .arg(type, 2, 16, QLatin1Char('0'));
    int sum = int(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (char c : data) {
        s += QStringLiteral("%1").arg(uint8_t(c), 2, 16, QLatin1Char('0'));
        sum += uint8_t(c);
    }
    return (s + QStringLiteral("%1").arg((0x100 - (sum & 0xFF)) & 0xFF, 2, 16, QLatin1Char('0'))).toUpper();
}

// A byte that differs from its neighbours, so a misplaced block shows.
inline char patternByte(int address)
{
    return char((address * 7 + 3) & 0xFF);
}

// The image's lines with `byteAt(address)` as each byte.
inline QStringList imageLines(const std::function<char(int)>& byteAt)
{
    QStringList lines;
    for (int a = kImageStart; a < kImageStart + kImageBytes; a += 16) {
        QByteArray d(16, '\0');
        for (int i = 0; i < 16; ++i)
            d[i] = byteAt(a + i);
        lines << hexRecord(0, a, d);
    }
    lines << QStringLiteral(":00000001FF");
    return lines;
}

} // namespace bench
