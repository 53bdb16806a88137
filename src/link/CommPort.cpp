#include "CommPort.h"

#include "PortTransport.h"
#include "SerialAccess.h"

#include <QHostAddress>
#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QString ipv4Text(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (!ok)
        return address.toString();
    return QStringLiteral("%1.%2.%3.%4").arg(v4 >> 24).arg((v4 >> 16) & 0xFF).arg((v4 >> 8) & 0xFF).arg(v4 & 0xFF);
}

class SerialBackend : public PortTransport
{
public:
    explicit SerialBackend(CommPort* owner) : PortTransport(owner)
    {
        QObject::connect(&m_serial, &QSerialPort::readyRead, owner, [this] {
            const QByteArray bytes = m_serial.readAll();
            if (!bytes.isEmpty())
                emit m_owner->BytesReceived(bytes);
        });
        QObject::connect(&m_serial, &QSerialPort::errorOccurred, owner, [this](QSerialPort::SerialPortError e) {
            // An unplugged adapter reports a resource error; a line whose far
            // end hung up (a pty whose master is gone) reads nothing, as a read
            // error, again on every wake-up. Either way the device is closed
            // once, so the notifier stops and the link hears of it once.
            const bool failed = e == QSerialPort::ResourceError || e == QSerialPort::ReadError;
            if (failed && m_serial.isOpen()) {
                const QString text = m_serial.errorString();
                m_serial.close();
                emit m_owner->DeviceLost(text);
            }
        });
    }
    bool open(QString* error) override
    {
        m_serial.setPortName(address().device);
        if (!m_serial.open(QIODevice::ReadWrite)) {
            if (error)
                *error = m_serial.errorString();
            if (m_serial.error() == QSerialPort::PermissionError)
                setOpenHint(SerialPermissionHint(address().device));
            return false;
        }
        applyFormat();
        return true;
    }
    void close() override
    {
        if (m_serial.isOpen())
            m_serial.close();
    }
    bool isOpen() const override { return m_serial.isOpen(); }
    bool isConnected() const override { return m_serial.isOpen(); }
    bool write(const QByteArray& bytes) override
    {
        if (!m_serial.isOpen() || !writeAll(m_serial, bytes))
            return false;
        m_serial.flush();
        return m_serial.error() == QSerialPort::NoError || m_serial.error() == QSerialPort::TimeoutError;
    }
    bool applyFormat() override
    {
        if (!m_serial.isOpen())
            return true;
        bool ok = m_serial.setBaudRate(baud());
        ok = m_serial.setDataBits(dataBits()) && ok;
        ok = m_serial.setParity(parity()) && ok;
        ok = m_serial.setStopBits(stopBits()) && ok;
        m_serial.clearError();
        return ok;
    }
    bool setDtr(bool on) override { return m_serial.isOpen() && m_serial.setDataTerminalReady(on); }
    bool setRts(bool on) override { return m_serial.isOpen() && m_serial.setRequestToSend(on); }

private:
    QSerialPort m_serial;
};

class TcpClientBackend : public PortTransport
{
public:
    explicit TcpClientBackend(CommPort* owner) : PortTransport(owner)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, owner, [this] {
            const QByteArray bytes = m_socket.readAll();
            if (!bytes.isEmpty())
                emit m_owner->BytesReceived(bytes);
        });
        QObject::connect(&m_socket, &QTcpSocket::connected, owner, [this] { emit m_owner->WsConnected(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, owner, [this] {
            if (m_open) {
                m_open = false;
                emit m_owner->WsDisconnected();
            }
        });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, owner, [this](QAbstractSocket::SocketError e) {
            if (!m_open)
                return;
            const QString text = m_socket.errorString();
            // A refused or failed connection attempt leaves nothing open.
            if (m_socket.state() == QAbstractSocket::UnconnectedState && e != QAbstractSocket::RemoteHostClosedError)
                m_open = false;
            emit m_owner->WsError(static_cast<int>(e), text);
        });
    }
    bool open(QString* error) override
    {
        const int port = ServicePortNumber(address().service);
        if (port <= 0 || address().host.isEmpty()) {
            if (error)
                *error = QStringLiteral("invalid address");
            return false;
        }
        m_open = true;
        m_socket.connectToHost(address().host, static_cast<quint16>(port));
        return true;
    }
    void close() override
    {
        m_open = false;
        m_socket.abort();
    }
    bool isOpen() const override { return m_open; }
    bool isConnected() const override { return m_open && m_socket.state() == QAbstractSocket::ConnectedState; }
    bool write(const QByteArray& bytes) override
    {
        return isConnected() && writeAll(m_socket, bytes);
    }

private:
    QTcpSocket m_socket;
    bool m_open = false;
};

