#include "PortName.h"

#include <QRegularExpression>

namespace {

// The dialog appends " (friendly name)"; only what stands before it names the port.
QString withoutFriendlyName(const QString& name)
{
    const int cut = name.indexOf(QLatin1String(" ("));
    return (cut >= 0 ? name.left(cut) : name).trimmed();
}

bool isPlatformSerialName(const QString& name)
{
#ifdef Q_OS_WIN
    return name.startsWith(QLatin1String("\\\\.\\"));
#else
    if (name.startsWith(QLatin1Char('/')))
        return true;
    static const QRegularExpression bare(QStringLiteral("^(tty|cu\\.)[A-Za-z0-9_.-]+$"));
    return bare.match(name).hasMatch() && !name.contains(QLatin1Char(':'));
#endif
}

} // namespace

QString SerialDeviceForCom(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    // COM1 is the first serial port, as on the PC.
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

PortAddress ParsePortName(const QString& name)
{
    PortAddress a;
    const QString bare = withoutFriendlyName(name);

    if (bare.size() >= 4 && bare.left(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int n = bare.mid(3).toInt(&ok);
        if (ok && n >= 1 && n <= 255 && bare.mid(3).at(0).isDigit()) {
            a.kind = PortKind::Serial;
            a.comNumber = n;
            a.device = SerialDeviceForCom(n);
            return a;
        }
    }
    if (isPlatformSerialName(bare)) {
        a.kind = PortKind::Serial;
        a.comNumber = 0;
#ifdef Q_OS_WIN
        a.device = bare;
#else
        a.device = bare.startsWith(QLatin1Char('/')) ? bare : QStringLiteral("/dev/") + bare;
#endif
        return a;
    }

    // Everything else is a TCP endpoint; the whole text (not the trimmed one)
    // is the host when it has no ":".
    const int colon = name.indexOf(QLatin1Char(':'));
    QString host = colon >= 0 ? name.left(colon) : name;
    QString service = colon >= 0 ? name.mid(colon + 1) : QStringLiteral("telnet");
    host = host.trimmed();
    service = service.trimmed();
    if (service.isEmpty())
        service = QStringLiteral("telnet");
    a.comNumber = 0;
    a.service = service;
    if (host.compare(QLatin1String("server"), Qt::CaseInsensitive) == 0) {
        a.kind = PortKind::TcpServer;
    } else {
        a.kind = PortKind::TcpClient;
        a.host = host;
    }
    return a;
}

QString PortNameText(const PortAddress& a)
{
    switch (a.kind) {
    case PortKind::Serial:
        return a.comNumber > 0 || a.device.isEmpty() ? QStringLiteral("COM%1").arg(a.comNumber) : a.device;
    case PortKind::TcpClient:
    case PortKind::TcpServer: {
        const QString host = a.kind == PortKind::TcpServer ? QStringLiteral("server") : a.host;
        if (a.service.isEmpty() || a.service == QLatin1String("telnet")) {
            // A host named like a serial port ("COM3:") keeps its service, or
            // the stored text would read back as that serial port.
            const PortAddress alone = ParsePortName(host);
            if (alone.kind == a.kind && alone.host == a.host)
                return host;
            return host + QStringLiteral(":telnet");
        }
        return host + QLatin1Char(':') + a.service;
    }
    }
    return {};
}

int ServicePortNumber(const QString& service)
{
    if (service.compare(QLatin1String("telnet"), Qt::CaseInsensitive) == 0)
        return 23;
    bool ok = false;
    const int n = service.toInt(&ok);
    return ok && n >= 0 && n <= 65535 ? n : -1;
}
