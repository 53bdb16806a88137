// Download time of a 48 KiB image against reader-sim, beside the time its
// bytes need on the wire. A pty pair moves bytes without a baud rate, so the
// measured time is the program's (and the simulated loader's) own overhead;
// wire_ms_* is what a real line adds at 11 bits a byte (8E1).
#include "BenchImage.h"
#include "BenchSupport.h"
#include "BslSession.h"
#include "SerialBytePort.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using bench::kImageBytes;
using bench::waitFor;

// The simulated reader starts with the same image, so its vector table is the
// loader password.
QStringList imageLines()
{
    return bench::imageLines(bench::patternByte);
}

// socat pty pair, reader-sim on one end, an unlocked loader session on the other.
struct Rig
{
    QTemporaryDir dir;
    QProcess socat, sim;
    SerialBytePort port;
    bench::FixedPrompts prompts{UserPrompts::Answer::Yes};
    std::unique_ptr<TBslSession> session;
    qint64 wireBytes = 0;
    QString error;

    ~Rig()
    {
        session.reset();
        port.close();
        for (QProcess* p : {&sim, &socat}) {
            p->terminate();
            if (!p->waitForFinished(2000))
                p->kill();
            p->waitForFinished(1000);
        }
    }

    bool start(const TBslProfile& profile, const QStringList& lines)
    {
        const QString a = dir.filePath("a"), b = dir.filePath("b"), hex = dir.filePath("present.hex");
        QFile f(hex);
        if (!f.open(QIODevice::WriteOnly))
            return fail("cannot write the image");
        f.write(lines.join("\r\n").toLatin1() + "\r\n");
        f.close();
        socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        if (!socat.waitForStarted(3000)
            || !waitFor([&] { return QFileInfo::exists(a) && QFileInfo::exists(b); }, 5000))
            return fail("socat did not start");
        sim.start(QStringLiteral(READER_SIM_PATH), {"--msp430", "--serial", b, "--image", hex});
        QByteArray out;
        if (!sim.waitForStarted(5000) || !waitFor([&] {
                out += sim.readAllStandardOutput();
                return out.contains("msp430: ready");
            }, 5000))
            return fail("reader-sim did not start");

        port.setPortName(a);
        if (!port.open())
            return fail("cannot open the pty");
        session = std::make_unique<TBslSession>(&port, profile, &prompts);
        session->portOpened();
        // Count the loader bytes both ways from the session log ("> 80", "< 90", frames).
        QObject::connect(session.get(), &TBslSession::logLine, [this](const QString& l) {
            const QString text = l.mid(13);
            if (session->loaderMode() && (text.startsWith("> ") || text.startsWith("< ")))
                wireBytes += (text.size() - 1) / 3;
        });
        if (!session->RequestPassword() || !session->InvokeBootloader())
            return fail("the simulated application did not answer");
        session->pause(100);
        session->EnterLoaderMode();
        if (!session->StepPassword(session->passwordText()))
            return fail("password refused");
        return true;
    }
    bool fail(const char* why)
    {
        error = QString::fromLatin1(why);
        return false;
    }
};

void BM_Download48K(benchmark::State& state)
{
    const bool flasher = state.range(0) == 0;
    const QStringList lines = imageLines();
    Rig rig;
    if (!rig.start(flasher ? TBslProfile::flasher() : TBslProfile::configurationProgram(), lines)) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    qint64 bytes = 0;
    int blocks = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        rig.wireBytes = 0;
        if (!rig.session->StepDownload(lines, true)) {
            state.SkipWithError("download failed");
            return;
        }
        bytes = rig.wireBytes;
        blocks = int(rig.session->sentBlocks().size());
    }
    state.SetLabel(flasher ? "flasher profile" : "configuration profile");
    state.counters["blocks"] = blocks;
    state.counters["wire_bytes"] = double(bytes);
    for (int baud : {9600, 19200, 38400})
        state.counters["wire_ms_" + std::to_string(baud)] = double(bytes) * 11.0 * 1000.0 / baud;
    // The measured time per block: program, pty and simulated loader, no wire.
    const double msPerDownload = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["overhead_ms_per_block"] = blocks ? msPerDownload / blocks : 0.0;
    state.counters["image_bytes"] = kImageBytes;
}
BENCHMARK(BM_Download48K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
