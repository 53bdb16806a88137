/*
 * Checks the text DecodeTagText gives for tag records built from hex bytes. Each test builds a
 * TagRecord with record(), from data bytes and optional extra bytes, then decodes it and compares
 * the text. On failure it streams the input hex, so the broken case can be found. The cases cover
 * generic EPC headers, the 0x4E/0x4F formats with plain numbers, QZ numbers in the clear or as
 * encoded blocks, and card images such as Wiegand and magstripe.
 */
#include "QtPrinters.h"
#include "UCustCodes.h"
#include "UDecode.h"
#include "UEPC.h"

#include <gtest/gtest.h>

namespace {

// Stores both lengths as uint8_t and copies the bytes from the start of Data and ExtraData, so
// every case must fit those arrays.
TagRecord record(const QByteArray& data, const QByteArray& extra = {})
{
    TagRecord r;
    r.DataLength = uint8_t(data.size());
    std::copy(data.begin(), data.end(), r.Data.begin());
    r.ExtraLength = uint8_t(extra.size());
    std::copy(extra.begin(), extra.end(), r.ExtraData.begin());
    return r;
}

// Writes the word big-endian: 0x1234 gives 0x12 then 0x34, the order clearQz lays the code word
// out at bytes 5-6.
QByteArray word(uint16_t w)
{
    QByteArray b;
    b.append(char(w >> 8));
    b.append(char(w & 0xFF));
    return b;
}

// Data of the "QZ in the clear" formats: kind at byte 4, word at 5-6, number at 9-11.
QByteArray clearQz(uint8_t header, uint8_t format, uint8_t kind, uint16_t codeWord, const char* numberHex)
{
    QByteArray d;
    d.append(char(header));
    d.append(char(format));
    d.append(QByteArray::fromHex("0000"));
    d.append(char(kind));
    d.append(word(codeWord));
    d.append(QByteArray::fromHex("0000"));
    d.append(QByteArray::fromHex(numberHex));
    return d;
}

} // namespace

