#pragma once
// OSDP as the control panel speaks it to one reader: command packets that carry
// the text commands in osdp_MFG, polls, the address change, the assembler of
// reply packets and their translation back into reply lines.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace osdp {

constexpr uint8_t kSom = 0x53;
constexpr uint8_t kControl = 0x05; // sequence 1, CRC-16, no security block
constexpr uint8_t kControlCrc = 0x04;
constexpr uint8_t kSequenceMask = 0x03;

constexpr uint8_t kPoll = 0x60;
constexpr uint8_t kId = 0x61;
constexpr uint8_t kCap = 0x62;
constexpr uint8_t kComSet = 0x6E;
constexpr uint8_t kMfg = 0x80;

constexpr uint8_t kAck = 0x40;
constexpr uint8_t kNak = 0x41;
constexpr uint8_t kPdId = 0x45;
constexpr uint8_t kPdCap = 0x46;
constexpr uint8_t kRaw = 0x50;
constexpr uint8_t kCom = 0x54;
constexpr uint8_t kBusy = 0x79;
constexpr uint8_t kMfgRep = 0x90;

constexpr uint8_t kNakSequence = 0x04; // unexpected sequence number

constexpr uint8_t kVendorCode[3] = {0x00, 0x0D, 0x0A};

constexpr int kReceiveCapacity = 256; // longest reply packet accepted
constexpr int kSendCapacity = 258;    // longest command packet sent

// Command code of a command text: its first four characters read as hex
// (fewer give the value of what is there; non-hex gives 0).
int CommandCode(const QString& text);

enum class BuildError { None, BadHex, TooLong };
// osdp_MFG packet for a command text. `code` is the command code to put into
// the packet (PendingCode). Empty result with `error` set when the payload is
// not hex or the packet would exceed kSendCapacity.
QByteArray BuildOsdpCommand(const QString& text, int code, int address, BuildError* error = nullptr);
// The data of that osdp_MFG packet (vendor code, command code, payload).
QByteArray MfgData(const QString& text, int code, BuildError* error = nullptr);
QByteArray BuildPoll(int address);
// The maker's readers take the new address alone.
QByteArray BuildComSet(int address, int newAddress);
// The standard's osdp_COMSET data: the new address, then the baud rate as
// four bytes, least significant first.
QByteArray ComSetData(int newAddress, int baud);
// Generic packet: SOM, address, length, control, command, data, CRC.
QByteArray BuildPacket(int address, uint8_t command, const QByteArray& data, uint8_t control = kControl);
// Control byte with a sequence number (0-3), CRC-16, no security block.
constexpr uint8_t ControlFor(int sequence) { return static_cast<uint8_t>(kControlCrc | (sequence & kSequenceMask)); }

// Checks a received packet: its CRC (or checksum, when the control byte says
// so) and the reply address 0x80 | address. Empty when it is sound, else why not.
QString CheckReply(const QByteArray& packet, int address);
// "unknown command code" and the like, for a NAK's error code.
QString NakReasonText(int code);

// A reply packet turned into a reply line.
struct Reply
{
    uint8_t kind = 0;         // byte at offset 5 (0 when the packet is shorter)
    QString line;             // the line delivered to the dispatcher
    int replyCode = -1;       // osdp_MFGREP: the reply code, else -1
    int rawReaderNumber = -1; // osdp_RAW: reader number, else -1
    int sequence = -1;        // from the control byte
    int nakCode = -1;         // osdp_NAK: the error code, else -1
    QByteArray data;          // the data field (offset 6 on), check bytes excluded
};
// `packet` is the received packet; its check bytes (CRC, or the checksum when
// the control byte says so) are not part of the reply.
Reply ParseOsdpReply(const QByteArray& packet);
// Whether a reply ends the pending command `pendingCode`.
bool ReplyCompletes(const Reply& reply, int pendingCode);

// Collects bytes into packets: waits for SOM, then for as many bytes as the
// length field says. A length field above kReceiveCapacity drops the packet
// and the search starts again after its SOM.
class PacketAssembler
{
public:
    // Feeds one byte; true when a packet is complete (read it with packet()).
    bool feed(uint8_t byte);
    QByteArray packet() const { return QByteArray(reinterpret_cast<const char*>(m_buffer), m_count); }
    int count() const { return m_count; }
    void clear();

private:
    uint8_t m_buffer[kReceiveCapacity] = {};
    int m_count = 0;
};

} // namespace osdp
