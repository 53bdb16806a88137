#pragma once
// Frames of the long-range model's bootloader, both directions: 0xA0 + command
// (the top bits 101 mark a frame's start), status (bits 7-5) and length code
// (bits 4-0), the data, and a CRC-16 (initial 0xFFFF) high byte first. The
// length code carries bits 0-2 and 4-5 of the length; bit 3 is lost, so only
// 0-7, 16-23, 32-39 and 48-55 bytes have a code.

#include <QByteArray>
#include <cstdint>
#include <optional>

constexpr int kBootFrameMaxData = 54; // what a sender writes (and 0 for none)

std::optional<uint8_t> BootLengthCode(int length);
int BootLengthFromCode(uint8_t code);
// Data lengths a sent frame can hold: 0 and the representable lengths up to 54.
bool BootFrameCanCarry(int length);

// The frame with its CRC; empty for a command above 31 or data it cannot carry.
QByteArray BuildBootFrame(int command, const QByteArray& data);

// A reply is good when its CRC is right and its status is 010 or 011.
bool BootReplyGood(const QByteArray& frame);

// The receive side: bytes before a frame's start are dropped; a frame is
// complete once it holds its decoded length plus four bytes.
class BootFrameReceiver
{
public:
    // The complete frame when this byte ended one (the receiver starts over).
    std::optional<QByteArray> feed(uint8_t byte);
    void reset() { m_count = 0; }
    int count() const { return m_count; }

private:
    uint8_t m_buffer[256] = {};
    int m_count = 0;
};
