#include "Msp430Mode.h"

#include <QCommandLineParser>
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

namespace {

void addMsp430Options(QCommandLineParser& p)
{
    p.setApplicationDescription(QStringLiteral(
        "reader-sim --msp430: a reader whose MSP430 takes firmware through its bootstrap\n"
        "loader, on a serial device (a pty of a socat pair in tests). It prints\n"
        "\"msp430: ready\", \"msp430: loader\" and \"msp430: start 0xNNNN\" on stdout."));
    const QList<QCommandLineOption> options{
        {"msp430", "This mode."},
        {"serial", "Serial device (required).", "path"},
        {"image", "The firmware the simulated reader starts with.", "file.hex"},
        {"dump", "Write the 64 KiB memory image here after every load PC, on SIGUSR1 and on exit (SIGINT, SIGTERM).",
         "file"},
        {"version", "Application version, decimal 0-9999 (default 213).", "n"},
        {"token", "The invocation token the application takes (tRELL or tRELX).", "token"},
        {"app-silent", "Fault: the application does not answer."},
        {"bsl-no-sync", "Fault: the loader does not answer SYNC."},
        {"bsl-nak-password", "Fault: the loader refuses the password."},
        {"bsl-no-erase-ack", "Fault: the loader erases but does not acknowledge it."},
        {"bsl-refuse-baud", "Fault: the loader refuses the baud-rate change."},
        {"bsl-fail-block", "Fault: the loader refuses the block written at this address.", "hexaddr"},
    };
    for (const QCommandLineOption& o : options)
        p.addOption(o);
    p.addHelpOption();
}

} // namespace

QString msp430HelpText()
{
    QCommandLineParser p;
    addMsp430Options(p);
    return p.helpText();
}

bool parseMsp430Args(const QStringList& args, Msp430Options& o, QString& serial, QString& image, QString& dump,
                     QString& error)
{
    QCommandLineParser p;
    addMsp430Options(p);
    if (!p.parse(args)) {
        error = p.errorText();
        return false;
    }
    if (!p.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return false;
    }
    serial = p.value(QStringLiteral("serial"));
    image = p.value(QStringLiteral("image"));
    dump = p.value(QStringLiteral("dump"));
    if (p.isSet(QStringLiteral("version"))) {
        bool ok = false;
        const QString value = p.value(QStringLiteral("version"));
        o.version = value.toInt(&ok);
        if (!ok || o.version < 0 || o.version > 9999) {
            error = QStringLiteral("bad version: %1").arg(value);
            return false;
        }
    }
    if (p.isSet(QStringLiteral("token")))
        o.token = p.value(QStringLiteral("token"));
    o.appSilent = p.isSet(QStringLiteral("app-silent"));
    o.noSync = p.isSet(QStringLiteral("bsl-no-sync"));
    o.nakPassword = p.isSet(QStringLiteral("bsl-nak-password"));
    o.noEraseAck = p.isSet(QStringLiteral("bsl-no-erase-ack"));
    o.refuseBaud = p.isSet(QStringLiteral("bsl-refuse-baud"));
    if (p.isSet(QStringLiteral("bsl-fail-block"))) {
        bool ok = false;
        const QString value = p.value(QStringLiteral("bsl-fail-block"));
        o.failBlockAddress = value.toInt(&ok, 16);
        if (!ok) {
            error = QStringLiteral("bad address: %1").arg(value);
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
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(qPrintable(msp430HelpText()), stdout);
        return 0;
    }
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
