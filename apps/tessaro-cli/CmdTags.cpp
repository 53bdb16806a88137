// tessaro-cli tags --seconds N [--csv]: the tag list as Tessaro's grid shows it.
// Asks the reader for its type (RSSI scale) and output message format, then
// passes every reply line through the reply dispatcher into the tag list for
// N seconds and prints the list: a header and one tag a line (TAB-separated:
// count, PC, EPC number, custom read data, description, RSSI, antenna), or the
// CSV of the tag list's "Export ...".

#include "CliCommand.h"
#include "CommReplyLink.h"
#include "ReaderIdentity.h"
#include "ReplyDispatcher.h"
#include "TFormComm.h"
#include "TagList.h"
#include "TagReporter.h"

#include <QObject>
#include <cstdio>

namespace {

constexpr int kQueryTimeoutMs = 1000;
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

    TFormComm& comm = context.comm;
    // stdout carries the list only; the console lines of the link would mix
    // into it.
    QObject::disconnect(&comm, &TFormComm::ConsoleLine, nullptr, nullptr);

    ReaderIdentity identity;
    ReplyDispatcher dispatcher(identity, context.prompts);
    CommReplyLink link(comm, dispatcher);
    TagReporter reporter;
    reporter.setContextSource([&] {
        TagEventContext c;
        c.ReaderType = identity.ReaderType;
        c.Osdp = comm.IsOsdp();
        c.RawReaderNumber = comm.RawReaderNumber();
        return c;
    });
    bool formatReported = false;
    dispatcher.setHandler(0x203, [&](const Reply& reply) {
        const int status = reply.code >> 12;
        if (status == 5 || status == 6) // a failed Get carries no block
            return;
        reporter.applyOutputMessageBlock(reinterpret_cast<const uint8_t*>(reply.payload.constData()),
                                         int(reply.payload.size()));
        formatReported = true;
    });
    dispatcher.setTagEventHandler([&](const QString& line) { reporter.ParseTagEvent(line); });

    if (context.osdp)
        comm.StartPolling();
    // Both answers shape the list (RSSI scale, event layout) but a reader that
    // lacks them still reports tags: go on with what Tessaro assumes at start.
    if (!comm.SendCommand(QStringLiteral("0101"), kQueryTimeoutMs, false) || !identity.firmwareKnown())
        std::fprintf(stderr, "Warning: the reader did not report its type; RSSI values assume type %d\n",
                     identity.ReaderType);
    if (comm.IsConnected() && (!comm.SendCommand(QStringLiteral("0203"), kQueryTimeoutMs, false) || !formatReported))
        std::fprintf(stderr, "Warning: the reader did not report its output message format; events are read as "
                             "beginning with \"4001\"\n");
    if (comm.IsConnected()) {
        // Events that came in with the answers are in the list already.
        CliRunEventsFor(seconds * 1000, [&] { return !comm.IsConnected(); });
    }
    const bool lost = !comm.IsConnected();
    if (lost)
        std::fprintf(stderr, "Error: connection lost\n");

    print(csv ? TagListCsv(reporter.list()).replace(QLatin1String("\r\n"), QLatin1String("\n")) : listText(reporter.list()));
    std::fflush(stdout);
    return lost ? 1 : 0;
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("tags"), QStringLiteral("tags --seconds N [--csv]"), false, runTags);
