// reader-sim: the project's stand-in reader.
//
// Usage: reader-sim TRANSPORT [options]
// Transport (one):
//   --tcp-server PORT      wait for the program on 127.0.0.1:PORT; 0 picks a free
//                          port. The first line on stdout is "LISTENING <port>".
//   --bind ADDRESS         address to listen on (default 127.0.0.1)
//   --tcp-client HOST:PORT connect to a program that waits as TCP server;
//                          reconnects 300 ms after the connection ends
//   --once                 with --tcp-client: exit when the connection ends
//   --serial DEVICE        serial device (for example one end of a socat pty pair)
//   --baud N               serial baud rate (default 9600; also reported by COM)
// Protocol:
//   (default)              STANDARD: command texts ended by CR and/or LF, reply
//                          lines ended by CR LF, "DONE" after each answer
//   --osdp                 OSDP device: POLL -> ACK or RAW tag data, MFG -> MFGREP,
//                          COMSET -> COM
//   --address N            OSDP device address (default 0)
// Reader:
//   --type N               reader type code (default 1)
//   --firmware HEX         firmware version digits (default 254 = v2.54)
//   --r2000 HEX            R2000 module version, 8 digits (default 02070000)
//   --temperature HEX      raw temperature reading (default 0B40 = 20.6 C)
//   --region HEX           frequency region register 0x89 (default 00)
//   --tag-rate N           tag events per second (STANDARD: lines in the reader's
//                          output message format; OSDP: RAW replies to polls)
//   --tag-burst N          lines sent together at each tick (default 1)
//   --tags KIND,...        tag kinds, one per event in turn (default epc): epc,
//                          gdti, gsrn, dod, sgtin, sscc, sgln, grai, giai, gid,
//                          std, vehicle, qzclear, qz, qzlong, qzbad1 (one bit
//                          flipped), qzbad2 (two bits), wiegand26, wiegand37,
//                          wiegandx (in the custom read data), magstripe, custom
//   --tag-distinct N       serial numbers repeat after N events (default: never)
//   --tag-status long      status bytes of the long-range layout
//   --output-format HEX    the 13-byte output message block at start (default
//                          prefix "4001", everything else 0); a "0203" Set
//                          changes it
//   --test-interval MS     send a "TEST" line every MS ms
//   --start                send "START" when a connection is made
//   --corvane              the long-range model's CORVANE compatible mode is on
// Faults (repeatable): --fault KIND[,code=HHHH][,count=N][,ms=N][,status=N]
//   KIND: silent, late (ms), fail (status 5/6), fragment (reply without CR),
//   long (300-character line first), garbage (noise bytes first),
//   disconnect (drop the connection instead of answering), and for OSDP
//   nak (status = error code), shortmfg (10-byte MFGREP), oversize (packet
//   head with length 512 first). code limits it to one command code, count to
//   that many commands.
// Other:
//   --verbose              log the traffic on stderr
//   --msp430 ...           MSP430 bootstrap-loader reader (when built with it)
// While running, lines on stdin steer the reader: START, TEST, TAG [KIND,...], DISCONNECT,
// CLEAR (faults), FAULT <fault>, SEND <text> (raw, <CR>/<LF> escapes allowed).

#include "SimHost.h"
#include "SimReader.h"
#include "SimTags.h"
#include "UTools.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

#include "Msp430Mode.h"

namespace {

int usage(const QString& error)
{
    std::fprintf(stderr, "reader-sim: %s\n(see the top of tools/reader-sim/main.cpp for the options)\n",
                 error.toLocal8Bit().constData());
    return 2;
}

bool parseInt(const QString& text, int base, int min, int max, int& out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, base);
    if (!ok || v < min || v > max)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    if (args.contains(QStringLiteral("--msp430"))) {
        QStringList rest = args;
        rest.removeAll(QStringLiteral("--msp430"));
        return runMsp430Mode(rest);
    }

