#pragma once
// Small stateless routines shared by both programs: hex text, CRC-16, bit
// rotation and parity, version and reader-type texts, folders, list search and
// control-character escapes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// ---- hexadecimal text -------------------------------------------------------
// Value of one hex digit (either case), -1 for anything else.
int HexDigitValue(QChar c);
QString BytesToHexText(const uint8_t* bytes, int count, bool separator);
QString BytesToHexText(const QByteArray& bytes, bool separator);

// Removes every "0x" and space, then reads digit pairs from the left (a pair
// that is not hex gives 0, a single last digit is read alone). Writes at most
// `capacity` bytes into `buffer` and returns how many it wrote.
int HexTextToBytes(const QString& text, uint8_t* buffer, int capacity);
QByteArray HexTextToBytes(const QString& text);

// Reply lines: pairs of hex digits from the left; a non-hex pair fails with
// count 0; an odd last character is ignored. At most 256 bytes are written.
constexpr int kReplyBufferSize = 256;
bool DecodeReplyBytes(const QString& text, uint8_t* buffer /* kReplyBufferSize */, int& count);

// ---- CRC-16, polynomial 0x1021, MSB first, no reflection, no final XOR -------
constexpr uint16_t kCrcPolynomial = 0x1021;
constexpr uint16_t kCrcInitOsdp = 0x1D0F;   // sent low byte first
constexpr uint16_t kCrcInitFrame = 0xFFFF;  // long-range bootloader frames, high byte first
constexpr uint16_t kCrcInitXmodem = 0x0000; // tag data, monitor files

uint16_t Crc16(uint16_t initial, uint16_t polynomial, const uint8_t* bytes, int count);
// CRC over the first `length` bytes stored high byte first behind them; length += 2.
// The buffer must hold length + 2 bytes.
void AppendCrc16(uint16_t initial, uint16_t polynomial, uint8_t* buffer, uint8_t& length);
// False below 3 bytes; otherwise compares the CRC of the first length-2 bytes
// with the last two read high byte first.
bool CheckCrc16(uint16_t initial, uint16_t polynomial, const uint8_t* buffer, uint8_t length);

// ---- bits -------------------------------------------------------------------
void RotateLeft1(uint8_t* buffer, int count);
void RotateRight1(uint8_t* buffer, int count);
bool ByteParityOdd(uint8_t value);
bool BufferParityEven(const uint8_t* bytes, int count);
int BitLength(int64_t value);

// ---- texts ------------------------------------------------------------------
QString VersionText(int version);            // 0x123 -> "v1.23"
QString ReaderTypeName(uint8_t typeCode);    // "" for unknown types
int CustomerCodeCapacity(uint8_t typeCode);  // 10, 20 or 0

// ---- folders ----------------------------------------------------------------
// The user's roaming application-data folder + company + application name,
// ending with the platform's directory separator ("/" here). With `create`, the
// folder and its parents are made when missing.
QString AppDataFolder(const QString& company, bool create);
QString TempFolder(); // ends with a separator

// Index of the first string that contains `text` (ignoring case), or -1.
int FindInList(const QStringList& list, const QString& text);

// Codes 0-31 <-> "<NUL>" ... "<US>".
QString EscapeControlChars(const QString& text);
QString UnescapeControlChars(const QString& text);
