// The reader firmware update as Tessaro's dialog runs it (ReaderFirmwareUpdate
// on the session's link) with a 48 KiB image against reader-sim, over a socat
// pty pair and over loopback TCP. Neither moves bytes at a baud rate, so the
// run's time is the program's and the simulated reader's; the wire time of the
// loader bytes at 9600 8E1 (11 bits a byte) is what a real line adds.
// program_share_pct is the program's CPU time against that wire time.
#include "BenchImage.h"
#include "BenchSupport.h"
#include "ReaderFirmwareUpdate.h"
#include "ReaderSession.h"
#include "TFormComm.h"
#include "UIntelHex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using bench::kImageBytes;

// The last 32 bytes are the vector table, all pointing at 0x4000.
QStringList imageLines()
{
    return bench::imageLines([](int a) { return a >= 0xFFE0 ? char(a % 2 ? 0x40 : 0x00) : bench::patternByte(a); });
}

struct Rig
{
    QTemporaryDir dir;
    QProcess socat, sim;
    bench::FixedPrompts prompts{UserPrompts::Answer::Ok};
    std::unique_ptr<ReaderSession> session;
    QString error;

    ~Rig()
    {
        if (session)
            session->Comm().Disconnect(true);
        session.reset();
        for (QProcess* p : {&sim, &socat}) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    bool fail(const char* why)
    {
        error = QString::fromLatin1(why);
        return false;
    }
    bool start(bool serial, const QString& hex)
    {
        QStringList args{"--image", hex};
        QString port;
        if (serial) {
            const QString a = dir.filePath("a"), b = dir.filePath("b");
            socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
            if (!socat.waitForStarted(3000)
                || !bench::waitFor([&] { return QFileInfo::exists(a) && QFileInfo::exists(b); }, 5000))
                return fail("socat did not start");
            sim.start(QStringLiteral(READER_SIM_PATH), QStringList{"--serial", b} + args);
            if (!sim.waitForStarted(5000))
                return fail("reader-sim did not start");
            port = a;
        } else {
            sim.start(QStringLiteral(READER_SIM_PATH), QStringList{"--tcp-server", "0"} + args);
            QByteArray out;
            if (!sim.waitForStarted(5000) || !bench::waitFor([&] {
                    out += sim.readAllStandardOutput();
                    return out.contains('\n');
                }, 5000) || !out.startsWith("LISTENING "))
                return fail("reader-sim did not listen");
            port = QStringLiteral("127.0.0.1:") + QString::fromLatin1(out.mid(10).trimmed());
        }
        session = std::make_unique<ReaderSession>(prompts);
        TFormComm& comm = session->Comm();
        comm.SetPortSelectorFactory(PresetPortChoice(port));
        bool identified = false;
        QObject::connect(session.get(), &ReaderSession::ReaderIdentified, [&] { identified = true; });
        if (!comm.Connect(true) || !bench::waitFor([&] { return identified && !comm.IsCommandPending(); }, 8000))
            return fail("the reader was not identified");
        return true;
    }
};

void BM_UpdateThroughTheDialogPath(benchmark::State& state)
{
    const bool serial = state.range(0) == 0;
    QTemporaryDir dir;
    const QString hex = dir.filePath("image.hex");
    {
        QFile f(hex);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the image");
            return;
        }
        f.write(imageLines().join("\r\n").toLatin1() + "\r\n");
    }
    THexImage image;
    LoadHexImage(image, hex);
    Rig rig;
    if (!rig.start(serial, hex)) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    ReaderFirmwareUpdate& update = rig.session->FirmwareUpdate();
    qint64 wireBytes = 0;
    bool loader = false;
    QObject::connect(&update, &ReaderFirmwareUpdate::logLine, [&](const QString& l) {
        const QString text = l.mid(13);
        if (text.startsWith("bsl: ") || text.startsWith("> 80"))
            loader = true;
        if (loader && (text.startsWith("> ") || text.startsWith("< ")))
            wireBytes += (text.size() - 1) / 3;
    });
    ReaderFirmwareUpdate::Options options;
    options.reconnectQuietly = true;
    double wall = 0, cpu = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        wireBytes = 0;
        loader = false;
        const double cpu0 = bench::threadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (update.Run(image, options) != ReaderFirmwareUpdate::Outcome::Succeeded) {
            state.SkipWithError(qPrintable(update.resultText()));
            return;
        }
        wall += double(clock.nsecsElapsed()) / 1e9;
        cpu += bench::threadCpuSeconds() - cpu0;
        bytes = wireBytes;
        // The next run starts on an identified reader again.
        TFormComm& comm = rig.session->Comm();
        bench::waitFor([&] { return comm.IsConnected() && !comm.IsCommandPending() && !update.busy(); }, 8000);
        bench::waitFor([] { return false; }, 300);
    }
    const double n = double(state.iterations());
    const double wireSeconds = double(bytes) * 11.0 / 9600.0;
    state.SetLabel(serial ? "pty pair" : "loopback TCP");
    state.counters["image_bytes"] = kImageBytes;
    state.counters["wire_bytes"] = double(bytes);
    state.counters["wire_s_9600_8E1"] = wireSeconds;
    state.counters["run_s"] = wall / n;
    state.counters["program_cpu_s"] = cpu / n;
    state.counters["program_share_pct"] = wireSeconds > 0 ? 100.0 * (cpu / n) / wireSeconds : 0.0;
}
BENCHMARK(BM_UpdateThroughTheDialogPath)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace
