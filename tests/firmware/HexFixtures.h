#pragma once
// Firmware images made for the tests, with the bytes they should put in flash
// (built here, not read back through the code under test).
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

namespace hexfix {

inline QString record(int type, int address, const QByteArray& data)
{
    QString s = QStringLiteral(":%1%2%3").arg(data.size(), 2, 16, QLatin1Char('0'))
                    .arg(address, 4, 16, QLatin1Char('0')).arg(type, 2, 16, QLatin1Char('0'));
    int sum = data.size() + (address >> 8) + (address & 0xFF) + type;
    for (char c : data) {
        s += QStringLiteral("%1").arg(uint8_t(c), 2, 16, QLatin1Char('0'));
        sum += uint8_t(c);
    }
    s += QStringLiteral("%1").arg((0x100 - (sum & 0xFF)) & 0xFF, 2, 16, QLatin1Char('0'));
    return s.toUpper();
}

struct Image
{
    QStringList lines;
    std::map<int, uint8_t> bytes; // address -> value of every data byte
    uint16_t resetVector = 0;

    void add(int address, const QByteArray& data)
    {
        lines << record(0, address, data);
        for (int i = 0; i < data.size(); ++i)
            bytes[address + i] = uint8_t(data.at(i));
    }
    bool save(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        for (const QString& l : lines)
            f.write(l.toLatin1() + "\r\n");
        return true;
    }
};

inline QByteArray pattern(int address, int n)
{
    QByteArray d(n, '\0');
    for (int i = 0; i < n; ++i)
        d[i] = char(((address + i) * 7 + 3) & 0xFF);
    return d;
}

// Code from `start`, `codeBytes` long in records of `recordLength`, a customer
// code record at 0xFFA0 (16 bytes) and the vector table with the reset vector.
inline Image makeImage(int start, int codeBytes, int recordLength, uint16_t resetVector = 0x2100,
                       bool codeRecord = true, QByteArray codes = {})
{
    Image img;
    img.resetVector = resetVector;
    for (int a = start; a < start + codeBytes; a += recordLength)
        img.add(a, pattern(a, std::min(recordLength, start + codeBytes - a)));
    if (codeRecord) {
        if (codes.isEmpty())
            codes = QByteArray::fromHex("112233445566778899AABBCCDDEEFF00");
        img.add(0xFFA0, codes);
    }
    QByteArray vectors = pattern(0xFFE0, 30);
    vectors.append(char(resetVector & 0xFF)).append(char(resetVector >> 8));
    img.add(0xFFE0, vectors.left(16));
    img.add(0xFFF0, vectors.mid(16));
    img.lines << QStringLiteral(":00000001FF");
    return img;
}

} // namespace hexfix
