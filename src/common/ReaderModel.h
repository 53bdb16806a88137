#pragma once
// The reader models by the type code of the version reply, and the questions
// the program asks of a type code. Rules go by one of these questions, never
// by a literal code.

#include <cstdint>

enum ReaderTypeCode : uint8_t {
    kReaderSolaOld = 0, // first model, early hardware
    kReaderSola = 1,    // first model
    kReaderDuna = 2,    // second model (lower maximum output power)
    kReaderVexa = 3,    // long-range model with the R2000 module
    kReaderZmv7731 = 4, // fifth type, counted with the long-range model
};
constexpr int kReaderTypeCount = 5; // codes 0-4 are known types

// The long-range model alone: its own command set for antennas, flags, DIP
// switches and the module update.
constexpr bool IsVexa(int type) { return type == kReaderVexa; }
// The long-range family (Vexa and ZMV7731): RSSI scale, LED brightness, their
// firmware images.
constexpr bool IsLongRangeFamily(int type) { return type > kReaderDuna; }
// The first model in either hardware (codes 0 and 1).
constexpr bool IsFirstModel(int type) { return type < kReaderDuna; }
constexpr bool IsDuna(int type) { return type == kReaderDuna; }
// The two models of the first generation that are still sold (Sola, Duna).
constexpr bool IsSolaOrDuna(int type) { return type == kReaderSola || type == kReaderDuna; }
constexpr bool IsKnownReaderType(int type) { return type >= 0 && type < kReaderTypeCount; }
// The long-range model's application passes R2000 module images on from this
// firmware on, over the plain-text link only (an unknown version passes).
constexpr int kR2000UpdateFirmware = 0x319;
constexpr bool R2000UpdatePossible(int type, int firmware, bool osdp)
{
    return IsVexa(type) && firmware >= kR2000UpdateFirmware && !osdp;
}
