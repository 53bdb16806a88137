#pragma once
// The port dialog shown before each connection: serial port (or a typed TCP
// endpoint), baud rate, link protocol and OSDP device address.

#include "PortSelector.h"

#include <QDialog>
#include <QList>
#include <utility>

class QComboBox;
class QLabel;
class QPushButton;

// A serial port of the platform: device name and its description (may be empty).
using SerialPortEntry = std::pair<QString, QString>;

// The port list's serial items: "name (description)" or the bare name, sorted
// by the port's number within each device family (ttyS9 before ttyS10).
QStringList SerialPortItems(QList<SerialPortEntry> ports);
// The serial ports the platform knows right now.
QList<SerialPortEntry> SystemSerialPorts();

class TFormSelCom : public QDialog, public PortSelector
{
    Q_OBJECT
public:
    static inline const QString kTcpItem = QStringLiteral("hostname:portnumber");

    // The serial ports are listed once, when the dialog is made (on every Connect).
    explicit TFormSelCom(QWidget* parent = nullptr);
    TFormSelCom(const QList<SerialPortEntry>& ports, QWidget* parent = nullptr);

    void ShowBaudrates(bool shown, const QStringList& rates) override;
    void ShowProtocols(bool shown, const QStringList& names) override;
    void ShowAddresses(bool shown, const QStringList& addresses) override;
    void AllowTcp(bool allow) override;
    void SetPort(const QString& portName) override;
    void SetBaudrate(int baud) override;
    void SetProtocol(int index) override;
    void SetAddress(int address) override;
    bool Execute() override;
    QString GetPort() const override;
    int GetBaudrate() const override;
    int GetProtocol() const override;
    int GetAddress() const override;

    // The enabling rules; run on show and whenever the port text or the
    // protocol changes.
    void UpdateEnabling();

    QLabel* lblPort;
    QComboBox* PortsComboBox;
    QLabel* lblBaudrate;
    QComboBox* BaudrateComboBox;
    QLabel* lblProtocol;
    QComboBox* ProtocolCombobox;
    QLabel* lblAddress;
    QComboBox* AddressCombobox;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setPortText(const QString& text);
    bool m_tcpAllowed = false;
};