class TcpServerBackend : public PortTransport
{
public:
    explicit TcpServerBackend(CommPort* owner) : PortTransport(owner)
    {
        m_server.setMaxPendingConnections(1);
        QObject::connect(&m_server, &QTcpServer::newConnection, owner, [this] { takeConnection(); });
    }
    bool open(QString* error) override
    {
        const int port = ServicePortNumber(address().service);
        if (port < 0) {
            if (error)
                *error = QStringLiteral("invalid port");
            return false;
        }
        if (!m_server.listen(QHostAddress::Any, static_cast<quint16>(port))) {
            if (error)
                *error = m_server.errorString();
            return false;
        }
        return true;
    }
    void close() override
    {
        m_server.close();
        dropPeer();
    }
    bool isOpen() const override { return m_server.isListening(); }
    bool isConnected() const override
    {
        return m_peer && m_peer->state() == QAbstractSocket::ConnectedState;
    }
    bool write(const QByteArray& bytes) override { return isConnected() && writeAll(*m_peer, bytes); }
    quint16 listeningPort() const override { return m_server.serverPort(); }
    QString peerAddress() const override { return m_peer ? ipv4Text(m_peer->peerAddress()) : QString(); }

private:
    void takeConnection()
    {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            if (m_peer) {
                // One reader at a time: later callers are turned away.
                s->abort();
                s->deleteLater();
                continue;
            }
            m_peer = s;
            QObject::connect(s, &QTcpSocket::readyRead, m_owner, [this, s] {
                const QByteArray bytes = s->readAll();
                if (!bytes.isEmpty() && s == m_peer)
                    emit m_owner->BytesReceived(bytes);
            });
            QObject::connect(s, &QTcpSocket::disconnected, m_owner, [this, s] {
                if (s != m_peer)
                    return;
                dropPeer();
                emit m_owner->WsDisconnected();
            });
            emit m_owner->WsAccepted(ipv4Text(s->peerAddress()));
        }
    }
    void dropPeer()
    {
        if (!m_peer)
            return;
        QTcpSocket* s = m_peer;
        m_peer = nullptr;
        s->disconnect(m_owner);
        s->abort();
        s->deleteLater();
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
};

} // namespace

CommPort::CommPort(QObject* parent) : QObject(parent) {}

CommPort::~CommPort()
{
    if (m_backend)
        m_backend->close();
}

void CommPort::SetAddress(const PortAddress& address)
{
    if (m_backend)
        m_backend->close();
    m_backend.reset();
    m_address = address;
}

void CommPort::SetTransportFactory(TransportFactory factory)
{
    if (m_backend)
        m_backend->close();
    m_backend.reset();
    m_transportFactory = std::move(factory);
}

bool CommPort::Open(QString* error)
{
    if (m_backend && m_backend->isOpen())
        return true;
    m_openHint.clear();
    m_backend.reset();
    if (m_transportFactory) {
        m_backend = m_transportFactory(*this);
        return m_backend && m_backend->open(error);
    }
    switch (m_address.kind) {
    case PortKind::Serial: m_backend = std::make_unique<SerialBackend>(this); break;
    case PortKind::TcpClient: m_backend = std::make_unique<TcpClientBackend>(this); break;
    case PortKind::TcpServer: m_backend = std::make_unique<TcpServerBackend>(this); break;
    }
    if (m_address.kind == PortKind::Serial && m_address.device.isEmpty()) {
        if (error)
            *error = QStringLiteral("no such serial port");
        return false;
    }
    return m_backend->open(error);
}

void CommPort::Close()
{
    if (m_backend)
        m_backend->close();
}

bool CommPort::IsOpen() const { return m_backend && m_backend->isOpen(); }
bool CommPort::IsConnected() const { return m_backend && m_backend->isConnected(); }

bool CommPort::Write(const QByteArray& bytes)
{
    return m_backend && m_backend->write(bytes);
}

bool CommPort::SetBaudRate(int baud)
{
    m_baud = baud;
    return !m_backend || m_backend->applyFormat();
}

bool CommPort::SetDataBits(QSerialPort::DataBits bits)
{
    m_dataBits = bits;
    return !m_backend || m_backend->applyFormat();
}

bool CommPort::SetParity(QSerialPort::Parity parity)
{
    m_parity = parity;
    return !m_backend || m_backend->applyFormat();
}

bool CommPort::SetStopBits(QSerialPort::StopBits bits)
{
    m_stopBits = bits;
    return !m_backend || m_backend->applyFormat();
}

bool CommPort::SetDtr(bool on) { return m_backend && m_backend->setDtr(on); }
bool CommPort::SetRts(bool on) { return m_backend && m_backend->setRts(on); }
quint16 CommPort::ListeningPort() const { return m_backend ? m_backend->listeningPort() : 0; }
QString CommPort::PeerAddress() const { return m_backend ? m_backend->peerAddress() : QString(); }
