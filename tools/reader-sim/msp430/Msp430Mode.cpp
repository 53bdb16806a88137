#include "Msp430Mode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
    connect(&m_device, &Msp430Device::dropRequested, this, [this] {
        // A serial line cannot be dropped from this end: the device falls
        // silent and says so, and the test takes the device away.
        m_port.waitForBytesWritten(100);
        m_device.setDeaf(true);
        std::printf("msp430: drop\n");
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
    return m_device.writeDump(m_dumpPath, error);
}

void addMsp430ModelOptions(QCommandLineParser& p)
{
    const QList<QCommandLineOption> options{
        {"image", "The firmware in the reader's flash at start. A version word at 0xFFDC (little-endian, not "
                  "erased) is the version its application reports, also after a new image is loaded.", "file.hex"},
        {"dump", "Write the 64 KiB memory image here after every load PC (--msp430: also on SIGUSR1 and on exit; "
                 "otherwise on the control line DUMP).", "file"},
        {"token", "The loader invocation token the application takes (default tRELX for reader type 2, else "
                  "tRELL).", "token"},
        {"bsl-no-sync", "Fault: the loader does not answer SYNC."},
        {"bsl-nak-password", "Fault: the loader refuses the password."},
        {"bsl-no-erase-ack", "Fault: the loader erases but does not acknowledge it."},
        {"bsl-refuse-baud", "Fault: the loader refuses the baud-rate change."},
        {"bsl-fail-block", "Fault: the loader refuses the block written at this address.", "hexaddr"},
        {"bsl-reset-after", "Fault: the chip restarts into a locked loader once, after <n> written blocks.", "n"},
        {"bsl-stuck-byte", "Fault: the flash cell at this address reads 00, acknowledged all the same.", "hexaddr"},
        {"bsl-drop-after", "Fault: the connection ends after <n> written blocks (TCP: the socket closes; serial: "
                           "\"msp430: drop\" on stdout and nothing more on the line, for the test to end the socat "
                           "pair).", "n"},
    };
    for (const QCommandLineOption& o : options)
        p.addOption(o);
}

bool readMsp430ModelOptions(const QCommandLineParser& p, Msp430Options& o, QString& image, QString& dump,
                            QString& error)
{
    image = p.value(QStringLiteral("image"));
    dump = p.value(QStringLiteral("dump"));
    if (p.isSet(QStringLiteral("token")))
        o.token = p.value(QStringLiteral("token"));
    o.noSync = p.isSet(QStringLiteral("bsl-no-sync"));
    o.nakPassword = p.isSet(QStringLiteral("bsl-nak-password"));
    o.noEraseAck = p.isSet(QStringLiteral("bsl-no-erase-ack"));
    o.refuseBaud = p.isSet(QStringLiteral("bsl-refuse-baud"));
    const auto number = [&](const char* name, int base, int& out) {
        if (!p.isSet(QLatin1String(name)))
            return true;
        bool ok = false;
        const QString value = p.value(QLatin1String(name));
        out = value.toInt(&ok, base);
        if (!ok || out < 0) {
            error = QStringLiteral("bad value for --%1: %2").arg(QLatin1String(name), value);
            return false;
        }
        return true;
    };
    return number("bsl-fail-block", 16, o.failBlockAddress) && number("bsl-reset-after", 10, o.resetAfterBlocks)
        && number("bsl-stuck-byte", 16, o.stuckAddress) && number("bsl-drop-after", 10, o.dropAfterBlocks);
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
        {"version", "Version digits while the flash holds no version word, decimal 0-9999 (default 213: \"0101\" "
                    "is answered 41010213, \"010101\" 0101021301).", "n"},
        {"type", "Reader type code of the version reply (default 1).", "n"},
        {"app-silent", "Fault: the application does not answer."},
    };
    for (const QCommandLineOption& o : options)
        p.addOption(o);
    addMsp430ModelOptions(p);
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
    if (!readMsp430ModelOptions(p, o, image, dump, error))
        return false;
    if (p.isSet(QStringLiteral("version"))) {
        bool ok = false;
        const QString value = p.value(QStringLiteral("version"));
        o.version = value.toInt(&ok);
        if (!ok || o.version < 0 || o.version > 9999) {
            error = QStringLiteral("bad version: %1").arg(value);
            return false;
        }
    }
    if (p.isSet(QStringLiteral("type"))) {
        bool ok = false;
        const QString value = p.value(QStringLiteral("type"));
        o.type = value.toInt(&ok);
        if (!ok || o.type < 0 || o.type > 255) {
            error = QStringLiteral("bad type: %1").arg(value);
            return false;
        }
    }
    o.appSilent = p.isSet(QStringLiteral("app-silent"));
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
