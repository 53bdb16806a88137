#pragma once
// The maker's QZ tag-number block: finding it in the reported bytes, checking
// and decoding it, the number texts, and the encoder that writes valid blocks
// (reader-sim and tests).
//
// Bit positions count from bit 0 = the most significant bit of the first byte
// of the aligned block. Short block (8 bytes): header 0-9, type 10-14, code
// field C 15-30 (S1 = 19-22, start value 24-26, S2 = 27-30), CRC nibbles and
// symbols S3..S6 interleaved at 31-62, bit 63 free. Long block (16 bytes):
// header, type, ten data bytes each followed by a 0 bit, check extension
// 105-108, CRC at 111-117 and 119-127 with 0 bits at 109 and 118, bit 110 free.
// The free bit makes the block's bit count even.

#include <QByteArray>
#include <QString>
#include <cstdint>

enum QzResult : int {
    kQzOk = 0,
    kQzNoHeader = -1,
    kQzInvalidType = -2,
    kQzInvalidCrc = -3,
    kQzInvalidParity = -4,
    kQzDecodeError = -5,
    kQzInvalidLength = -6,
};

constexpr int kQzBufferSize = 128;
constexpr int kQzShortBlockSize = 8;
constexpr int kQzLongBlockSize = 16;

// Loads up to 128 of the `count` bytes, finds the block at any bit rotation
// (circular), checks type, parity and CRC-16/XMODEM and decodes it. Bytes the
// caller did not load read as 0.
int DecodeQzData(const uint8_t* bytes, int count, QString& codeText, QString& numberText);
QString QzResultText(int result);
// Code text from the customer-code kind and word; number text "%.5d" (CF),
// "%.4d" (DF) or "%.6d" (GF). Other kinds fail with an empty number text.
bool FormatQzNumber(uint8_t kind, uint16_t codeWord, uint32_t number, QString& codeText, QString& numberText);

// Digit symbols: nibble -> value 0-11, or -1 for the four invalid nibbles.
int QzSymbolValue(uint8_t nibble);
uint8_t QzSymbolOfValue(int value); // 0xFF for a value outside 0-11

// ---- encoder ----------------------------------------------------------------
// Raw short block: type 4-11, code field C and symbols S3..S6 as nibbles.
// Adds header, CRC and the parity bit. Empty for a type outside 4-11.
QByteArray EncodeQzShortBlock(uint8_t type, uint16_t codeField, uint8_t s3, uint8_t s4, uint8_t s5, uint8_t s6);
// Long block: type 0 or 2, ten data bytes, 4-bit check extension. Empty for a
// bad type or a data size other than 10.
QByteArray EncodeQzLongBlock(uint8_t type, const QByteArray& data, uint8_t extension);

// Tag numbers with a customer code. Empty when a value is out of range or the
// code has no table entry. CF: cf 0-999, number 0-99999, type 4 or 5.
// DF: df 0-9999, number 0-9999, type 6 or 7. GF: gf 0-255, number 0-999999, type 8-11.
QByteArray EncodeQzCf(int cf, int number, uint8_t type = 4);
QByteArray EncodeQzDf(int df, int number, uint8_t type = 6);
QByteArray EncodeQzGf(int gf, int number, uint8_t type = 8);
