#include "UDecode.h"

#include "UCustCodes.h"
#include "UTools.h"

#include <cstring>

namespace {

// Nibble -> digit value. 0x0, 0x5, 0xA and 0xF are invalid: runs of equal bits
// and the alternating patterns are what a damaged or blank memory reads as.
constexpr int kSymbolValues[16] = {-1, 0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9, 10, 11, -1};

uint32_t getBits(const uint8_t* buf, int start, int length)
{
    uint32_t v = 0;
    for (int i = 0; i < length; ++i) {
        const int bit = start + i;
        v = (v << 1) | ((buf[bit >> 3] >> (7 - (bit & 7))) & 1u);
    }
    return v;
}

void setBits(uint8_t* buf, int start, int length, uint32_t value)
{
    for (int i = 0; i < length; ++i) {
        const int bit = start + i;
        const uint8_t mask = uint8_t(0x80u >> (bit & 7));
        if ((value >> (length - 1 - i)) & 1u)
            buf[bit >> 3] |= mask;
        else
            buf[bit >> 3] &= uint8_t(~mask);
    }
}

bool headerAt(const uint8_t* buf, int bitCount, int start)
{
    // nine 1 bits and a 0, read circularly from `start`
    for (int i = 0; i < 10; ++i) {
        const int bit = (start + i) % bitCount;
        const int value = (buf[bit >> 3] >> (7 - (bit & 7))) & 1;
        if (value != (i < 9 ? 1 : 0))
            return false;
    }
    return true;
}

constexpr int kShortSymbolBits[6] = {19, 27, 35, 43, 51, 59}; // S1..S6
constexpr int kShortCrcBits[4] = {31, 39, 47, 55};
constexpr int kLongSeparators[12] = {23, 32, 41, 50, 59, 68, 77, 86, 95, 104, 109, 118};

uint16_t shortBlockCrc(const uint8_t* block)
{
    const uint8_t bytes[5] = {
        uint8_t(getBits(block, 7, 8)),
        uint8_t(getBits(block, 15, 8)),
        uint8_t(getBits(block, 23, 8)),
        uint8_t(getBits(block, 35, 4) * 16 + getBits(block, 43, 4)),
        uint8_t(getBits(block, 51, 4) * 16 + getBits(block, 59, 4)),
    };
    return Crc16(kCrcInitXmodem, kCrcPolynomial, bytes, 5);
}

uint16_t longBlockCrc(const uint8_t* block)
{
    uint8_t bytes[11];
    for (int i = 0; i < 10; ++i)
        bytes[i] = uint8_t(getBits(block, 15 + 9 * i, 8));
    bytes[10] = uint8_t(getBits(block, 105, 4));
    return Crc16(kCrcInitXmodem, kCrcPolynomial, bytes, 11);
}

// Symbols in order through the digit chain; -1 on an invalid symbol.
int64_t digitChain(const uint8_t* block, int firstSymbol, int symbolCount, int start)
{
    int prev = start;
    int64_t number = 0;
    for (int s = firstSymbol; s < firstSymbol + symbolCount; ++s) {
        const int v = QzSymbolValue(uint8_t(getBits(block, kShortSymbolBits[s], 4)));
        if (v < 0 || v > 9)
            return -1;
        const int digit = v > prev ? v - prev - 1 : v - prev + 9;
        number = number * 10 + digit;
        prev = v;
    }
    return number;
}

void makeParityEven(uint8_t* block, int size, int freeBit)
{
    if (!BufferParityEven(block, size))
        block[freeBit >> 3] ^= uint8_t(0x80u >> (freeBit & 7));
}

// Writes the digits of `number` (most significant first) as a symbol chain.
bool encodeDigits(int64_t number, int digitCount, int start, uint8_t* symbols)
{
    int digits[6];
    for (int i = digitCount - 1; i >= 0; --i) {
        digits[i] = int(number % 10);
        number /= 10;
    }
    if (number != 0)
        return false;
    int prev = start;
    for (int i = 0; i < digitCount; ++i) {
        const int v = (prev + digits[i] + 1) % 10;
        symbols[i] = QzSymbolOfValue(v);
        prev = v;
    }
    return true;
}

} // namespace

int QzSymbolValue(uint8_t nibble)
{
    return kSymbolValues[nibble & 0x0F];
}

