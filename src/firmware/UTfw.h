#pragma once
// Long-range model firmware files (.tfw): text lines, "?" and five bytes of hex
// for the image record (the record prefix, the bootloader's unlock data, the
// erase choice), "!" and the hex bytes of one payload line for each bootloader
// write, empty lines skipped. The embedded images use the same form.

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>

struct TTfwImage
{
    QString sourceName;           // the file or resource it came from
    QList<QByteArray> payloads;   // the payload lines' bytes, in order
    std::array<uint8_t, 4> unlock{}; // data of bootloader command 4
    uint8_t command6Value = 1;    // 1 when the record's last byte is 0 (or no record), else 0
    bool hasRecord = false;
    bool valid = false;
    QString error;                // why it is not valid ("line 3: ...")
};

// Longest payload line a bootloader frame carries.
constexpr int kTfwMaxPayloadBytes = 54;

// Checks every line; stops at the first failure with `error` set.
bool ParseTfwText(TTfwImage& image, const QByteArray& text);
// A file or a resource path (":/..."); a missing one is not valid.
bool LoadTfwImage(TTfwImage& image, const QString& path);
