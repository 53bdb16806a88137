// tessaro-cli sweep --start MHZ --stop MHZ --step KHZ [--tx] [--continuous
// --seconds N] [--max-hold] [--csv]: a spectrum sweep through the session's
// sweep, as the "Spectrum" page runs it. The reader's type (RSSI scale,
// reflection layout) comes from the start-up identification. A single sweep
// ends when the reader stops sending points; a continuous one is stopped
// after N seconds. Printed: a header and one line per frequency (TAB-separated:
// MHz, RSSI, reflection, reflection trace; a frequency measured on both
// antenna ports has a line per trace), or the same as CSV.

#include "CliCommand.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "SpectrumSweep.h"
#include "TFormComm.h"

#include <QStringList>
#include <optional>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kMaxSeconds = 86400;
// A reader that stops mid-sweep ends the running state by the sweep's own
// timer; this only bounds the wait.
constexpr int kSingleSweepLimitMs = 10 * 60 * 1000;

QString value(double v)
{
    return v == std::floor(v) ? QString::number(qint64(v)) : QString::number(v, 'f', 2);
}

QString resultText(const SpectrumTraces& traces, bool csv)
{
    const QChar sep = csv ? QLatin1Char(',') : QLatin1Char('\t');
    const QStringList header{QStringLiteral("Frequency [MHz]"), QStringLiteral("RSSI"), QStringLiteral("Reflection"),
                             QStringLiteral("Trace")};
    QString text = header.join(sep) + QLatin1Char('\n');
    const auto rssi = size_t(SweepTraceId::Rssi);
    for (const SpectrumTraces::Row& row : traces.rows()) {
        const QString mhz = QString::number(row.freq / 10.0, 'f', 1);
        const QString r = row.values[rssi] ? value(*row.values[rssi]) : QString();
        const auto& first = row.values[size_t(SweepTraceId::Reflection1)];
        const auto& second = row.values[size_t(SweepTraceId::Reflection2)];
        if (!row.values[rssi] && !first && !second)
            continue; // a snapshot's point only
        if (!first && !second)
            text += QStringList{mhz, r, QString(), QString()}.join(sep) + QLatin1Char('\n');
        if (first)
            text += QStringList{mhz, r, value(*first), QStringLiteral("1")}.join(sep) + QLatin1Char('\n');
        if (second)
            text += QStringList{mhz, r, value(*second), QStringLiteral("2")}.join(sep) + QLatin1Char('\n');
    }
    return text;
}

struct SweepArgs
{
    QString start;
    QString stop;
    int stepKhz = -1;
    int seconds = -1;
    bool tx = false;
    bool continuous = false;
    bool maxHold = false;
    bool csv = false;
};

// The verb's options; empty when they are fine, else why not. Checked before
// the port is opened, so a bad command line costs no connection.
QString parseSweepArgs(const QStringList& args, SweepArgs& out)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--start") && hasValue) {
            out.start = args[++i];
        } else if (a == QLatin1String("--stop") && hasValue) {
            out.stop = args[++i];
        } else if (a == QLatin1String("--step") && hasValue) {
            bool ok = false;
            out.stepKhz = args[++i].toInt(&ok);
            if (!ok || out.stepKhz < 100 || out.stepKhz > 1000 || out.stepKhz % 100 != 0)
                return QStringLiteral("--step needs 100, 200, ... 1000 (kHz)");
        } else if (a == QLatin1String("--seconds") && hasValue) {
            out.seconds = CliSeconds(args[++i], kMaxSeconds);
            if (out.seconds < 1)
                return QStringLiteral("--seconds needs 1-%1").arg(kMaxSeconds);
        } else if (a == QLatin1String("--tx")) {
            out.tx = true;
        } else if (a == QLatin1String("--continuous")) {
            out.continuous = true;
        } else if (a == QLatin1String("--max-hold")) {
            out.maxHold = true;
        } else if (a == QLatin1String("--csv")) {
            out.csv = true;
        } else {
            return QStringLiteral("unexpected argument %1").arg(a);
        }
    }
    if (out.start.isEmpty() || out.stop.isEmpty() || out.stepKhz < 0)
        return QStringLiteral("sweep needs --start, --stop and --step");
    if (out.continuous != (out.seconds > 0))
        return QStringLiteral("--continuous and --seconds go together");
    const std::optional<double> start = OnFrequencyValidate(out.start);
    const std::optional<double> stop = OnFrequencyValidate(out.stop);
    if (!start || !stop)
        return QStringLiteral("--start and --stop need %1-%2 MHz").arg(kSweepFreqMin).arg(kSweepFreqMax);
    if (*start > *stop)
        return QStringLiteral("--start must not lie above --stop");
    return {};
}

QString checkSweep(const QStringList& args)
{
    SweepArgs parsed;
    return parseSweepArgs(args, parsed);
}

int runSweep(CliContext& context)
{
    SweepArgs a;
    if (const QString why = parseSweepArgs(context.args, a); !why.isEmpty())
        return CliUsageError(why);

    SpectrumSweep& sweep = context.session.Sweep();
    // The start-up sequence may have fitted the range to the reader's region.
    sweep.setStartFreqText(a.start);
    sweep.setStopFreqText(a.stop);
    sweep.setStepIndex(a.stepKhz / 100 - 1);
    sweep.setMaxHold(a.maxHold);
    // Points that came before this run: trace clear twice, as on the page.
    sweep.mnuClearScreenClick();
    sweep.mnuClearScreenClick();

    TFormComm& comm = context.session.Comm();
    if (!context.identified)
        std::fprintf(stderr, "Warning: the reader did not report its type; values assume type %d\n",
                     context.session.Identity().ReaderType);
    const int mode = kSweepRunning | (a.continuous ? kSweepContinuous : 0) | (a.tx ? kSweepTxOn : 0);
    if (!sweep.btnSweepStart1Click(mode))
        return 1; // the box said why
    if (a.continuous) {
        CliRunEventsFor(a.seconds * 1000, [&] { return !comm.IsConnected(); });
        if (comm.IsConnected() && !sweep.btnSweepStopClick())
            return 1;
    }
    // Over once the reader has sent no point for a while (the sweep's timer).
    CliRunEventsFor(kSingleSweepLimitMs, [&] { return !sweep.running() || !comm.IsConnected(); });
    if (!comm.IsConnected()) {
        CliReportConnectionLost();
        return 1;
    }
    if (sweep.trace(SweepTraceId::Rssi).isEmpty()) {
        // A reader that cannot sweep the range answers with a failure code.
        const QString last = comm.LastReplyText();
        if ((last.startsWith(QLatin1Char('5')) || last.startsWith(QLatin1Char('6'))) && last.mid(1, 3) == QLatin1String("109"))
            std::fprintf(stderr, "Error: the reader refused the sweep (%s)\n", last.toLocal8Bit().constData());
        else
            std::fprintf(stderr, "Error: the reader reported no sweep points\n");
        return 1;
    }
    std::fputs(resultText(sweep.traces(), a.csv).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

TESSARO_CLI_COMMAND(.name = QStringLiteral("sweep"),
                    .usage = QStringLiteral("sweep --start MHZ --stop MHZ --step KHZ [--tx] [--continuous --seconds N] "
                                            "[--max-hold] [--csv]"),
                    .identify = true, .ownsStdout = true, .run = runSweep, .check = checkSweep);
