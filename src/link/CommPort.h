#pragma once
// The link's one port (a serial line, a TCP client or a TCP server that accepts
// one reader). The object stays the same for the life of the link; changing
// the port name swaps the transport behind it, so the firmware update dialogs
// can hold a pointer to it while they borrow it.
//
// All events arrive on the thread that owns the object (the GUI thread).

#include "PortName.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <functional>
#include <memory>

class PortTransport;

class CommPort : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultBaudRate = 9600;

    explicit CommPort(QObject* parent = nullptr);
    ~CommPort() override;

    // Takes effect at the next Open (closes nothing itself).
    void SetAddress(const PortAddress& address);
    // A transport of the caller's own (an in-memory reader of the tests),
    // used by every Open from now on instead of the one the address selects;
    // an empty factory goes back to those. Closes the port.
    using TransportFactory = std::function<std::unique_ptr<PortTransport>(CommPort&)>;
    void SetTransportFactory(TransportFactory factory);
    const PortAddress& Address() const { return m_address; }
    bool IsTcp() const { return m_address.isTcp(); }
    bool IsServer() const { return m_address.kind == PortKind::TcpServer; }

    // Serial: opens the device. TCP client: starts connecting (WsConnected
    // follows). TCP server: starts listening (WsAccepted follows). False with
    // a reason when that cannot even start.
    bool Open(QString* error = nullptr);
    // After a failed Open: what the user can do about it (a serial device the
    // user may not open, or one that another program holds); else empty.
    QString OpenFailureHint() const { return m_openHint; }
    void Close();
    // Open in the sense of the state machine: serial open, client connecting or
    // connected, server listening or connected.
    bool IsOpen() const;
    // Bytes can be written: serial open, client connected, server has a reader.
    bool IsConnected() const;
    // Writes all bytes; false when nothing could be written or the write failed.
    bool Write(const QByteArray& bytes);

    // Serial format. Kept for TCP as well (a serial device server on the far
    // side needs it changed by hand, the firmware dialogs report it).
    int BaudRate() const { return m_baud; }
    QSerialPort::DataBits DataBits() const { return m_dataBits; }
    QSerialPort::Parity Parity() const { return m_parity; }
    QSerialPort::StopBits StopBits() const { return m_stopBits; }
    // True when the open device took the setting (always true while closed or on TCP).
    bool SetBaudRate(int baud);
    bool SetDataBits(QSerialPort::DataBits bits);
    bool SetParity(QSerialPort::Parity parity);
    bool SetStopBits(QSerialPort::StopBits bits);
    // Modem lines of a serial port; false on TCP or when the device refuses.
    bool SetDtr(bool on);
    bool SetRts(bool on);

    // TCP server: the port actually listened on (useful with port 0), the
    // reader's IPv4 address once one is connected.
    quint16 ListeningPort() const;
    QString PeerAddress() const;

signals:
    void BytesReceived(const QByteArray& bytes);
    void WsConnected();                       // client connection made
    void WsAccepted(const QString& peerIPv4); // server accepted a reader
    void WsDisconnected();                    // peer went away (server keeps listening)
    void WsError(int code, const QString& text);
    // A serial device failed while open (unplugged, I/O error); the port is closed.
    void DeviceLost(const QString& text);

private:
    PortAddress m_address;
    int m_baud = kDefaultBaudRate;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
    std::unique_ptr<PortTransport> m_backend;
    TransportFactory m_transportFactory;
    QString m_openHint;
    friend class PortTransport;
};