    SimOptions options;
    SimReader reader;
    bool haveTransport = false;
    int region = 0;

    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](QString& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--tcp-server")) {
            if (!value(v) || !parseInt(v, 10, 0, 65535, options.port))
                return usage(QStringLiteral("--tcp-server needs a port number"));
            options.mode = SimOptions::Mode::TcpServer;
            haveTransport = true;
        } else if (a == QLatin1String("--bind")) {
            if (!value(v) || !options.bind.setAddress(v))
                return usage(QStringLiteral("--bind needs an address"));
        } else if (a == QLatin1String("--tcp-client")) {
            const int colon = value(v) ? v.lastIndexOf(QLatin1Char(':')) : -1;
            if (colon <= 0 || !parseInt(v.mid(colon + 1), 10, 1, 65535, options.port))
                return usage(QStringLiteral("--tcp-client needs HOST:PORT"));
            options.host = v.left(colon);
            options.mode = SimOptions::Mode::TcpClient;
            haveTransport = true;
        } else if (a == QLatin1String("--serial")) {
            if (!value(v) || v.isEmpty())
                return usage(QStringLiteral("--serial needs a device"));
            options.device = v;
            options.mode = SimOptions::Mode::Serial;
            haveTransport = true;
        } else if (a == QLatin1String("--baud")) {
            if (!value(v) || !parseInt(v, 10, 50, 4000000, options.baud))
                return usage(QStringLiteral("--baud needs a rate"));
        } else if (a == QLatin1String("--osdp")) {
            options.osdp = true;
        } else if (a == QLatin1String("--address")) {
            if (!value(v) || !parseInt(v, 10, 0, 127, options.address))
                return usage(QStringLiteral("--address needs 0-127"));
        } else if (a == QLatin1String("--type")) {
            if (!value(v) || !parseInt(v, 10, 0, 255, reader.identity.type))
                return usage(QStringLiteral("--type needs 0-255"));
        } else if (a == QLatin1String("--firmware")) {
            if (!value(v) || !parseInt(v, 16, 0, 0xFFFF, reader.identity.firmware))
                return usage(QStringLiteral("--firmware needs up to four hex digits"));
        } else if (a == QLatin1String("--r2000")) {
            bool ok = false;
            if (!value(v) || v.size() > 8 || (reader.identity.r2000 = v.toUInt(&ok, 16), !ok))
                return usage(QStringLiteral("--r2000 needs up to eight hex digits"));
        } else if (a == QLatin1String("--temperature")) {
            if (!value(v) || !parseInt(v, 16, 0, 0xFFFF, reader.identity.temperatureRaw))
                return usage(QStringLiteral("--temperature needs hex digits"));
        } else if (a == QLatin1String("--region")) {
            if (!value(v) || !parseInt(v, 16, 0, 0xFF, region))
                return usage(QStringLiteral("--region needs two hex digits"));
        } else if (a == QLatin1String("--tag-rate")) {
            bool ok = false;
            if (!value(v) || (options.tagRate = v.toDouble(&ok), !ok) || options.tagRate < 0 || options.tagRate > 100000)
                return usage(QStringLiteral("--tag-rate needs 0-100000"));
        } else if (a == QLatin1String("--tag-burst")) {
            if (!value(v) || !parseInt(v, 10, 1, 1000, options.tags.burst))
                return usage(QStringLiteral("--tag-burst needs 1-1000"));
        } else if (a == QLatin1String("--tags")) {
            QString error;
            if (!value(v) || !SimTagSource::parseKinds(v, options.tags.kinds, &error))
                return usage(error.isEmpty() ? QStringLiteral("--tags needs kinds") : error);
        } else if (a == QLatin1String("--tag-distinct")) {
            if (!value(v) || !parseInt(v, 10, 1, 1 << 30, options.tags.distinct))
                return usage(QStringLiteral("--tag-distinct needs a count"));
        } else if (a == QLatin1String("--tag-status")) {
            if (!value(v) || (v != QLatin1String("long") && v != QLatin1String("short")))
                return usage(QStringLiteral("--tag-status needs long or short"));
            options.tags.longRangeStatus = v == QLatin1String("long");
        } else if (a == QLatin1String("--output-format")) {
            const QByteArray block = value(v) ? HexTextToBytes(v) : QByteArray();
            if (block.size() != OutputMessageFormat::kBlockSize || v.size() != 2 * OutputMessageFormat::kBlockSize
                || uint8_t(block[3]) > 4 || uint8_t(block[8]) > 4)
                return usage(QStringLiteral("--output-format needs 13 bytes in hex (prefix and suffix counts 0-4)"));
            options.tags.format = OutputMessageFormat::fromBytes(reinterpret_cast<const uint8_t*>(block.constData()),
                                                                 OutputMessageFormat::kBlockSize);
        } else if (a == QLatin1String("--test-interval")) {
            if (!value(v) || !parseInt(v, 10, 1, 3600000, options.testIntervalMs))
                return usage(QStringLiteral("--test-interval needs milliseconds"));
        } else if (a == QLatin1String("--start")) {
            options.startLine = true;
        } else if (a == QLatin1String("--corvane")) {
            reader.panels.corvane = true;
        } else if (a == QLatin1String("--once")) {
            options.once = true;
        } else if (a == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (a == QLatin1String("--fault")) {
            QString error;
            std::optional<SimFault> f = value(v) ? ParseSimFault(v, &error) : std::nullopt;
            if (!f)
                return usage(error.isEmpty() ? QStringLiteral("--fault needs a fault") : error);
            reader.faults.append(*f);
        } else {
            return usage(QStringLiteral("unknown option %1").arg(a));
        }
    }
    if (!haveTransport)
        return usage(QStringLiteral("choose --tcp-server, --tcp-client or --serial"));
    reader.handle(QStringLiteral("010389%1").arg(region, 2, 16, QLatin1Char('0')));
    // The reader reports the output message block its tag events follow.
    {
        const auto block = options.tags.format.toBytes();
        reader.handle(QStringLiteral("0203") + BytesToHexText(block.data(), int(block.size()), false));
    }
    reader.setLineRate(options.baud);

    SimHost host(options, reader);
    QObject::connect(&host, &SimHost::finished, &app, &QCoreApplication::exit);
    QString error;
    if (!host.start(&error)) {
        std::fprintf(stderr, "reader-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    if (options.mode == SimOptions::Mode::TcpServer) {
        std::printf("LISTENING %u\n", static_cast<unsigned>(host.listeningPort()));
        std::fflush(stdout);
    }

    // Steering lines on stdin; end of input leaves the reader running.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdinNotifier.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<int>(n));
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (!line.isEmpty() && !host.control(line))
                std::fprintf(stderr, "reader-sim: unknown control line \"%s\"\n", line.toLocal8Bit().constData());
        }
    });
    return app.exec();
}
