/*
 * Tests the QZ decoder and its helpers. It checks the nibble/value symbol table, how
 * FormatQzNumber renders each kind, round trips of encoded CF, DF and GF short blocks and of long
 * blocks, the digit chain, the search for a block at any bit offset of a circular buffer, and
 * which result code each fault gives. The encoders build 8-byte short or 16-byte long blocks,
 * which `decode` feeds to DecodeQzData. The local helpers place blocks at bit offsets and flip
 * single bits, both numbering bits from the most significant bit of byte 0.
 */
#include "QtPrinters.h"
#include "UCustCodes.h"
#include "UDecode.h"

#include <gtest/gtest.h>
#include <set>

namespace {

struct Decoded
{
    int result;
    QString code;
    QString number;
};

// Passes the bytes and their count to DecodeQzData, which fills code and number in place.
Decoded decode(const QByteArray& bytes)
{
    Decoded d;
    d.result = DecodeQzData(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()), d.code, d.number);
    return d;
}

uint8_t sym(int value)
{
    return QzSymbolOfValue(value);
}

// `block` placed at bit `start` of a circular buffer of `size` zero bytes.
QByteArray placeAt(const QByteArray& block, int size, int start)
{
    QByteArray out(size, '\0');
    // Bits are numbered from the top bit of byte 0, and positions wrap modulo size * 8. With size
    // 10 and start 79, the block's first bit lands on bit 79 and the rest wrap to bit 0 onwards.
    const int bits = size * 8;
    for (int i = 0; i < block.size() * 8; ++i) {
        if ((uint8_t(block[i / 8]) >> (7 - i % 8)) & 1) {
            const int at = (start + i) % bits;
            out[at / 8] = char(uint8_t(out[at / 8]) | (0x80 >> (at % 8)));
        }
    }
    return out;
}

QByteArray flipBit(QByteArray b, int bit)
{
    // Same numbering as placeAt: bit 40 is the top bit (0x80) of byte 5.
    b[bit / 8] = char(uint8_t(b[bit / 8]) ^ (0x80 >> (bit % 8)));
    return b;
}

} // namespace

TEST(UDecode, SymbolTable)
{
    std::set<int> values;
    int invalid = 0;
    // Of the 16 nibbles, 4 have no value. The other 12 map one-to-one onto 0 to 11, and each
    // round-trips through QzSymbolOfValue.
    for (int nibble = 0; nibble < 16; ++nibble) {
        const int v = QzSymbolValue(uint8_t(nibble));
        if (v < 0)
            ++invalid;
        else
            values.insert(v);
        if (v >= 0) {
            EXPECT_EQ(QzSymbolOfValue(v), nibble);
        }
    }
    EXPECT_EQ(invalid, 4);
    EXPECT_EQ(values.size(), 12u);
    EXPECT_EQ(*values.rbegin(), 11);
    // 12 is no symbol value, so QzSymbolOfValue returns 0xFF.
    EXPECT_EQ(QzSymbolOfValue(12), 0xFF);
}

