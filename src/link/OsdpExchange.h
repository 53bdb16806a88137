#pragma once
// One OSDP packet on the line at a time. A packet is outstanding from its
// write until a sound reply arrives or its reply time-out passes; RS-485 is
// half-duplex, so nothing else is written meanwhile (the link waits for
// busy() to clear).
//
// Every reply is checked (CRC or checksum, reply address 0x80 | address,
// sequence number of the outstanding packet); a bad one is dropped with a
// console line and never reaches the reply lines.
//
// Two dialects:
//  - Maker: the maker's readers take sequence number 1 on every packet
//    (control byte 0x05); no retries; a reply with nothing outstanding (a late
//    one) is still delivered, but the link lets it complete nothing.
//  - Standard: sequence 0 on the session's first packet, then 1, 2, 3, 1, ...
//    advanced only after a sound reply. No reply within the time-out, or a
//    corrupt one: the same bytes again (kRetries times), then once more with
//    sequence 0; NAK 04 (sequence error) also restarts at 0. osdp_BUSY: the
//    same bytes again after a moment. A reply with nothing outstanding or with
//    an earlier exchange's number is stale and dropped.

#include "OsdpFraming.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace osdp {

enum class Dialect { Maker, Standard };

class Exchange : public QObject
{
    Q_OBJECT
public:
    // What the outstanding packet is for; None: nothing outstanding.
    enum class Purpose { None, Poll, Command, Link };

    static constexpr int kReplyTimeoutMs = 200;
    static constexpr int kRetries = 3;
    static constexpr int kBusyDelayMs = 50;
    static constexpr int kMaxBusy = 100;

    explicit Exchange(QObject* parent = nullptr);

    // Writes bytes to the line; false when the write failed.
    using Writer = std::function<bool(const QByteArray&)>;
    void setWriter(Writer writer) { m_writer = std::move(writer); }

    // A new session with the device: nothing outstanding, the standard
    // dialect starts again at sequence 0.
    void reset(Dialect dialect, int address);
    Dialect dialect() const { return m_dialect; }
    int address() const { return m_address; }

    bool busy() const { return m_purpose != Purpose::None; }
    Purpose outstanding() const { return m_purpose; }
    // Sequence number of the next (or outstanding) packet.
    int sequence() const { return m_seq; }

    // Writes a packet; only while not busy. replyTimeoutMs is the wait for
    // its reply (for each try in the standard dialect). False when the write
    // failed.
    bool send(uint8_t command, const QByteArray& data, Purpose purpose, int replyTimeoutMs = kReplyTimeoutMs);
    // The outstanding packet is no longer wanted (its command ended). The
    // device may or may not have taken it, so the standard dialect starts the
    // next exchange at 0.
    void abandon();

    // A complete packet from the assembler.
    void onPacket(const QByteArray& packet);

signals:
    // A sound reply; purpose is what it answers (None: nothing was asked).
    void replied(const osdp::Reply& reply, osdp::Exchange::Purpose purpose);
    // No sound reply after the retries; the packet is no longer outstanding.
    void gaveUp(osdp::Exchange::Purpose purpose, uint8_t command);
    // A console line: a reply dropped, a retry, a restart of the sequence.
    void note(const QString& text);
    // A resend could not be written.
    void writeFailed();

private:
    bool writeCurrent();
    void rebuild();
    void retry(const QString& why);
    void onReplyTimeout();
    void finish();

    Writer m_writer;
    Dialect m_dialect = Dialect::Maker;
    int m_address = 0;
    int m_seq = 1;

    Purpose m_purpose = Purpose::None;
    uint8_t m_command = 0;
    QByteArray m_data;
    QByteArray m_sent;
    int m_timeoutMs = kReplyTimeoutMs;
    int m_tries = 0;
    bool m_restarted = false;
    int m_busyCount = 0;
    bool m_silenceNoted = false;
    QTimer m_replyTimer;
    QTimer m_busyTimer;
};

} // namespace osdp
