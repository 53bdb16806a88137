#pragma once
// The reader settings whose commands carry structure rather than one stored
// payload: the long-range model's antenna select, per-antenna configuration,
// DIP switches and CORVANE indicator, and the customer-code words the reader
// derives from its code list.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

struct SimAntenna
{
    int powerTenths = 280; // 0.1 dB
    int dwellMs = 200;
    int cycles = 1;
};

class SimPanels
{
public:
    int antennaSelect = 1;   // 0 internal + external, 1 internal only, 2 external only
    std::array<SimAntenna, 2> antennas{};
    int dipSwitches = 0x80;  // switch 8 is always on
    bool corvane = false;    // set with the switch next to the USB connector

    // The reply lines (without "DONE") for the commands this part owns;
    // nullopt for every other command. `codeList` is the stored payload of
    // the customer-code list (count, then kind and word per code).
    std::optional<QStringList> handle(int code, const QString& payload, const QString& codeList);
};
