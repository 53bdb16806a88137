#pragma once
// The 12-byte customer-code block at 0xFFA0 of reader images: CF word, filler,
// DF word, filler, GF word, filler; words low byte first.

#include <QString>
#include <QStringList>
#include <optional>

struct TCustCodes
{
    int cf = 0; // 0-999, 0 = none
    int df = 0; // 0-9999
    int gf = 0; // 0-255
    bool operator==(const TCustCodes&) const = default;
};

// The six code bytes go in with SetHexByte; an image without a record over the
// block stays as it is.
void WriteCodesIntoImage(QStringList& lines, const TCustCodes& codes);
// False (codes untouched) when any of the six bytes is not in the image. No
// range checks: an erased block reads as CF 0, DF 15, GF 65535.
bool ReadCodesFromImage(const QStringList& lines, TCustCodes& codes);
// A reader's 24 hex characters; values out of range become 0, an empty or
// malformed text gives all zeros.
TCustCodes DecodeReaderCodes(const QString& text);

// Range check of the three edit texts (an empty text means no code). On a bad
// field returns its message and index (0 CF, 1 DF, 2 GF); fields before it
// are taken into `codes`.
struct TCodeEditError
{
    QString message;
    int field = 0;
};
std::optional<TCodeEditError> CheckCodeEdits(const QString& cf, const QString& df, const QString& gf,
                                             TCustCodes& codes);