// Worked numbers from the cases: 4E0001E240 carries 0x01E240 = 123456. 4E00000000000123456789
// reads its last 8 bytes as 0x0123456789 = 4886718345.
TEST(UEPC, StandardHeadersAndPlainNumbers)
{
    struct Case { const char* data; const char* text; };
    const Case cases[] = {
        {"", "EPC Class 1 Gen 2"},
        {"300833B2DDD9014000000000", "EPC Class 1 Gen 2 (SGTIN-96)"},
        {"2C00", "EPC Class 1 Gen 2 (GDTI-96)"},
        {"35", "EPC Class 1 Gen 2 (GID-96)"},
        {"2E000000", "EPC Class 1 Gen 2"},
        {"E20034120000000000000001", "EPC Class 1 Gen 2"},
        {"4E00", "EPC Class 1 Gen 2"},     // too short for the maker's formats
        {"4F000005", "TORVE UHF VEHICLE STD - 000005"},
        {"4E0001E240", "TORVE UHF STD - 123456"},
        {"4E00FFFFFFFFFFFFFFFFFF", "TORVE UHF STD - 18446744073709551615"}, // the last 8 bytes count
        {"4E00000000000123456789", "TORVE UHF STD - 4886718345"},
        {"4E110000", "TORVE UHF VQ60"},
        {"4E120000", "TORVE UHF"},
        {"4F400000", "TORVE UHF VEHICLE EM4102"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTagText(record(QByteArray::fromHex(c.data))), QString::fromLatin1(c.text)) << c.data;
}

TEST(UEPC, QzInTheClear)
{
    // Taken from CfCodeWord rather than written as a number, so the expected CF123 text follows
    // whatever word that function gives for 123.
    const uint16_t cf123 = CfCodeWord(123);
    struct Case { QByteArray data; const char* text; };
    // With format 0x01 the number bytes count as binary: 003039 is 12345, shown as 012345. 0004D2
    // after kind 4 is 1234, shown with five digits as 01234. Format 0x02 shows the bytes as their
    // hex digits.
    const Case cases[] = {
        {clearQz(0x4E, 0x01, 0, 0, "003039"), "TORVE UHF QZ 012345"},
        {clearQz(0x4E, 0x02, 0, 0, "123456"), "TORVE UHF QZ 123456"},
        {clearQz(0x4E, 0x02, 0, 0, "12A456"), "TORVE UHF QZ 000000"}, // a BCD digit above 9
        {clearQz(0x4F, 0x01, 4, cf123, "0004D2"), "TORVE UHF VEHICLE QZ CF123 - 01234"},
        {clearQz(0x4E, 0x01, 4, 0xFFF0, "0004D2"), "TORVE UHF QZ  - 01234"}, // word not in the table
        {clearQz(0x4E, 0x01, 8, 0x0007, "000063"), "TORVE UHF QZ GF007 - 000099"},
        {clearQz(0x4E, 0x01, 2, 0, "000063"), "TORVE UHF QZ "}, // EFCB has no number form
        {QByteArray::fromHex("4E010000"), "TORVE UHF QZ 000000"},   // missing bytes read as 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTagText(record(c.data)), QString::fromLatin1(c.text)) << c.data.toHex().toStdString();
}

TEST(UEPC, QzBlocks)
{
    // The block comes from the encoder, not a fixed byte string, and follows a 3-byte prefix whose
    // last byte gives the bit count.
    const QByteArray block = EncodeQzCf(123, 1234);
    ASSERT_EQ(block.size(), 8);
    EXPECT_EQ(DecodeTagText(record(QByteArray::fromHex("4E103F") + block)), QStringLiteral("TORVE UHF QZ CF123 - 01234"));
    // format 0x1F reads the custom data even with data bytes present
    EXPECT_EQ(DecodeTagText(record(QByteArray::fromHex("4F1F3F00000000"), block)),
              QStringLiteral("TORVE UHF VEHICLE QZ CF123 - 01234"));
    // Works on a copy, so only this case sees the flipped bits and block stays intact.
    QByteArray broken = block;
    broken[3] = char(broken[3] ^ 0x18); // two bits: parity holds, CRC does not
    EXPECT_EQ(DecodeTagText(record(QByteArray::fromHex("4E103F") + broken)),
              QStringLiteral("TORVE UHF QZ failed to decode (invalid crc)"));
    // the bit count says 24 bits: too few bytes for any block
    EXPECT_EQ(DecodeTagText(record(QByteArray::fromHex("4E1017") + block)),
              QStringLiteral("TORVE UHF QZ failed to decode (invalid length)"));
}

TEST(UEPC, CardImages)
{
    struct Case { const char* data; const char* extra; const char* text; };
    // Formats 0x2F and 0x3F take the card bits from the extra bytes. In 4E3F08999999 the data
    // bytes after the bit count are ignored, and 1234 in extra gives the text.
    const Case cases[] = {
        {"4E211A00F764DC", "", "TORVE UHF WIEGAND26 - 123 / 45678"},   // right-aligned already
        {"4E20193DD93700", "", "TORVE UHF WIEGAND26 - 123 / 45678"},   // left-aligned, shifted
        {"4E7119" "00F764DC", "", "TORVE UHF WWL WIEGAND25 - 0x00F764DC"},
        {"4E2021848D159E00", "", "TORVE UHF WIEGAND34 - 0x0212345678"},
        {"4E2125000025AD0E", "", "TORVE UHF WIEGAND37 - 1234567 (002 / 185991)"},
        {"4E70252692B539A8", "", "TORVE UHF WWL WIEGAND38 - 1234 / 5678901"},
        {"4E2F1900", "3DD93700", "TORVE UHF WIEGAND26 - 123 / 45678"},
        {"4E30081234", "", "TORVE UHF MAGSTRIPE - 123"},
        {"4E310F1234", "", "TORVE UHF MAGSTRIPE - B1234F0"},
        {"4E3F08999999", "1234", "TORVE UHF MAGSTRIPE - 123"},
        {"4E300700", "", "TORVE UHF MAGSTRIPE - 00"},
        {"4E300F12", "", "TORVE UHF MAGSTRIPE - 1200"}, // bytes not reported read as 0
        {"4E2F19", "3DD93700", "EPC Class 1 Gen 2"},     // three bytes are too few
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTagText(record(QByteArray::fromHex(c.data), QByteArray::fromHex(c.extra))),
                  QString::fromLatin1(c.text))
            << c.data;
}
