#pragma once
// What the long-range model's firmware files and its R2000 module updates have
// in common between the program, the images it carries and reader-sim.

#include <array>
#include <cstdint>

// The first three bytes of a .tfw file's record line ("?..."): a file for this
// model starts its record with them, anything else is not one of its files.
constexpr std::array<uint8_t, 3> kTfwRecordPrefix{0x7A, 0x56, 0x31};

// The images we build carry a header as their first payload line: this magic,
// the number of payload lines (header included, high byte first) and the
// firmware version (high byte first). The bootloader starts the application
// once it has written that many lines.
constexpr std::array<uint8_t, 4> kTfwHeaderMagic{0x56, 0x58, 0x48, 0x44};

// R2000 module images: written to the module's flash from this address on, in
// chunks of ordinary reader commands; they end with the module's version
// (little-endian) and a check value (little-endian sum of every byte before it).
constexpr uint32_t kR2000ModuleBase = 0x104000;
constexpr int kR2000ChunkBytes = 44;
constexpr int kR2000TrailerBytes = 8;
