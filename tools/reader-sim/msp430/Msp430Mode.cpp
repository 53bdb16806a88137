#include "Msp430Mode.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

Msp430SimHost::Msp430SimHost(const Msp430Options& options, QObject* parent)
    : QObject(parent)
    , m_device(options)
{
    connect(&m_port, &QSerialPort::readyRead, this, [this] { m_device.feed(m_port.readAll()); });
    connect(&m_device, &Msp430Device::output, this, [this](const QByteArray& b) {
        m_port.write(b);
        m_port.flush();
    });
    connect(&m_device, &Msp430Device::baudRateChanged, this, [this](int baud) {
        m_port.waitForBytesWritten(100);
        m_port.setBaudRate(baud);
        m_port.clearError();
    });
    connect(&m_device, &Msp430Device::loaderModeChanged, this, [this](bool loader) {
        // A pty cannot apply parity; the byte stream is the same either way.
        m_port.setParity(loader ? QSerialPort::EvenParity : QSerialPort::NoParity);
        m_port.clearError();
        std::printf("msp430: %s\n", loader ? "loader" : "application");
        std::fflush(stdout);
    });
    connect(&m_device, &Msp430Device::applicationStarted, this, [this](int pc) {
        if (!m_dumpPath.isEmpty())
            dump();
        std::printf("msp430: start 0x%04X\n", pc);
        std::fflush(stdout);
        emit started(pc);
    });
}

bool Msp430SimHost::open(const QString& serialPath, QString* error)
{
    m_port.setPortName(serialPath);
    if (!m_port.open(QIODevice::ReadWrite)) {
        if (error)
            *error = m_port.errorString();
        return false;
    }
    m_port.setBaudRate(9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.clearError();
    return true;
}

void Msp430SimHost::close()
{
    m_port.close();
}

bool Msp430SimHost::dump(QString* error) const
{
    QSaveFile f(m_dumpPath);
    const auto& mem = m_device.memory();
    if (!f.open(QIODevice::WriteOnly)
        || f.write(reinterpret_cast<const char*>(mem.data()), qint64(mem.size())) != qint64(mem.size())
        || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool parseMsp430Args(const QStringList& args, Msp430Options& o, QString& serial, QString& image, QString& dump,
                     QString& error)
{
    for (int i = 0; i < args.size(); ++i) {
        QString a = args.at(i);
        QString value;
        const int eq = a.indexOf(QLatin1Char('='));
        const bool takesValue = a == QLatin1String("--serial") || a == QLatin1String("--image")
                                || a == QLatin1String("--dump") || a == QLatin1String("--version")
                                || a == QLatin1String("--token");
        if (eq > 0) {
            value = a.mid(eq + 1);
            a = a.left(eq);
        } else if (takesValue) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            value = args.at(++i);
        }
        if (a == QLatin1String("--serial"))
            serial = value;
        else if (a == QLatin1String("--image"))
            image = value;
        else if (a == QLatin1String("--dump"))
            dump = value;
        else if (a == QLatin1String("--version")) {
            bool ok = false;
            o.version = value.toInt(&ok);
            if (!ok || o.version < 0 || o.version > 9999) {
                error = QStringLiteral("bad version: %1").arg(value);
                return false;
            }
        } else if (a == QLatin1String("--token"))
            o.token = value;
        else if (a == QLatin1String("--app-silent"))
            o.appSilent = true;
        else if (a == QLatin1String("--bsl-no-sync"))
            o.noSync = true;
        else if (a == QLatin1String("--bsl-nak-password"))
            o.nakPassword = true;
        else if (a == QLatin1String("--bsl-no-erase-ack"))
            o.noEraseAck = true;
        else if (a == QLatin1String("--bsl-refuse-baud"))
            o.refuseBaud = true;
        else if (a == QLatin1String("--bsl-fail-block")) {
            bool ok = false;
            o.failBlockAddress = value.toInt(&ok, 16);
            if (!ok) {
                error = QStringLiteral("bad address: %1").arg(value);
                return false;
            }
        } else if (a == QLatin1String("--msp430")) {
            // the mode switch itself
        } else {
            error = QStringLiteral("unknown option: %1").arg(args.at(i));
            return false;
        }
    }
    if (serial.isEmpty()) {
        error = QStringLiteral("--serial PATH is required");
        return false;
    }
    return true;
}

namespace {
int g_signalPipe[2] = {-1, -1};
void onSignal(int sig)
{
    const char c = char(sig);
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

int runMsp430Mode(const QStringList& args)
{
    Msp430Options options;
    QString serial, image, dumpPath, error;
    if (!parseMsp430Args(args, options, serial, image, dumpPath, error)) {
        std::fprintf(stderr, "reader-sim: %s\n", qPrintable(error));
        return 2;
    }
    Msp430SimHost host(options);
    host.setDumpPath(dumpPath);
    if (!image.isEmpty() && !host.device().loadHex(image, &error)) {
        std::fprintf(stderr, "reader-sim: cannot load %s: %s\n", qPrintable(image), qPrintable(error));
        return 2;
    }
    if (!host.open(serial, &error)) {
        std::fprintf(stderr, "reader-sim: cannot open %s: %s\n", qPrintable(serial), qPrintable(error));
        return 2;
    }

    // Signals arrive through a pipe so that the dump runs on the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 2;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char sig = 0;
        if (::read(g_signalPipe[0], &sig, 1) != 1)
            return;
        if (!dumpPath.isEmpty())
            host.dump();
        if (sig != SIGUSR1)
            QCoreApplication::quit();
    });
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    std::printf("msp430: ready\n");
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    host.close();
    return rc;
}
