#pragma once
// The one-line text form of a port, as the settings file, the port dialog and
// the status bar use it:
//   COMn (1-255)              serial port n (on Linux: /dev/ttyS<n-1>)
//   /dev/ttyUSB0, ttyUSB0     serial device of the platform
//   host[:port]               TCP client ("telnet" = 23 without a port)
//   server[:port]             TCP server waiting for one reader
// A " (...)" friendly-name suffix as the port dialog appends it is ignored.

#include <QString>

enum class PortKind { Serial, TcpClient, TcpServer };

struct PortAddress
{
    PortKind kind = PortKind::Serial;
    int comNumber = 0;      // COM number; 0 for a device path (and at first start: "COM0")
    QString device;         // serial device as the platform names it
    QString host;           // TCP client: host name or address
    QString service = QStringLiteral("telnet"); // TCP: port number text or "telnet"

    bool isTcp() const { return kind != PortKind::Serial; }
    bool operator==(const PortAddress&) const = default;
};

// Reads a port name. Never fails: whatever is not a serial name is a TCP host.
PortAddress ParsePortName(const QString& name);
// The text form ("COM3", "host:10001", "server", "/dev/ttyUSB0").
QString PortNameText(const PortAddress& address);
// TCP port number of a service text: "telnet" -> 23, "0"-"65535" -> the number,
// anything else -> -1.
int ServicePortNumber(const QString& service);
// Serial device of COM number n on this platform.
QString SerialDeviceForCom(int comNumber);
