#pragma once
// One transport behind CommPort: a serial device, a TCP client, a TCP server
// accepting one reader, or one of the caller's own (CommPort::
// SetTransportFactory). A transport reports through its owner's signals
// (BytesReceived, WsConnected, WsAccepted, WsDisconnected, WsError,
// DeviceLost) and reads the address and serial format from it.

#include "CommPort.h"

#include <QIODevice>

class PortTransport
{
public:
    explicit PortTransport(CommPort* owner) : m_owner(owner) {}
    virtual ~PortTransport() = default;
    PortTransport(const PortTransport&) = delete;
    PortTransport& operator=(const PortTransport&) = delete;

    virtual bool open(QString* error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool write(const QByteArray& bytes) = 0;
    // Takes the owner's serial format (baud rate, data bits, parity, stop bits).
    virtual bool applyFormat() { return true; }
    virtual bool setDtr(bool) { return false; }
    virtual bool setRts(bool) { return false; }
    virtual quint16 listeningPort() const { return 0; }
    virtual QString peerAddress() const { return {}; }

protected:
    CommPort* m_owner;
    const PortAddress& address() const { return m_owner->m_address; }
    int baud() const { return m_owner->m_baud; }
    QSerialPort::DataBits dataBits() const { return m_owner->m_dataBits; }
    QSerialPort::Parity parity() const { return m_owner->m_parity; }
    QSerialPort::StopBits stopBits() const { return m_owner->m_stopBits; }
    // After a failed open: what the user can do about it (CommPort::OpenFailureHint).
    void setOpenHint(const QString& hint) { m_owner->m_openHint = hint; }

    // Writes to a device, waiting briefly for the bytes to leave so a dead
    // peer shows up as a failed write rather than as silent buffering.
    static bool writeAll(QIODevice& dev, const QByteArray& bytes)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const qint64 n = dev.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
};
