#include "SerialBytePort.h"

#include "SerialAccess.h"

SerialBytePort::SerialBytePort(QObject* parent)
    : BytePort(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port.readAll();
        if (!bytes.isEmpty())
            emit bytesReceived(bytes);
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // An unplugged adapter reports a resource error; a line whose far end
        // hung up (a pty whose master is gone) a read error, again on every
        // wake-up. Either way the device is closed once and the session hears
        // of it once.
        const bool lost = e == QSerialPort::ResourceError || e == QSerialPort::ReadError;
        if (lost && m_port.isOpen()) {
            m_error = m_port.errorString();
            m_port.close();
            emit failed(m_error);
        }
    });
}

SerialBytePort::~SerialBytePort()
{
    m_port.close();
}

void SerialBytePort::setPortName(const QString& name)
{
    if (name == m_name)
        return;
    m_port.close();
    m_name = name;
}

bool SerialBytePort::open()
{
    if (m_port.isOpen())
        return true;
    m_port.setPortName(m_name);
    m_hint.clear();
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        if (m_port.error() == QSerialPort::PermissionError)
            m_hint = SerialPermissionHint(m_name.startsWith(QLatin1Char('/')) ? m_name : QStringLiteral("/dev/") + m_name);
        return false;
    }
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setBaudRate(m_baud);
    setParity(m_parity);
    m_port.clearError();
    return true;
}

void SerialBytePort::close()
{
    m_port.close();
}

bool SerialBytePort::write(const QByteArray& bytes)
{
    if (!m_port.isOpen())
        return false;
    if (m_port.write(bytes) != bytes.size()) {
        m_error = m_port.errorString();
        return false;
    }
    return true;
}

bool SerialBytePort::setBaudRate(int baud)
{
    if (!m_port.isOpen()) {
        m_baud = baud;
        return true;
    }
    // Let queued bytes leave at the old rate first.
    m_port.waitForBytesWritten(200);
    if (!m_port.setBaudRate(baud)) {
        m_error = m_port.errorString();
        m_port.clearError();
        return false;
    }
    m_baud = baud;
    return true;
}

bool SerialBytePort::setParity(Parity parity)
{
    if (!m_port.isOpen()) {
        m_parity = parity;
        return true;
    }
    m_port.waitForBytesWritten(200);
    const auto p = parity == Parity::Even ? QSerialPort::EvenParity : QSerialPort::NoParity;
    if (!m_port.setParity(p)) {
        m_error = m_port.errorString();
        m_port.clearError();
        m_port.setParity(QSerialPort::NoParity);
        m_port.clearError();
        m_parity = Parity::None;
        return parity == Parity::None;
    }
    m_parity = parity;
    return true;
}