uint8_t QzSymbolOfValue(int value)
{
    for (int i = 0; i < 16; ++i)
        if (kSymbolValues[i] == value && value >= 0)
            return uint8_t(i);
    return 0xFF;
}

QString QzResultText(int result)
{
    switch (result) {
    case kQzOk: return QStringLiteral("OK");
    case kQzNoHeader: return QStringLiteral("failed to decode (no header)");
    case kQzInvalidType: return QStringLiteral("failed to decode (invalid type)");
    case kQzInvalidCrc: return QStringLiteral("failed to decode (invalid crc)");
    case kQzInvalidParity: return QStringLiteral("failed to decode (invalid parity)");
    case kQzDecodeError: return QStringLiteral("failed to decode (decode data error)");
    case kQzInvalidLength: return QStringLiteral("failed to decode (invalid length)");
    default: return QStringLiteral("failed to decode (unknown error)");
    }
}

bool FormatQzNumber(uint8_t kind, uint16_t codeWord, uint32_t number, QString& codeText, QString& numberText)
{
    codeText = CustomerCodeText(kind, codeWord);
    int width = 0;
    if (kind == 4 || kind == 5)
        width = 5;
    else if (kind == 6 || kind == 7)
        width = 4;
    else if (kind >= 8 && kind <= 11)
        width = 6;
    if (width == 0) {
        numberText.clear();
        return false;
    }
    numberText = QString::number(number).rightJustified(width, QLatin1Char('0'));
    return true;
}

int DecodeQzData(const uint8_t* bytes, int count, QString& codeText, QString& numberText)
{
    codeText.clear();
    numberText.clear();
    if (count < 4 || bytes == nullptr)
        return kQzInvalidLength;
    const int n = count > kQzBufferSize ? kQzBufferSize : count;
    uint8_t loaded[kQzBufferSize] = {};
    std::memcpy(loaded, bytes, size_t(n));

    // Same outcome as rotating the loaded bytes left one bit at a time until
    // the header stands at bit 0, without n*8 whole-buffer rotations.
    const int bitCount = n * 8;
    int shift = -1;
    for (int p = 0; p < bitCount; ++p) {
        if (headerAt(loaded, bitCount, p)) {
            shift = p;
            break;
        }
    }
    if (shift < 0)
        return kQzNoHeader;
    uint8_t block[kQzBufferSize] = {};
    for (int bit = 0; bit < bitCount; ++bit) {
        const int from = (bit + shift) % bitCount;
        if ((loaded[from >> 3] >> (7 - (from & 7))) & 1)
            block[bit >> 3] |= uint8_t(0x80u >> (bit & 7));
    }

    const int type = int(getBits(block, 10, 5));
    int size = 0;
    if (type == 0 || type == 2)
        size = kQzLongBlockSize;
    else if (type >= 4 && type <= 11)
        size = kQzShortBlockSize;
    else
        return kQzInvalidType;

    if (!BufferParityEven(block, size))
        return kQzInvalidParity;

    if (size == kQzLongBlockSize) {
        const uint16_t stored = uint16_t(getBits(block, 111, 7) << 9 | getBits(block, 119, 9));
        if (stored != longBlockCrc(block))
            return kQzInvalidCrc;
        if (n < kQzLongBlockSize)
            return kQzDecodeError;
        for (int bit : kLongSeparators)
            if (getBits(block, bit, 1) != 0)
                return kQzDecodeError;
        for (int i = 0; i < 10; ++i)
            numberText += QStringLiteral("%1").arg(getBits(block, 15 + 9 * i, 8), 2, 16, QLatin1Char('0')).toUpper();
        return kQzOk;
    }

    uint16_t stored = 0;
    for (int bit : kShortCrcBits)
        stored = uint16_t(stored << 4 | getBits(block, bit, 4));
    if (stored != shortBlockCrc(block))
        return kQzInvalidCrc;
    if (n < kQzShortBlockSize)
        return kQzDecodeError;

    const uint16_t c = uint16_t(getBits(block, 15, 16));
    const int start = int(getBits(block, 24, 3));
    bool ok = false;
    if (type <= 5) {
        const int64_t number = digitChain(block, 1, 5, start);
        if (number < 0)
            return kQzDecodeError;
        ok = FormatQzNumber(4, uint16_t(c & 0xFFF0), uint32_t(number), codeText, numberText);
    } else if (type <= 7) {
        const int64_t m = digitChain(block, 1, 5, start);
        if (m < 0)
            return kQzDecodeError;
        const uint16_t word = uint16_t((c & 0xFFF0) + m / 10000);
        ok = FormatQzNumber(6, word, uint32_t(m % 10000), codeText, numberText);
    } else {
        const uint16_t code = uint16_t(getBits(block, 15, 4) * 16 + getBits(block, 23, 4));
        const int64_t number = digitChain(block, 0, 6, start);
        if (number < 0)
            return kQzDecodeError;
        ok = FormatQzNumber(8, code, uint32_t(number), codeText, numberText);
    }
    if (!ok) {
        codeText.clear();
        numberText.clear();
        return kQzDecodeError;
    }
    return kQzOk;
}

