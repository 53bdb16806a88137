#include "FlasherCommandLine.h"

namespace {

bool isOption(const QString& arg)
{
    if (arg.startsWith(QLatin1Char('-')))
        return true;
    if (!arg.startsWith(QLatin1Char('/')))
        return false;
    // "/" also starts every absolute path: only known option names count.
    const QString name = arg.mid(1).toLower();
    for (const char* known : {"port=", "baud=", "mode=", "file=", "cf=", "df=", "gf=", "custcode", "batch"})
        if (name.startsWith(QLatin1String(known)))
            return true;
    return name == QLatin1String("?");
}

} // namespace

TFlasherCommandLine ParseFlasherCommandLine(const QStringList& args)
{
    TFlasherCommandLine c;
    for (const QString& arg : args) {
        if (!isOption(arg)) {
            c.file = arg;
            c.fileGiven = true;
            continue;
        }
        const QString opt = arg.mid(1);
        const QString lower = opt.toLower();
        const int eq = opt.indexOf(QLatin1Char('='));
        const QString value = eq >= 0 ? opt.mid(eq + 1) : QString();
        auto code = [&](int max, const char* name, int& target) {
            bool ok = false;
            const int v = value.trimmed().toInt(&ok);
            if (!ok || v < 0 || v > max) {
                c.error = QStringLiteral("Error: invalid %1 customer code").arg(QLatin1String(name));
                return;
            }
            target = v;
            c.codesPanel = true;
        };
        if (lower == QLatin1String("?")) {
            c.usage = true;
        } else if (lower.startsWith(QLatin1String("port="))) {
            c.port = value;
        } else if (lower.startsWith(QLatin1String("baud="))) {
            c.baud = value;
        } else if (lower.startsWith(QLatin1String("mode="))) {
            if (value.toLower() == QLatin1String("auto"))
                c.automatic = true;
        } else if (lower.startsWith(QLatin1String("file="))) {
            c.file = value;
            c.fileGiven = true;
        } else if (lower.startsWith(QLatin1String("cf="))) {
            code(999, "CF", c.codes.cf);
        } else if (lower.startsWith(QLatin1String("df="))) {
            code(9999, "DF", c.codes.df);
        } else if (lower.startsWith(QLatin1String("gf="))) {
            code(255, "GF", c.codes.gf);
        } else if (lower.startsWith(QLatin1String("custcode"))) {
            c.file.clear();
            c.fileGiven = true;
            c.codesPanel = true;
        } else if (lower == QLatin1String("batch")) {
            c.batch = true;
            c.automatic = true;
        }
        if (c.endsProgram()) {
            c.automatic = false;
            c.codesPanel = false;
            return c;
        }
    }
    return c;
}

QString FlasherUsageText(const QString& programPath)
{
    return QStringLiteral("Usage: %1 [ -port=COMn ] [ -baud=b ] [ -mode=AUTO ] [ -cf=c ] [ -df=d ] [ -gf=g ] [ filename.hex ]")
        .arg(programPath);
}

QString FlasherHelpText(const QString& settingsPath)
{
    return QStringLiteral(
               "Usage: borrik [-port=DEVICE] [-baud=RATE] [-mode=auto | -batch]\n"
               "              [-cf=N] [-df=N] [-gf=N] [-custcode] [-file=IMAGE | IMAGE]\n"
               "\n"
               "Borrik writes reader firmware (Intel HEX images) into the reader's MSP430\n"
               "through its bootstrap loader, optionally with the reader's customer codes.\n"
               "\n"
               "Options begin with \"-\" or \"/\"; letter case of their names does not matter:\n"
               "  -port=DEVICE     serial port (/dev/ttyUSB0; COMn on Windows)\n"
               "  -baud=RATE       loader speed: 9600, 19200 or 38400\n"
               "  -file=IMAGE      firmware image (a plain argument does the same)\n"
               "  -mode=auto       start the download at once and close the window after it\n"
               "  -batch           no window and no message boxes: every message is one line\n"
               "                   on stderr (implies -mode=auto)\n"
               "  -cf=N            CF customer code to write, 0-999\n"
               "  -df=N            DF customer code to write, 0-9999\n"
               "  -gf=N            GF customer code to write, 0-255\n"
               "  -custcode        show the customer codes without an image\n"
               "  -?               show the short usage box\n"
               "  --help, -h       print this help and exit\n"
               "  --version        print the version and exit\n"
               "\n"
               "Exit status: with -mode=auto or -batch 1 after a successful download, 0\n"
               "otherwise; 0 after interactive use.\n"
               "Environment: BORRIK_TRACE=1 also writes the session log to stderr.\n"
               "Settings: %1\n")
        .arg(settingsPath);
}
