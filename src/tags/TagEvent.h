#pragma once
// Tag-event lines: parsing them with the reader's output-message layout, and
// building them (the reader's side, for reader-sim and tests).

#include "TagRecord.h"

#include <QByteArray>
#include <QString>

// Parses one reply line (without line end) into `record` (reset first).
// Returns false when the line does not carry the configured prefix and suffix.
// A matched line whose record ends with DataLength 0 (no hex, too short, no
// data) adds nothing to the tag list.
bool ParseTagEvent(const QString& line, const OutputMessageFormat& format, const TagEventContext& context,
                   TagRecord& record);

// Status RSSI byte -> RSSI: raw for reader types 3 and above, otherwise the
// I/Q nibble estimate (0-30).
int32_t ConvertRssi(uint8_t status, uint8_t readerType);

// What a reader puts into one tag event.
struct TagEventFields
{
    uint8_t Antenna = 0;        // antenna-number byte, when the format asks for it
    uint8_t Status[5] = {};     // S0..S4, see the two builders below
    uint8_t Pc[2] = {0x30, 0x00};
    QByteArray Data;            // tag number, first byte = EPC header
    QByteArray Extra;           // custom read data
};

// Status bytes of the short layout (antenna 0-7 in S0, RSSI byte in S2) and of
// the long-range layout (S0 bit 7, antenna 0-3 in S1's top bits, 16-bit RSSI).
void SetShortStatus(TagEventFields& fields, uint8_t antenna, uint8_t rssiByte);
void SetLongRangeStatus(TagEventFields& fields, uint8_t antenna, uint16_t rssi);

// The line a reader sends for `fields` under `format`: prefix, optional antenna
// byte, status, length (counting the PC), PC, data, extra length and extra
// data as upper-case hex, suffix. Data and extra data are cut to 255 bytes.
// A format without the length byte carries no custom read data.
QString BuildTagEventLine(const OutputMessageFormat& format, const TagEventFields& fields);