TEST(UDecode, FormatQzNumberAndResultTexts)
{
    struct Case { uint8_t kind; uint16_t word; uint32_t number; bool ok; QString code; QString text; };
    // Kinds 4 and 5 give CF with five digits, 6 gives DF with four, 8 and 11 give GF with six or
    // seven. Kinds 0 and 2 give only a code text and return false, while 3 and 12 give nothing.
    const Case cases[] = {
        {4, CfCodeWord(5), 42, true, "CF005", "00042"},
        {5, CfCodeWord(999), 99999, true, "CF999", "99999"},
        {6, DfCodeWord(1234), 42, true, "DF1234", "0042"},
        {8, 7, 42, true, "GF007", "000042"},
        {11, 255, 1234567, true, "GF255", "1234567"},
        {4, 0xFFF0, 1, true, "", "00001"}, // a word outside the table has no code text
        {2, 0, 42, false, "EFCB", ""},
        {0, 0, 42, false, "EF", ""},
        {3, 0, 42, false, "", ""},
        {12, 0, 42, false, "", ""},
    };
    for (const Case& c : cases) {
        QString code, text;
        EXPECT_EQ(FormatQzNumber(c.kind, c.word, c.number, code, text), c.ok) << int(c.kind);
        EXPECT_EQ(code, c.code) << int(c.kind);
        EXPECT_EQ(text, c.text) << int(c.kind);
    }
    // Any code outside 0 to -6, here -7 and 1, maps to the unknown-error text.
    const std::pair<int, const char*> texts[] = {
        {0, "OK"}, {-1, "failed to decode (no header)"}, {-2, "failed to decode (invalid type)"},
        {-3, "failed to decode (invalid crc)"}, {-4, "failed to decode (invalid parity)"},
        {-5, "failed to decode (decode data error)"}, {-6, "failed to decode (invalid length)"},
        {-7, "failed to decode (unknown error)"}, {1, "failed to decode (unknown error)"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(QzResultText(code), QString::fromLatin1(text));
}

TEST(UDecode, EncodedNumbersDecode)
{
    struct Case { QByteArray block; QString code; QString number; };
    const Case cases[] = {
        {EncodeQzCf(123, 1234), "CF123", "01234"},
        {EncodeQzCf(1, 0, 5), "CF001", "00000"},
        {EncodeQzCf(999, 99999), "CF999", "99999"},
        {EncodeQzCf(0, 5), "CF000", "00005"},
        // DF: the first of five digits is added to the word, so DF 1237 carries 71234
        {EncodeQzDf(1237, 1234), "DF1237", "1234"},
        {EncodeQzDf(9999, 9999, 7), "DF9999", "9999"},
        {EncodeQzDf(10, 0), "DF0010", "0000"},
        {EncodeQzGf(7, 123456), "GF007", "123456"},
        {EncodeQzGf(255, 999999, 11), "GF255", "999999"},
        {EncodeQzGf(0, 0, 9), "GF000", "000000"},
    };
    for (const Case& c : cases) {
        // Every short encoding is exactly 8 bytes.
        ASSERT_EQ(c.block.size(), 8) << c.code.toStdString();
        const Decoded d = decode(c.block);
        EXPECT_EQ(d.result, kQzOk) << c.code.toStdString();
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.number, c.number);
    }

    const QByteArray data = QByteArray::fromHex("0123456789ABCDEF1032");
    const QByteArray longBlock = EncodeQzLongBlock(2, data, 0x9);
    // Ten data bytes give a 16-byte long block. It decodes with no code text, and its number is
    // the data in upper-case hex.
    ASSERT_EQ(longBlock.size(), 16);
    const Decoded d = decode(longBlock);
    EXPECT_EQ(d.result, kQzOk);
    EXPECT_EQ(d.code, QString());
    EXPECT_EQ(d.number, QStringLiteral("0123456789ABCDEF1032"));

    // out of range: nothing is encoded
    EXPECT_TRUE(EncodeQzCf(1000, 1).isEmpty());
    EXPECT_TRUE(EncodeQzCf(1, 100000).isEmpty());
    EXPECT_TRUE(EncodeQzCf(1, 1, 6).isEmpty());
    EXPECT_TRUE(EncodeQzDf(10000, 1).isEmpty());
    EXPECT_TRUE(EncodeQzGf(256, 1).isEmpty());
    EXPECT_TRUE(EncodeQzGf(1, 1000000).isEmpty());
    EXPECT_TRUE(EncodeQzLongBlock(1, data, 0).isEmpty());
    EXPECT_TRUE(EncodeQzLongBlock(0, data.left(9), 0).isEmpty());
}

TEST(UDecode, DigitChain)
{
    // start value 2 (GF code 0x02), symbol values 5, 5, 9, 0, 1, 2: digits 2, 9, 3, 0, 0, 0
    const uint16_t c = uint16_t(sym(5) << 8 | 0x02 << 4 | sym(5));
    const Decoded d = decode(EncodeQzShortBlock(8, c, sym(9), sym(0), sym(1), sym(2)));
    EXPECT_EQ(d.result, kQzOk);
    EXPECT_EQ(d.code, QStringLiteral("GF002"));
    EXPECT_EQ(d.number, QStringLiteral("293000"));

    // symbol values 10 and 11 are valid symbols but no digits; nibble 0 is no symbol
    EXPECT_EQ(decode(EncodeQzShortBlock(8, c, sym(10), sym(0), sym(1), sym(2))).result, kQzDecodeError);
    EXPECT_EQ(decode(EncodeQzShortBlock(8, c, 0x0, sym(0), sym(1), sym(2))).result, kQzDecodeError);
}

TEST(UDecode, AlignmentSearch)
{
    const QByteArray block = EncodeQzGf(42, 654321);
    // In the 80-bit buffer, a 64-bit block starting at 60 or 79 runs past the end and wraps.
    for (int start : {0, 3, 17, 40, 60, 79}) { // 60 and 79 wrap past the end
        const Decoded d = decode(placeAt(block, 10, start));
        EXPECT_EQ(d.result, kQzOk) << start;
        EXPECT_EQ(d.number, QStringLiteral("654321")) << start;
    }
    const QByteArray longBlock = EncodeQzLongBlock(0, QByteArray(10, '\x5A'), 0);
    // The 128-bit long block at bit 77 of a 160-bit buffer wraps as well.
    EXPECT_EQ(decode(placeAt(longBlock, 20, 77)).result, kQzOk);
}

TEST(UDecode, Faults)
{
    const QByteArray block = EncodeQzCf(77, 31415);
    QByteArray typeThree(8, '\0');
    typeThree[0] = char(0xFF);
    typeThree[1] = char(0x86); // 1, 0, then type 00011
    QByteArray longBlock = EncodeQzLongBlock(0, QByteArray::fromHex("00112233445566778899"), 3);
    // a set separator bit (not covered by the CRC), parity mended with the free bit
    const QByteArray badSeparator = flipBit(flipBit(longBlock, 41), 110);

    struct Case { const char* what; QByteArray bytes; int result; };
    const Case cases[] = {
        {"three bytes", block.left(3), kQzInvalidLength},
        {"zeros", QByteArray(8, '\0'), kQzNoHeader},
        {"ones", QByteArray(8, '\xFF'), kQzNoHeader},
        {"type 3", typeThree, kQzInvalidType},
        {"one bit", flipBit(block, 40), kQzInvalidParity},
        {"one CRC bit", flipBit(block, 32), kQzInvalidParity},
        {"two bits", flipBit(flipBit(block, 40), 52), kQzInvalidCrc},
        {"long, one bit", flipBit(longBlock, 20), kQzInvalidParity},
        {"long, two bits", flipBit(flipBit(longBlock, 20), 70), kQzInvalidCrc},
        {"long, separator", badSeparator, kQzDecodeError},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.bytes);
        EXPECT_EQ(d.result, c.result) << c.what;
        // Every failed decode leaves both output strings empty.
        if (d.result != kQzOk) {
            EXPECT_TRUE(d.code.isEmpty()) << c.what;
            EXPECT_TRUE(d.number.isEmpty()) << c.what;
        }
    }
    // a long block needs 16 loaded bytes; the bytes not loaded read as 0
    const int cut = decode(longBlock.left(8)).result;
    EXPECT_TRUE(cut == kQzInvalidParity || cut == kQzInvalidCrc || cut == kQzDecodeError) << cut;
}
