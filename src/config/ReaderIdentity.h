#pragma once
// The identity of the connected reader: which model, which firmware, and for
// the long-range model which R2000 radio firmware. Nearly every part of the
// program branches on these three values.

#include "ReaderModel.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

constexpr int kFirmwareUnknown = 0x999;       // newer than every real version
constexpr int kFirmwareNotSupported = 0x9999; // above every reported version
constexpr int kR2000Default = 0x02060000;     // assumed when the reader does not tell
constexpr uint8_t kReaderTypeDefault = 1;

struct ReaderIdentity
{
    uint8_t ReaderType = kReaderTypeDefault;
    int FirmwareVersion = kFirmwareUnknown;
    int R2000Version = kR2000Default;

    // The model questions of ReaderModel.h for the connected reader.
    bool isVexa() const { return IsVexa(ReaderType); }
    bool isLongRange() const { return IsLongRangeFamily(ReaderType); }
    bool isFirstModel() const { return IsFirstModel(ReaderType); }
    bool isDuna() const { return IsDuna(ReaderType); }
    bool firmwareKnown() const { return FirmwareVersion > 0 && FirmwareVersion < kFirmwareUnknown; }

    // The version reply (payload after the reply code). Always overwrites all
    // three fields: a reply without a type byte means type 1.
    void applyVersionReply(const QByteArray& payload);

    // Reader-model menu and stored settings: only known type codes are taken.
    bool setReaderTypeIfKnown(int type);

    bool operator==(const ReaderIdentity&) const = default;
};

// Degrees Celsius from the reader's 12-bit temperature converter reading.
double TemperatureFromRaw(int raw);

// Status bar panels 1-3 of the main window.
QString StatusReaderTypeText(const ReaderIdentity& id);
QString StatusFirmwareText(const ReaderIdentity& id); // empty while the version is unknown
QString StatusProtocolText(int protocolIndex);        // 0 STANDARD, 1 OSDP

// The warning page is shown only while connected and one of its panels is up.
inline bool WarningPageShown(bool linkOpen, bool testModeWarning, bool regionWarning)
{
    return linkOpen && (testModeWarning || regionWarning);
}