// ---- encoder ----------------------------------------------------------------

QByteArray EncodeQzShortBlock(uint8_t type, uint16_t codeField, uint8_t s3, uint8_t s4, uint8_t s5, uint8_t s6)
{
    if (type < 4 || type > 11)
        return {};
    uint8_t block[kQzShortBlockSize] = {};
    setBits(block, 0, 9, 0x1FF);
    setBits(block, 10, 5, type);
    setBits(block, 15, 16, codeField);
    setBits(block, 35, 4, s3 & 0x0F);
    setBits(block, 43, 4, s4 & 0x0F);
    setBits(block, 51, 4, s5 & 0x0F);
    setBits(block, 59, 4, s6 & 0x0F);
    const uint16_t crc = shortBlockCrc(block);
    for (int i = 0; i < 4; ++i)
        setBits(block, kShortCrcBits[i], 4, (crc >> (12 - 4 * i)) & 0x0F);
    makeParityEven(block, kQzShortBlockSize, 63);
    return QByteArray(reinterpret_cast<const char*>(block), kQzShortBlockSize);
}

QByteArray EncodeQzLongBlock(uint8_t type, const QByteArray& data, uint8_t extension)
{
    if ((type != 0 && type != 2) || data.size() != 10)
        return {};
    uint8_t block[kQzLongBlockSize] = {};
    setBits(block, 0, 9, 0x1FF);
    setBits(block, 10, 5, type);
    for (int i = 0; i < 10; ++i)
        setBits(block, 15 + 9 * i, 8, uint8_t(data.at(i)));
    setBits(block, 105, 4, extension & 0x0F);
    const uint16_t crc = longBlockCrc(block);
    setBits(block, 111, 7, crc >> 9);
    setBits(block, 119, 9, crc & 0x1FF);
    makeParityEven(block, kQzLongBlockSize, 110);
    return QByteArray(reinterpret_cast<const char*>(block), kQzLongBlockSize);
}

namespace {

// Short block whose code field carries `word` (low nibble = S2) and whose
// remaining symbols are the digit chain of `digits` starting at S2.
QByteArray encodeWordBlock(uint8_t type, uint16_t word, int64_t number)
{
    uint8_t symbols[5];
    const int start = (word >> 4) & 7;
    if (!encodeDigits(number, 5, start, symbols))
        return {};
    const uint16_t c = uint16_t((word & 0xFFF0) | symbols[0]);
    return EncodeQzShortBlock(type, c, symbols[1], symbols[2], symbols[3], symbols[4]);
}

} // namespace

QByteArray EncodeQzCf(int cf, int number, uint8_t type)
{
    if (cf < 0 || cf >= kCustomerCodeTableSize || number < 0 || number > 99999 || (type != 4 && type != 5))
        return {};
    return encodeWordBlock(type, CfCodeWord(cf), number);
}

QByteArray EncodeQzDf(int df, int number, uint8_t type)
{
    if (df < 0 || df > 9999 || number < 0 || number > 9999 || (type != 6 && type != 7))
        return {};
    const uint16_t word = CustomerCodeTableEntry(df / 10);
    return encodeWordBlock(type, word, int64_t(df % 10) * 10000 + number);
}

QByteArray EncodeQzGf(int gf, int number, uint8_t type)
{
    if (gf < 0 || gf > 255 || number < 0 || number > 999999 || type < 8 || type > 11)
        return {};
    uint8_t symbols[6];
    if (!encodeDigits(number, 6, gf & 7, symbols))
        return {};
    const uint16_t c = uint16_t((gf >> 4) << 12 | symbols[0] << 8 | (gf & 0x0F) << 4 | symbols[1]);
    return EncodeQzShortBlock(type, c, symbols[2], symbols[3], symbols[4], symbols[5]);
}
