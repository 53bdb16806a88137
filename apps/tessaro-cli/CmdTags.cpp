// tessaro-cli tags --seconds N [--csv]: the tag list as Tessaro's grid shows it.
// The reader's type (RSSI scale) comes from the identification of the start-up
// sequence, its output message format from a Get of the "Output message"
// panel; then every reply line passes the session's dispatcher into its tag
// list for N seconds, and the list is printed: a header and one tag a line
// (TAB-separated: count, PC, EPC number, custom read data, description, RSSI,
// antenna), or the CSV of the tag list's "Export ...".

#include "CliCommand.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "ReplyDispatcher.h"
#include "TFormComm.h"
#include "TagList.h"
#include "TagReporter.h"

#include <QObject>
#include <cstdio>
#include <utility>

namespace {

constexpr int kQueryTimeoutMs = 1000;

// Tag events that arrive while the reader is identified and its format asked.
QStringList& heldLines()
{
    static QStringList lines;
    return lines;
}

void holdTagEvents(ReaderSession& session, const QStringList&)
{
    session.Dispatcher().setTagEventHandler([](const QString& line) { heldLines() << line; });
}
constexpr int kMaxSeconds = 86400;

void print(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

QString listText(const TagList& list)
{
    static const int columns[] = {kColCount, kColPc, kColEpc, kColExtra, kColDescription, kColRssi, kColAntenna};
    QStringList fields;
    for (int c : columns)
        fields << TagColumnHeader(c);
    QString text = fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int i = 0; i < list.count(); ++i) {
        fields.clear();
        for (int c : columns)
            fields << TagCellText(list.at(i), i, c).trimmed();
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

int runTags(CliContext& context)
{
    int seconds = -1;
    bool csv = false;
    for (int i = 0; i < context.args.size(); ++i) {
        const QString& a = context.args[i];
        if (a == QLatin1String("--csv")) {
            csv = true;
        } else if (a == QLatin1String("--seconds") && i + 1 < context.args.size()) {
            bool ok = false;
            seconds = context.args[++i].toInt(&ok);
            if (!ok || seconds < 0 || seconds > kMaxSeconds)
                return CliUsageError(QStringLiteral("--seconds needs 0-%1").arg(kMaxSeconds));
        } else {
            return CliUsageError(QStringLiteral("unexpected argument %1").arg(a));
        }
    }
    if (seconds < 0)
        return CliUsageError(QStringLiteral("tags needs --seconds N"));

    TFormComm& comm = context.session.Comm();

    // Both answers shape the list (RSSI scale, event layout) but a reader that
    // lacks them still reports tags: go on with what Tessaro assumes at start.
    if (!context.identified)
        std::fprintf(stderr, "Warning: the reader did not report its type; RSSI values assume type %d\n",
                     context.session.Identity().ReaderType);
    if (comm.IsConnected() && !comm.SendCommand(QStringLiteral("0203"), kQueryTimeoutMs, false))
        std::fprintf(stderr, "Warning: the reader did not report its output message format; events are read as "
                             "beginning with \"4001\"\n");
    // Events that came in before the format was known are read now, in
    // their order, with the reader's format.
    TagReporter& reporter = context.session.Reporter();
    context.session.Dispatcher().setTagEventHandler([&reporter](const QString& line) { reporter.ParseTagEvent(line); });
    for (const QString& line : std::exchange(heldLines(), {}))
        reporter.ParseTagEvent(line);
    if (comm.IsConnected())
        CliRunEventsFor(seconds * 1000, [&] { return !comm.IsConnected(); });
    const bool lost = !comm.IsConnected();
    if (lost)
        CliReportConnectionLost();

    print(csv ? TagListCsv(context.session.Reporter().list()).replace(QLatin1String("\r\n"), QLatin1String("\n")) : listText(context.session.Reporter().list()));
    std::fflush(stdout);
    return lost ? 1 : 0;
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("tags"), QStringLiteral("tags --seconds N [--csv]"), true, true, runTags,
                    holdTagEvents);
