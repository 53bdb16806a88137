#pragma once
// The link's port lent to a firmware update. The update borrows it (the link's
// receive handler, serial format and polling are remembered and polling
// stops), switches it to loader frames and back, and gives it back as it was.
// In loader mode the received bytes go to the update instead of the link's
// line assembler. On a TCP link (a serial device server in front of the
// reader) every change of the serial format is announced to the user, who
// changes the device server by hand while the connection is closed.

#include "BytePort.h"
#include "TFormComm.h"

#include <QSerialPort>

class UserPrompts;

class LinkBytePort : public BytePort
{
    Q_OBJECT
public:
    LinkBytePort(TFormComm& comm, UserPrompts& prompts, QObject* parent = nullptr);
    ~LinkBytePort() override; // gives the port back if still borrowed

    void borrow();
    // The link's receive handler and format again (the notice on a TCP link
    // when the format had changed). Also while the port is closed. Until
    // then the session's leaving of the loader format changes nothing.
    void giveBack();
    bool borrowed() const { return m_borrowed; }
    bool inLoaderFormat() const { return m_loader; }

    // How long a reopened TCP link may take to be connected again.
    void setReconnectWaitMs(int ms) { m_reconnectWaitMs = ms; }

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool isNetwork() const override;
    bool write(const QByteArray& bytes) override;
    int baudRate() const override;
    bool setBaudRate(int baud) override;
    bool setParity(Parity parity) override;
    Parity parity() const override;
    QString portName() const override;
    QString errorText() const override { return m_error; }

    bool enterLoaderFormat() override;
    void leaveLoaderFormat(int baud, Parity parity) override;

    // "Change serial data format to: ..." with the port's present format.
    static QString FormatNoticeText(int baud, int dataBits, QSerialPort::Parity parity, int stopBits);

private:
    bool applyFormat(int baud, QSerialPort::Parity parity);
    void restoreLinkFormat();
    void formatNotice();

    TFormComm& m_comm;
    UserPrompts& m_prompts;
    bool m_borrowed = false;
    bool m_loader = false;
    TFormComm::ReceiveHandler m_savedHandler;
    int m_savedBaud = 9600;
    QSerialPort::Parity m_savedParity = QSerialPort::NoParity;
    int m_reconnectWaitMs = 10000;
    QString m_error;
};
