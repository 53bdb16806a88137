#pragma once
// The machine's serial ports as the platform reports them: device, its
// description, maker and serial number, so that a technician finds the USB
// adapter among them. The port dialog and the command line list the same.

#include <QList>
#include <QString>
#include <QStringList>

struct SerialPortDetails
{
    QString name;         // device as it is opened ("/dev/ttyUSB0")
    QString description;  // product text, may be empty
    QString manufacturer; // maker, may be empty
    QString serialNumber; // may be empty
    int vendorId = -1;    // USB ids; -1 when the port is not a USB device
    int productId = -1;
    bool operator==(const SerialPortDetails&) const = default;
};

// Order of port names: by family, then by the trailing number (ttyS9 before
// ttyS10); a name without a number comes first in its family.
bool SerialPortNameLess(const QString& a, const QString& b);

// The ports there are right now, in that order.
QList<SerialPortDetails> ListSerialPorts();

// A plain table for a terminal: a header and one row per port; for no ports
// one line that says so.
QStringList SerialPortTable(const QList<SerialPortDetails>& ports);
