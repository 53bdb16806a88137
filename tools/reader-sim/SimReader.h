#pragma once
// The reader's side of the text protocol: what a reader answers to a command
// text, plus the faults it can be told to play. Independent of the transport
// and of the framing (STANDARD lines or OSDP packets).

#include "SimConfig.h"

#include "SimPanels.h"
#include "SimSweep.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct SimIdentity
{
    int type = 1;              // reader type code
    int firmware = 0x254;      // hex digits are the version digits
    uint32_t r2000 = 0x02070000;
    int temperatureRaw = 0x0B40;
};

// One fault to play. `code` -1 matches every command; `count` -1 never runs out.
struct SimFault
{
    enum class Kind {
        Silent,     // no answer at all (with `lines`: stops after that many lines)
        Late,       // answer after `ms`
        Fail,       // reply code carries status `status` (5 or 6)
        Fragment,   // the reply line without CR, nothing after it
        LongLine,   // a 300-character line before the answer
        Garbage,    // control and 8-bit bytes (never 0x53) before the answer
        Disconnect, // drop the connection instead of answering (with `lines`: after
                    // that many lines of the answer, or of the stream it starts)
        Nak,        // OSDP: osdp_NAK with error `status`
        ShortMfg,   // OSDP: an osdp_MFGREP of 10 bytes
        Oversize,   // OSDP: a packet head with length 512 before the answer
        // OSDP, on the reply packet to the packet of `code` (0060 a poll,
        // 006E COMSET, else the MFG's command code):
        BadCrc,     // the CRC spoilt
        BadAddress, // another device's reply address
        BadSeq,     // a sequence number that is not the packet's
        Busy,       // osdp_BUSY instead of taking the packet
    };
    Kind kind = Kind::Silent;
    int code = -1;
    int count = -1;
    int ms = 700;
    int status = 6;
    int lines = 0; // silent, disconnect: lines that still go out first
    int after = 0; // matching commands answered normally before the fault
};

// Parses "kind[,code=HHHH][,count=N][,ms=N][,status=N][,lines=N][,after=N]".
std::optional<SimFault> ParseSimFault(const QString& faultText, QString* error = nullptr);

class SimReader
{
public:
    SimIdentity identity;
    QList<SimFault> faults;
    int region = 0x00; // register 0x89
    SimPanels panels;  // antennas, DIP switches, indicator, code words
    SimConfig config;  // reading, decoding, customer codes, relay, LEDs, output
    SimSweep sweep;    // spectrum sweep and RF debug stream

    SimReader();

    // The reply lines (in order, "DONE" included) for one command text.
    QStringList handle(const QString& commandText);
    // The fault that applies to a command code (consumes one of its count).
    // The faults on the reply packet itself are taken by takeWireFault.
    std::optional<SimFault> takeFault(int code);
    std::optional<SimFault> takeWireFault(int code);

    // A tag event line in the default output-message format ("4001", five
    // status bytes, length, PC, EPC, no custom data).
    QString tagEventLine(int serial) const;

    static int commandCode(const QString& text);
    static int registerWidth(int address); // bytes: 1, 2 or 3

    // Register 0x8C as an index of the baud-rate table (1200 ... 115200);
    // -1 for a rate outside it.
    static int baudIndex(int baud);
    static int baudForIndex(int index); // -1 outside the table
    // The line's rate at start: sets register 0x8C without a switch.
    void setLineRate(int baud);
    // A write of register 0x8C asked for a new rate: the host switches the
    // line after sending the reply. Returns 0 when no switch is pending.
    int takeBaudSwitch();

    // Channel plans (0.1 MHz) of the regions this reader knows; the list
    // command reports the plan of the current region.
    QMap<int, QList<int>> channelPlans;
    int registerValue(int address) const;
    // Every setting a configuration can carry, as "name=HEX" words in a
    // fixed order: registers, stored Set payloads, antennas and switches.
    // Passwords and the key are left out: a reader never tells them.
    QString settingsText() const;

    // The R2000 module of the long-range model: what its update mode holds.
    struct R2000Module
    {
        bool updating = false;   // between 037F00 and 037F01
        QByteArray received;     // chunks in address order
        QString dumpPath;        // the received image, written at each end command
    };
    R2000Module r2000;

private:
    std::optional<SimFault> takeFaultOf(int code, bool wire);
    QStringList r2000Command(int code, const QString& payload);
    QStringList registerReply(int replyCode, int address) const;
    QMap<int, QByteArray> m_registers; // address -> value bytes as sent
    QMap<int, QString> m_settings;     // command code -> last payload text
    int m_baudSwitch = 0;
};
