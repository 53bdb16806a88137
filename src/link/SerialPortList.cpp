#include "SerialPortList.h"

#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>

namespace {
// "/dev/ttyUSB10" -> ("/dev/ttyUSB", 10)
std::pair<QString, long long> sortKey(const QString& name)
{
    static const QRegularExpression trailing(QStringLiteral("^(.*?)(\\d+)$"));
    const QRegularExpressionMatch m = trailing.match(name);
    if (!m.hasMatch())
        return {name, -1};
    return {m.captured(1), m.captured(2).left(18).toLongLong()};
}
} // namespace

bool SerialPortNameLess(const QString& a, const QString& b)
{
    const auto ka = sortKey(a), kb = sortKey(b);
    const int family = ka.first.compare(kb.first, Qt::CaseInsensitive);
    return family != 0 ? family < 0 : ka.second < kb.second;
}

QList<SerialPortDetails> ListSerialPorts()
{
    QList<SerialPortDetails> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortDetails p;
        p.name = info.systemLocation();
        p.description = info.description().trimmed();
        p.manufacturer = info.manufacturer().trimmed();
        p.serialNumber = info.serialNumber().trimmed();
        if (info.hasVendorIdentifier())
            p.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            p.productId = info.productIdentifier();
        ports.append(p);
    }
    std::stable_sort(ports.begin(), ports.end(),
                     [](const SerialPortDetails& a, const SerialPortDetails& b) { return SerialPortNameLess(a.name, b.name); });
    return ports;
}

QStringList SerialPortTable(const QList<SerialPortDetails>& ports)
{
    if (ports.isEmpty())
        return {QStringLiteral("No serial ports found.")};
    const QStringList header{QStringLiteral("PORT"), QStringLiteral("DESCRIPTION"), QStringLiteral("MAKER"),
                             QStringLiteral("SERIAL NUMBER"), QStringLiteral("USB ID")};
    QList<QStringList> rows{header};
    for (const SerialPortDetails& p : ports) {
        const QString usb = p.vendorId >= 0 && p.productId >= 0
            ? QStringLiteral("%1:%2").arg(p.vendorId, 4, 16, QLatin1Char('0')).arg(p.productId, 4, 16, QLatin1Char('0'))
            : QString();
        rows.append({p.name, p.description, p.manufacturer, p.serialNumber, usb});
    }
    // Columns as wide as their widest cell; an empty cell shows as "-".
    QList<int> widths(header.size(), 0);
    for (QStringList& row : rows)
        for (int c = 0; c < row.size(); ++c) {
            if (row[c].isEmpty())
                row[c] = QStringLiteral("-");
            widths[c] = std::max(widths[c], int(row[c].size()));
        }
    QStringList lines;
    for (const QStringList& row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        lines << line;
    }
    return lines;
}
