// reader-sim: the project's stand-in reader. `reader-sim --help` lists the
// options; the MSP430 bootstrap-loader reader (--msp430) has options of its
// own (`reader-sim --msp430 --help`).

#include "SimHost.h"
#include "SimReader.h"
#include "SimTags.h"
#include "ReaderModel.h"
#include "UTools.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

#include "Msp430Mode.h"

namespace {

// Shown by --help above the option list.
const char* const kDescription =
    "The project's stand-in reader: it plays a UHF RFID reader on TCP or a serial\n"
    "device, so that the programs and their tests can work without hardware.\n"
    "\n"
    "Choose one transport: --tcp-server, --tcp-client or --serial. The protocol\n"
    "is STANDARD (command texts ended by CR and/or LF, reply lines ended by\n"
    "CR LF, \"DONE\" after each answer) unless --osdp is given.\n"
    "\n"
    "Faults (--fault, repeatable):\n"
    "  KIND[,code=HHHH][,count=N][,ms=N][,status=N][,lines=N][,after=N]\n"
    "  KIND: silent (no answer), late (answer after ms), fail (status 5 or 6),\n"
    "  fragment (reply without CR), long (300-character line first), garbage\n"
    "  (noise bytes first), disconnect (drop the connection instead of\n"
    "  answering); in OSDP also nak (status = error code), shortmfg (10-byte\n"
    "  MFGREP) and oversize (packet head with length 512 first), and on the reply\n"
    "  packet itself badcrc, badaddress, badseq and busy (code 0060 for a poll,\n"
    "  006E for COMSET). code limits a fault to one command code, count to that\n"
    "  many commands, after lets that many matching commands through first.\n"
    "  lines: silent and disconnect send that many lines of the answer first (a\n"
    "  list cut off in the middle); a disconnect of a sweep or RF debug command\n"
    "  lets that many lines of its stream out first.\n"
    "\n"
    "Tag kinds (--tags, one per event in turn): epc, gdti, gsrn, dod, sgtin,\n"
    "  sscc, sgln, grai, giai, gid, std, vehicle, qzclear, qz, qzlong, qzbad1\n"
    "  (one bit flipped), qzbad2 (two bits), wiegand26, wiegand37, wiegandx (in\n"
    "  the custom read data), magstripe, custom.\n"
    "\n"
    "The reader's MSP430 answers the memory reads (01FB, reply 41FB) and jumps\n"
    "into its bootstrap loader on 01FA with its token; the loader takes raw\n"
    "frames at 9600 8E1 on the same line, over any transport and protocol, and\n"
    "the reader stays in it across connections (--image, --dump, --token and\n"
    "the --bsl-... faults).\n"
    "\n"
    "A long-range reader (--type 3) jumps into its bootloader on 01FA with the\n"
    "token tVEXA and takes frames there (unlock, erase, lines, baud change); an\n"
    "image with our header line starts the new application once it is written.\n"
    "Its R2000 module takes images through 037F/038B/038C/038D, checks them by\n"
    "their trailer at 038D and then reports their version. Bootloader faults\n"
    "(--vexa-fault, repeatable): silent|badcrc|status|drop[,cmd=N][,skip=N][,count=N].\n"
    "\n"
    "While it runs, lines on stdin steer the reader: START, TEST, TAG [KIND,...],\n"
    "DISCONNECT, CLEAR (faults), FAULT <fault>, SEND <text> (raw; <CR> and <LF>\n"
    "escapes allowed), STATE (prints \"STATE \" and the reader's settings as\n"
    "name=HEX words on stdout), DUMP (the memory image to the --dump file now).\n"
    "\n"
    "--msp430 plays a reader whose MSP430 takes firmware through its bootstrap\n"
    "loader, with options of its own: reader-sim --msp430 --help";

// Exit code 2 marks a command-line error. A failed start returns 1 instead.
int usage(const QString& error)
{
    std::fprintf(stderr, "reader-sim: %s\nTry 'reader-sim --help' for the options.\n", error.toLocal8Bit().constData());
    return 2;
}

// Reads into a 64-bit value and checks the inclusive range before narrowing, so text beyond the
// int range is rejected rather than wrapped. The base lets the same helper read decimal ports and
// hex register values.
bool parseInt(const QString& text, int base, int min, int max, int& out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, base);
    if (!ok || v < min || v > max)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Registers the options of this mode and those of the MSP430 model, plus --help and --version.
void addOptions(QCommandLineParser& p)
{
    p.setApplicationDescription(QLatin1String(kDescription));
    // Entries with a third string take a value, and that string names it in the help. Entries with
    // two strings are flags.
    const QList<QCommandLineOption> options{
        // transport
        {"tcp-server", "Wait for the program on 127.0.0.1:<port>; 0 picks a free port. The first line on stdout is "
                       "\"LISTENING <port>\".", "port"},
        {"bind", "Address to listen on (default 127.0.0.1).", "address"},
        {"tcp-client", "Connect to a program that waits as TCP server; reconnect 300 ms after the connection ends.",
         "host:port"},
        {"once", "With --tcp-client: exit when the connection ends."},
        {"serial", "Serial device (for example one end of a socat pty pair).", "device"},
        {"baud", "Serial baud rate (default 9600; also the rate the reader reports).", "rate"},
        // protocol
        {"osdp", "OSDP device: POLL -> ACK or RAW tag data, MFG -> MFGREP, COMSET -> COM."},
        {"osdp-standard", "OSDP device that follows the standard: sequence numbers (NAK 04 on a wrong one, a repeat "
                          "answered from the last reply), osdp_ACK to osdp_MFG with the answer on the next poll, the "
                          "5-byte osdp_COMSET, osdp_ID and osdp_CAP. Implies --osdp."},
        {"osdp-buffer", "OSDP standard: the receive buffer osdp_CAP reports, 64-1024 (default 256).", "bytes"},
        {"osdp-burst", "OSDP: every line of a list answer at once, instead of the first with the answer and the "
                       "others one a poll."},
        {"address", "OSDP device address, 0-127 (default 0).", "n"},
        // the reader
        {"type", "Reader type code (default 1).", "n"},
        {"firmware", "Firmware version digits (default 254 = v2.54).", "hex"},
        {"r2000", "R2000 module version, up to 8 hex digits (default 02070000).", "hex"},
        {"temperature", "Raw temperature reading (default 0B40 = 20.6 C).", "hex"},
        {"region", "Frequency region register 0x89, two hex digits (default 00; F0 = not configured).", "hex"},
        {"output-format", "The 13-byte output message block at start, in hex (default: prefix \"4001\", everything "
                          "else 0); a \"0203\" Set changes it.", "hex"},
        {"corvane", "The long-range model's CORVANE compatible mode is on."},
        // spectrum sweep
        {"sweep-rate", "Spectrum sweep points per second, 0.1-100000 (default 100).", "n"},
        {"sweep-traces", "2: with the transmitter on, each frequency is measured on two antenna ports (the second "
                         "reflection trace); default 1.", "n"},
        // tags
        {"tag-rate", "Tag events per second, 0-100000 (STANDARD: lines in the reader's output message format; OSDP: "
                     "RAW replies to polls).", "n"},
        {"tag-burst", "Tag lines sent together at each tick, 1-1000 (default 1).", "n"},
        {"tags", "Tag kinds, one per event in turn (default epc; see above).", "kind,..."},
        {"tag-distinct", "Serial numbers repeat after <n> events (default: never).", "n"},
        {"tag-status", "Status bytes of the long-range layout (long) or the usual one (short).", "long|short"},
        {"test-interval", "Send a \"TEST\" line every <ms> milliseconds.", "ms"},
        {"start", "Send \"START\" when a connection is made."},
        // faults and tracing
        {"fault", "Play a faulty reader (repeatable; see above).", "fault"},
        {"vexa-fault", "Play a faulty long-range bootloader (repeatable; see above).", "fault"},
        {"vexa-no-fast", "The long-range bootloader answers the baud-rate change but stays at 9600."},
        {"vexa-dump", "Write the lines the long-range bootloader takes here, as .tfw payload lines.", "file"},
        {"r2000-dump", "Write the image the R2000 module received here at each end command.", "file"},
        {"verbose", "Log the traffic on stderr."},
        {"msp430", "Play the MSP430 bootstrap-loader reader instead (options: --msp430 --help)."},
    };
    for (const QCommandLineOption& o : options)
        p.addOption(o);
    addMsp430ModelOptions(p);
    p.addHelpOption();
    p.addVersionOption();
}

// The options into the host's settings and the reader; false with the message.
bool readOptions(const QCommandLineParser& p, SimOptions& options, SimReader& reader, int& region, QString& image,
                 QString& error)
{
    // Shorthands over the parser. fail() stores the message and returns false, so each check can
    // end with a single return.
    const auto has = [&](const char* name) { return p.isSet(QLatin1String(name)); };
    const auto value = [&](const char* name) { return p.value(QLatin1String(name)); };
    const auto fail = [&](const QString& text) {
        error = text;
        return false;
    };
    // No positional arguments are accepted.
    if (!p.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));
    // Exactly one transport must be given. None and two are both refused.
    if (int(has("tcp-server")) + int(has("tcp-client")) + int(has("serial")) != 1)
        return fail(QStringLiteral("choose one of --tcp-server, --tcp-client or --serial"));
    if (has("tcp-server")) {
        // Port 0 is allowed here: it asks for a free port, and main later prints the real one.
        if (!parseInt(value("tcp-server"), 10, 0, 65535, options.port))
            return fail(QStringLiteral("--tcp-server needs a port number"));
        options.mode = SimOptions::Mode::TcpServer;
    }
    if (has("tcp-client")) {
        const QString v = value("tcp-client");
        // Splitting at the last colon keeps any colons inside the host part. A position of 0 means
        // an empty host and is refused. For example, "localhost:4001" gives host localhost and
        // port 4001.
        const int colon = v.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0 || !parseInt(v.mid(colon + 1), 10, 1, 65535, options.port))
            return fail(QStringLiteral("--tcp-client needs HOST:PORT"));
        options.host = v.left(colon);
        options.mode = SimOptions::Mode::TcpClient;
    }
    if (has("serial")) {
        if (value("serial").isEmpty())
            return fail(QStringLiteral("--serial needs a device"));
        options.device = value("serial");
        options.mode = SimOptions::Mode::Serial;
    }
    if (has("bind") && !options.bind.setAddress(value("bind")))
        return fail(QStringLiteral("--bind needs an address"));
    if (has("baud") && !parseInt(value("baud"), 10, 50, 4000000, options.baud))
        return fail(QStringLiteral("--baud needs a rate"));
    // --osdp-standard also switches plain OSDP on.
    options.osdpStandard = has("osdp-standard");
    options.osdp = has("osdp") || options.osdpStandard;
    if (has("osdp-buffer") && !parseInt(value("osdp-buffer"), 10, 64, 1024, options.osdpBuffer))
        return fail(QStringLiteral("--osdp-buffer needs 64-1024"));
    options.osdpBurst = has("osdp-burst");
    if (has("address") && !parseInt(value("address"), 10, 0, 127, options.address))
        return fail(QStringLiteral("--address needs 0-127"));
    if (has("type") && !parseInt(value("type"), 10, 0, 255, reader.identity.type))
        return fail(QStringLiteral("--type needs 0-255"));
    // Read as hex, so "254" becomes 0x254.
    if (has("firmware") && !parseInt(value("firmware"), 16, 0, 0xFFFF, reader.identity.firmware))
        return fail(QStringLiteral("--firmware needs up to four hex digits"));
    if (has("r2000")) {
        bool ok = false;
        const uint r2000 = value("r2000").toUInt(&ok, 16);
        // The length check also refuses extra leading zeros that toUInt alone would accept.
        if (!ok || value("r2000").size() > 8)
            return fail(QStringLiteral("--r2000 needs up to eight hex digits"));
        reader.identity.r2000 = r2000;
    }
    if (has("temperature") && !parseInt(value("temperature"), 16, 0, 0xFFFF, reader.identity.temperatureRaw))
        return fail(QStringLiteral("--temperature needs hex digits"));
    if (has("region") && !parseInt(value("region"), 16, 0, 0xFF, region))
        return fail(QStringLiteral("--region needs two hex digits"));
    if (has("tag-rate")) {
        bool ok = false;
        options.tagRate = value("tag-rate").toDouble(&ok);
        // Zero is accepted as a rate.
        if (!ok || options.tagRate < 0 || options.tagRate > 100000)
            return fail(QStringLiteral("--tag-rate needs 0-100000"));
    }
    if (has("tag-burst") && !parseInt(value("tag-burst"), 10, 1, 1000, options.tags.burst))
        return fail(QStringLiteral("--tag-burst needs 1-1000"));
    if (has("tags")) {
        QString why;
        if (!SimTagSource::parseKinds(value("tags"), options.tags.kinds, &why))
            return fail(why.isEmpty() ? QStringLiteral("--tags needs kinds") : why);
    }
    // The lower bound is 1, because 0, the default, already means serials never repeat.
    if (has("tag-distinct") && !parseInt(value("tag-distinct"), 10, 1, 1 << 30, options.tags.distinct))
        return fail(QStringLiteral("--tag-distinct needs a count"));
    if (has("tag-status")) {
        const QString v = value("tag-status");
        if (v != QLatin1String("long") && v != QLatin1String("short"))
            return fail(QStringLiteral("--tag-status needs long or short"));
        options.tags.longRangeStatus = v == QLatin1String("long");
    }
    if (has("output-format")) {
        const QString v = value("output-format");
        const QByteArray block = HexTextToBytes(v);
        // Requiring exactly 26 characters rules out separators or odd digits that the conversion
        // might pass over. Bytes 3 and 8 are the prefix and suffix counts, limited to 0-4.
        if (block.size() != OutputMessageFormat::kBlockSize || v.size() != 2 * OutputMessageFormat::kBlockSize
            || uint8_t(block[3]) > 4 || uint8_t(block[8]) > 4)
            return fail(QStringLiteral("--output-format needs 13 bytes in hex (prefix and suffix counts 0-4)"));
        options.tags.format = OutputMessageFormat::fromBytes(reinterpret_cast<const uint8_t*>(block.constData()),
                                                             OutputMessageFormat::kBlockSize);
    }
    if (has("sweep-rate")) {
        bool ok = false;
        reader.sweep.options.rate = value("sweep-rate").toDouble(&ok);
        if (!ok || reader.sweep.options.rate < 0.1 || reader.sweep.options.rate > 100000)
            return fail(QStringLiteral("--sweep-rate needs 0.1-100000"));
    }
    if (has("sweep-traces") && !parseInt(value("sweep-traces"), 10, 1, 2, reader.sweep.options.traces))
        return fail(QStringLiteral("--sweep-traces needs 1 or 2"));
    if (has("test-interval") && !parseInt(value("test-interval"), 10, 1, 3600000, options.testIntervalMs))
        return fail(QStringLiteral("--test-interval needs milliseconds"));
    options.startLine = has("start");
    reader.panels.corvane = has("corvane");
    options.once = has("once");
    options.verbose = has("verbose");
    // Faults are added in command-line order.
    for (const QString& text : p.values(QStringLiteral("fault"))) {
        QString why;
        const std::optional<SimFault> f = ParseSimFault(text, &why);
        if (!f)
            return fail(why.isEmpty() ? QStringLiteral("--fault needs a fault") : why);
        reader.faults.append(*f);
    }
    // These options fill in error themselves on failure.
    if (!readMsp430ModelOptions(p, options.msp, image, options.dumpPath, error))
        return false;
    // Without --token, the token depends on IsDuna for the reader type chosen above.
    if (!has("token"))
        options.msp.token = IsDuna(reader.identity.type) ? QStringLiteral("tRELX") : QStringLiteral("tRELL");
    for (const QString& text : p.values(QStringLiteral("vexa-fault"))) {
        QString why;
        const std::optional<VexaFault> f = ParseVexaFault(text, &why);
        // ParseVexaFault fills in why on every failure, so no fallback text is needed.
        if (!f)
            return fail(why);
        options.vexa.faults.append(*f);
    }
    options.vexa.noFastBaud = has("vexa-no-fast");
    // An unset option reads as an empty path, and appendDump then writes nothing.
    options.vexa.dumpPath = value("vexa-dump");
    // Empty when --r2000-dump is not given.
    reader.r2000.dumpPath = value("r2000-dump");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("reader-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(READERSIM_VERSION));
    // Taken before parsing so the MSP430 mode can be chosen first.
    const QStringList args = app.arguments();

    // The MSP430 mode has an option set of its own. It is handed the raw arguments before this
    // parser, which would not know its options.
    if (args.contains(QStringLiteral("--msp430"))) {
        return runMsp430Mode(args);
    }

    QCommandLineParser parser;
    addOptions(parser);
    // Unknown options and missing values fail here with the parser's own message.
    if (!parser.parse(args))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        // Help goes to stdout with exit code 0, unlike usage errors.
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("reader-sim %s\n", READERSIM_VERSION);
        return 0;
    }

    // Defaults, overwritten by readOptions only for the options that were given.
    SimOptions options;
    SimReader reader;
    int region = 0;
    QString image, error;
    if (!readOptions(parser, options, reader, region, image, error))
        return usage(error);
    // The region is fed through the reader's own command handling as "010389" plus two hex digits.
    // For example, region 0xF0 gives "010389f0".
    reader.handle(QStringLiteral("010389%1").arg(region, 2, 16, QLatin1Char('0')));
    // The reader reports the output message block its tag events follow.
    {
        // The start format goes in as a "0203" Set carrying the 13-byte block in hex, so the
        // reader reports the same layout its tag events use.
        const auto block = options.tags.format.toBytes();
        reader.handle(QStringLiteral("0203") + BytesToHexText(block.data(), int(block.size()), false));
    }
    reader.setLineRate(options.baud);

    SimHost host(options, reader);
    // The image path comes from the MSP430 model options. After loading, the firmware version is
    // taken from the loaded flash.
    if (!image.isEmpty()) {
        if (!host.msp().loadHex(image, &error))
            return usage(QStringLiteral("cannot load %1: %2").arg(image, error));
        host.takeFirmwareVersionFromFlash();
    }
    // The exit code of app.exec() is the one that finished carries.
    QObject::connect(&host, &SimHost::finished, &app, &QCoreApplication::exit);
    // Start errors exit with 1, apart from usage errors.
    if (!host.start(&error)) {
        std::fprintf(stderr, "reader-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    if (options.mode == SimOptions::Mode::TcpServer) {
        // Printed only after start, so port 0 shows the port actually picked. The flush makes it
        // reach a parent reading a pipe at once.
        std::printf("LISTENING %u\n", static_cast<unsigned>(host.listeningPort()));
        std::fflush(stdout);
    }

    // Steering lines on stdin; end of input leaves the reader running.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    // Keeps a partial line across reads until its newline arrives.
    QByteArray pending;
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of input or on a read error, the notifier is switched off so it stops firing. The
        // reader keeps serving its connection.
        if (n <= 0) {
            stdinNotifier.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<int>(n));
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            // trimmed() also removes a CR, so lines ended by CR LF work the same.
            const QString line = QString::fromLocal8Bit(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            // Blank lines are ignored. Lines the host rejects are reported on stderr and otherwise
            // dropped.
            if (!line.isEmpty() && !host.control(line))
                std::fprintf(stderr, "reader-sim: unknown control line \"%s\"\n", line.toLocal8Bit().constData());
        }
    });
    // Runs until SimHost emits finished.
    return app.exec();
}
