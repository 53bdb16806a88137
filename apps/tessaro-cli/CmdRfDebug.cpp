// tessaro-cli rfdebug --seconds N [--csv]: the RF debug stream as the
// "RF Debug" page runs it (the session's RfDebug): the stream is started, each
// mixer DC arrow is printed as it arrives (A, B and its length), and after N
// seconds the stream is stopped. Exit status 1 when the reader refuses the
// stream, sends no data or the link is lost.

#include "CliCommand.h"
#include "ReaderSession.h"
#include "RfDebug.h"
#include "TFormComm.h"

#include <QObject>
#include <cstdio>

namespace {

struct Options
{
    int seconds = -1;
    bool csv = false;
};

QString parse(const QStringList& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--csv")) {
            options.csv = true;
        } else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
            options.seconds = CliSeconds(args[++i]);
            if (options.seconds < 0)
                return QStringLiteral("--seconds needs 0-86400");
        } else {
            return QStringLiteral("unexpected argument %1").arg(args[i]);
        }
    }
    return options.seconds < 0 ? QStringLiteral("rfdebug needs --seconds N") : QString();
}

QString checkRfDebug(const QStringList& args)
{
    Options options;
    return parse(args, options);
}

void printLine(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

int runRfDebug(CliContext& context)
{
    Options options;
    parse(context.args, options);
    const QChar sep = options.csv ? QLatin1Char(',') : QLatin1Char('\t');
    TFormComm& comm = context.session.Comm();
    RfDebug& rf = context.session.RFDebug();

    printLine(QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Length")}.join(sep));
    int arrows = 0;
    QObject guard;
    QObject::connect(&rf, &RfDebug::arrowsChanged, &guard, [&] {
        if (rf.arrows().empty())
            return; // cleared at the start
        const QPoint p = rf.arrows().back();
        ++arrows;
        printLine(QString::number(p.x()) + sep + QString::number(p.y()) + sep + QString::number(rf.ArrowSize(), 'f', 1));
    });
    if (!rf.btnRFDebugStartClick()) {
        if (comm.IsConnected())
            std::fprintf(stderr, "Error: the reader refused the RF debug stream\n");
        else
            CliReportConnectionLost();
        return 1;
    }
    // The stream ends early when the reader stops sending (the page's timer).
    CliRunEventsFor(options.seconds * 1000, [&] { return !rf.running() || !comm.IsConnected(); });
    if (!comm.IsConnected()) {
        CliReportConnectionLost();
        return 1;
    }
    const bool stopped = rf.btnRFDebugStopClick();
    if (arrows == 0) {
        std::fprintf(stderr, "Error: the reader sent no RF debug data\n");
        return 1;
    }
    return stopped ? 0 : 1;
}

} // namespace

TESSARO_CLI_COMMAND(.name = QStringLiteral("rfdebug"), .usage = QStringLiteral("rfdebug --seconds N [--csv]"),
                    .identify = true, .ownsStdout = true, .run = runRfDebug, .check = checkRfDebug);
