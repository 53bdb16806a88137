#pragma once
// Intel HEX firmware images held as their text lines. Validation, download,
// patching and saving all work on the lines, so a saved image differs from the
// loaded one only in the records that were patched.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

struct THexImage
{
    QStringList lines;        // the file's lines, line ends removed
    QString sourceName;       // resolved file path or resource name
    bool valid = false;
    bool hasCodeRecord = false; // a data record starts exactly at 0xFFA0
};

constexpr uint32_t kHexLowestDataAddress = 0x2100;
constexpr uint16_t kHexCodeBlockAddress = 0xFFA0;
constexpr qint64 kHexMaxFileSize = 64 * 1024 * 1024;

// `name` may hold wildcards in its file part (first match in name order wins).
// With `embedded`, `name` is a Qt resource (":/..." or a bare name looked up
// below ":/firmware/"). Never throws: every problem gives an invalid image.
bool LoadHexImage(THexImage& image, const QString& name, bool embedded = false);
// The lines and checks of a file's bytes, as LoadHexImage reads them.
bool ParseHexImage(THexImage& image, const QByteArray& data);

struct THexRecord
{
    int count = -1;
    int address = -1;
    int type = -1;
};
bool ParseHexRecord(const QString& line, THexRecord* record = nullptr);

QString FixHexChecksum(const QString& line);

// Absolute addresses: extended segment (02) and linear (04) records apply.
bool SetHexByte(QStringList& lines, uint32_t address, uint8_t value);
bool GetHexByte(const QStringList& lines, uint32_t address, uint8_t& value);

// Writes the lines (CR LF ends) to a temporary file and renames it over `path`.
bool SaveHexImage(const QStringList& lines, const QString& path, QString* error = nullptr);

// Hex field of `len` characters at 0-based `pos`; -1 when out of range or not hex.
int HexField(const QString& line, int pos, int len);
