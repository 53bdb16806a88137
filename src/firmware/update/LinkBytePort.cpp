#include "LinkBytePort.h"

#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace {
QString parityWord(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::NoParity: return QStringLiteral("no");
    case QSerialPort::OddParity: return QStringLiteral("odd");
    case QSerialPort::EvenParity: return QStringLiteral("even");
    case QSerialPort::MarkParity: return QStringLiteral("mark");
    case QSerialPort::SpaceParity: return QStringLiteral("space");
    default: break;
    }
    return QStringLiteral("no");
}

int stopBitCount(QSerialPort::StopBits bits) { return bits == QSerialPort::TwoStop ? 2 : 1; }
} // namespace

LinkBytePort::LinkBytePort(TFormComm& comm, UserPrompts& prompts, QObject* parent)
    : BytePort(parent), m_comm(comm), m_prompts(prompts)
{
    connect(&m_comm, &TFormComm::PortLostWhileLent, this, [this](const QString& reason) {
        if (!m_borrowed)
            return;
        m_error = reason;
        emit failed(reason);
    });
}

LinkBytePort::~LinkBytePort()
{
    if (m_borrowed)
        giveBack();
}

QString LinkBytePort::FormatNoticeText(int baud, int dataBits, QSerialPort::Parity parity, int stopBits)
{
    return QStringLiteral("Change serial data format to:\n+ %1 baud\n+ %2 data bits\n+ %3 parity\n+ %4 stop bits")
        .arg(baud)
        .arg(dataBits)
        .arg(parityWord(parity))
        .arg(stopBits);
}

void LinkBytePort::borrow()
{
    if (m_borrowed)
        return;
    CommPort& port = m_comm.Port();
    m_savedBaud = port.BaudRate();
    m_savedParity = port.Parity();
    // The handler in place now (the link's own), put back when done.
    m_savedHandler = m_comm.SetReceiveHandler(m_comm.LinkReceiveHandler());
    m_comm.SetReceiveHandler(m_savedHandler);
    m_comm.StopPolling();
    m_comm.SetPortLent(true);
    m_borrowed = true;
    m_loader = false;
}

void LinkBytePort::giveBack()
{
    if (!m_borrowed)
        return;
    m_borrowed = false;
    if (m_loader)
        restoreLinkFormat();
    m_comm.SetReceiveHandler(m_savedHandler ? m_savedHandler : m_comm.LinkReceiveHandler());
    // A connection lost meanwhile closes now (status "No connection").
    m_comm.SetPortLent(false);
}

bool LinkBytePort::open()
{
    QString error;
    const bool ok = m_comm.Port().Open(&error);
    m_error = error;
    return ok && isOpen();
}

void LinkBytePort::close() { m_comm.Port().Close(); }

bool LinkBytePort::isOpen() const { return m_comm.Port().IsConnected(); }

bool LinkBytePort::isNetwork() const { return m_comm.Port().IsTcp(); }

bool LinkBytePort::write(const QByteArray& bytes)
{
    if (m_comm.Port().Write(bytes))
        return true;
    m_error = QStringLiteral("write failed");
    return false;
}

int LinkBytePort::baudRate() const { return m_comm.Port().BaudRate(); }

bool LinkBytePort::setBaudRate(int baud) { return m_comm.Port().SetBaudRate(baud); }

bool LinkBytePort::setParity(Parity parity)
{
    return m_comm.Port().SetParity(parity == Parity::Even ? QSerialPort::EvenParity : QSerialPort::NoParity);
}

BytePort::Parity LinkBytePort::parity() const
{
    return m_comm.Port().Parity() == QSerialPort::EvenParity ? Parity::Even : Parity::None;
}

QString LinkBytePort::portName() const
{
    const PortAddress& address = m_comm.Port().Address();
    return address.kind == PortKind::Serial ? address.device : m_comm.GetPortName();
}

bool LinkBytePort::applyFormat(int baud, QSerialPort::Parity parity)
{
    CommPort& port = m_comm.Port();
    bool ok = port.SetBaudRate(baud);
    ok = port.SetDataBits(QSerialPort::Data8) && ok;
    const bool parityOk = port.SetParity(parity);
    ok = port.SetStopBits(QSerialPort::OneStop) && ok;
    if (!parityOk)
        m_error = QStringLiteral("the device does not take the parity");
    return ok && parityOk;
}

bool LinkBytePort::enterLoaderFormat()
{
    if (!m_borrowed)
        borrow();
    // From here on the loader's bytes are the update's, not reply lines.
    m_comm.SetReceiveHandler([this](const QByteArray& bytes) { emit bytesReceived(bytes); });
    const bool changed = !m_loader;
    m_loader = true;
    const bool ok = applyFormat(9600, QSerialPort::EvenParity);
    if (changed && isNetwork())
        formatNotice();
    return ok;
}

void LinkBytePort::leaveLoaderFormat(int baud, Parity parity)
{
    // While borrowed the update gives the link back in one step, when it
    // chooses to (after a success only once the link is closed).
    if (m_borrowed)
        return;
    m_savedBaud = baud;
    m_savedParity = parity == Parity::Even ? QSerialPort::EvenParity : QSerialPort::NoParity;
    restoreLinkFormat();
}

void LinkBytePort::restoreLinkFormat()
{
    m_comm.SetReceiveHandler(m_savedHandler ? m_savedHandler : m_comm.LinkReceiveHandler());
    const bool changed = m_loader;
    m_loader = false;
    applyFormat(m_savedBaud, m_savedParity);
    if (changed && isNetwork())
        formatNotice();
}

void LinkBytePort::formatNotice()
{
    CommPort& port = m_comm.Port();
    const bool wasOpen = port.IsOpen();
    port.Close();
    m_prompts.information(FormatNoticeText(port.BaudRate(), int(port.DataBits()), port.Parity(),
                                           stopBitCount(port.StopBits())));
    // The reconnection must not run the start-up sequence into the loader.
    m_comm.SetStartupSuppressed(true);
    if (!wasOpen)
        return;
    port.Open();
    const QDeadlineTimer deadline(m_reconnectWaitMs);
    while (port.IsOpen() && !port.IsConnected() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}
