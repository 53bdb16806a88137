/*
 * Runs one bootloader update on the session's port. It asks the application to start its
 * bootloader, then takes over the receive handler and baud rate. Commands go out in a fixed order:
 * 0, 2, optionally 7 and 0 again at the fast rate, then 4, 5, 6, and 3 for each payload line. Each
 * one goes through SendBootCommand, which blocks in a local event loop until onBytes delivers a
 * complete frame or the 250 ms timer expires. m_wait, m_loop and m_bootModeTimer are the state the
 * sender and onBytes share. Once m_lost is set, every later send fails at once.
 */
#include "LongRangeFirmwareUpdate.h"

#include "TFormComm.h"
#include "UTools.h"
#include "UserPrompts.h"

#include <QEventLoop>

namespace {
constexpr int kReplyWaitMs = 250;
constexpr int kBootloaderBaud = 9600;
constexpr int kFastBaud = 115200;
constexpr uint8_t kFastBaudIndex = 6; // 115200 in the bootloader's table
constexpr quint32 kColorSent = 0xFF00FF;     // magenta
constexpr quint32 kColorReceived = 0x800080; // purple
constexpr quint32 kColorFailure = 0xFF0000;

void pause(int ms)
{
    // A nested event loop, unlike a thread sleep, keeps received bytes and timers processed during
    // the wait.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

LongRangeFirmwareUpdate::LongRangeFirmwareUpdate(TFormComm& comm, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_comm(comm), m_prompts(prompts)
{
    setObjectName(QStringLiteral("LongRangeFirmwareUpdate"));
    m_bootModeTimer.setSingleShot(true);
}

LongRangeFirmwareUpdate::~LongRangeFirmwareUpdate() = default;

QString LongRangeFirmwareUpdate::InvalidFileText() { return QStringLiteral("Invalid tRELL Vexa firmware file"); }

QString LongRangeFirmwareUpdate::Port10001Text()
{
    return QStringLiteral(
        "Error: firmware update cannot done on TCP port 10001. Please use USB, RS422/485 or TCP port 10002");
}

void LongRangeFirmwareUpdate::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    emit busyChanged(on);
}

bool LongRangeFirmwareUpdate::isPort10001() const
{
    const PortAddress& address = m_comm.Port().Address();
    return address.isTcp() && ServicePortNumber(address.service) == 10001;
}

void LongRangeFirmwareUpdate::onBytes(const QByteArray& bytes)
{
    // Bytes go to the receiver one by one, and it yields a frame only when one is complete. Every
    // frame is logged, but only the first one while a send is pending decides the result.
    for (char c : bytes) {
        const auto frame = m_receiver.feed(uint8_t(c));
        if (!frame)
            continue;
        m_comm.ConsoleLog(BytesToHexText(*frame, false), kColorReceived);
        // A frame that arrives when no send is waiting (timer stopped) is only logged.
        if (m_wait == Wait::Pending && m_bootModeTimer.isActive()) {
            m_wait = BootReplyGood(*frame) ? Wait::Good : Wait::Bad;
            m_bootModeTimer.stop();
            // A reply handled before m_loop is set still records m_wait and stops the timer, and
            // SendBootCommand then skips exec.
            if (m_loop)
                m_loop->quit();
        }
    }
}

bool LongRangeFirmwareUpdate::SendBootCommand(int command, const QByteArray& data)
{
    if (m_lost)
        return false;
    const QByteArray frame = BuildBootFrame(command, data);
    // An empty frame is refused without sending and without marking the link lost.
    if (frame.isEmpty())
        return false;
    if (!m_comm.IsConnected()) {
        m_lost = true;
        m_error = QStringLiteral("Error: no connection");
        return false;
    }
    // Bytes of a partial frame from an earlier exchange are dropped.
    m_receiver.reset();
    m_wait = Wait::Pending;
    QEventLoop loop;
    // This connection captures the local loop, so it is disconnected on both paths before the loop
    // goes out of scope.
    const auto done = connect(&m_bootModeTimer, &QTimer::timeout, &loop, [this, &loop] {
        if (m_wait == Wait::Pending)
            m_wait = Wait::NoReply;
        loop.quit();
    });
    // onBytes accepts a reply only while the timer is active, so the timer is armed before the
    // write.
    m_bootModeTimer.start(kReplyWaitMs);
    if (!m_comm.Port().Write(frame)) {
        m_bootModeTimer.stop();
        disconnect(done);
        m_lost = true;
        m_error = QStringLiteral("Error: connection lost");
        return false;
    }
    m_comm.ConsoleLog(BytesToHexText(frame, false), kColorSent);
    // The receive side ends the wait with a complete frame, the timer without one.
    m_loop = &loop;
    if (m_wait == Wait::Pending && m_bootModeTimer.isActive())
        loop.exec();
    m_loop = nullptr;
    disconnect(done);
    m_bootModeTimer.stop();
    if (m_wait == Wait::Pending)
        m_wait = Wait::NoReply;
    // Only a good reply returns true; no reply and a bad reply both return false.
    return m_wait == Wait::Good;
}

bool LongRangeFirmwareUpdate::writeLines(const TTfwImage& image)
{
    // The range is the number of payload lines, and the value counts lines written.
    emit progressRange(int(image.payloads.size()));
    for (int i = 0; i < image.payloads.size(); ++i) {
        int failures = 0;
        // A failed line is sent again, never skipped.
        while (!SendBootCommand(3, image.payloads.at(i))) {
            if (m_lost)
                return false;
            // The index is zero-based, so a failure on the third line reads "code 4-2".
            const QString text = QStringLiteral("Bootloader communication error (code 4-%1)").arg(i);
            m_comm.ConsoleLog(text, kColorFailure);
            // Two retries at once, then the technician decides.
            if (++failures < 3)
                continue;
            if (m_prompts.ask(text, UserPrompts::Buttons::AbortRetry, UserPrompts::Icon::Error)
                != UserPrompts::Answer::Retry) {
                m_error = QStringLiteral("Firmware update aborted");
                return false;
            }
        }
        emit progressValue(i + 1);
    }
    return true;
}

LongRangeFirmwareUpdate::Outcome LongRangeFirmwareUpdate::Run(const QString& source, const Options& options)
{
    m_error.clear();
    m_lost = false;
    // m_error is cleared before the busy check, so a refused second run leaves it empty.
    if (m_busy)
        return Outcome::Refused; // one run at a time
    if (isPort10001()) {
        m_error = Port10001Text();
        m_prompts.error(m_error);
        return Outcome::Refused;
    }
    TTfwImage image;
    if (!LoadTfwImage(image, source)) {
        m_error = InvalidFileText();
        m_prompts.error(m_error);
        return Outcome::Refused;
    }
    if (!m_comm.IsConnected()) {
        m_error = QStringLiteral("Error: no connection");
        m_prompts.error(m_error);
        return Outcome::Refused;
    }

    // The baud rate is read before anything changes it, and it is restored after the run.
    const int savedBaud = m_comm.Port().BaudRate();
    emit progressValue(0);
    // The application starts its bootloader and does not answer.
    m_comm.SendCommand(QStringLiteral("01FAtVEXA"), kReplyWaitMs, false);
    pause(100);

    // Borrow the port: the bootloader's frames are the run's, and the link's
    // polling would write into them.
    setBusy(true);
    m_comm.StopPolling();
    // A connection lost meanwhile is this run's to report, with its one box.
    m_comm.SetPortLent(true);
    // The handler that was there before is restored afterwards. When it is empty, the link's own
    // handler is installed instead.
    const TFormComm::ReceiveHandler saved =
        m_comm.SetReceiveHandler([this](const QByteArray& bytes) { onBytes(bytes); });
    if (m_comm.Port().IsOpen() && m_comm.Port().BaudRate() != kBootloaderBaud)
        m_comm.Port().SetBaudRate(kBootloaderBaud);

    // The first error text wins, so "connection lost" from SendBootCommand is not overwritten by
    // the step's text.
    const auto step = [this](int command, const QByteArray& data, const char* failure) {
        if (SendBootCommand(command, data))
            return true;
        if (m_error.isEmpty())
            m_error = QString::fromLatin1(failure);
        return false;
    };
    bool ok = step(0, {}, "Error: bootloader communication failed")
        && step(2, QByteArray(1, char(0x01)), "Error: bootloader communication failed (code 2)");
    // The rate change is tried only on ports that are not TCP, and the reply to command 7 is
    // ignored. Bytes received at the old rate are dropped, and command 0 at 115200 tests the new
    // rate. Only a lost link fails the run here.
    if (ok && !m_comm.Port().IsTcp()) {
        SendBootCommand(7, QByteArray(1, char(kFastBaudIndex)));
        m_receiver.reset();
        m_comm.Port().SetBaudRate(kFastBaud);
        if (!SendBootCommand(0, {}))
            m_comm.Port().SetBaudRate(kBootloaderBaud); // this bootloader stays at 9600
        ok = !m_lost;
    }
    // The chain short-circuits: each step is sent only when every earlier one succeeded.
    ok = ok
        && step(4, QByteArray(reinterpret_cast<const char*>(image.unlock.data()), 4),
                "Error: failed to unlock bootloader")
        && step(5, QByteArray(1, char(0x00)), "Error: failed to erase flash")
        && step(6, QByteArray(1, char(image.command6Value)), "Error: bootloader communication failed (code 3)")
        && writeLines(image);

    // The cleanup runs on success and on failure, before any box is shown.
    if (m_comm.Port().IsOpen())
        m_comm.Port().SetBaudRate(savedBaud);
    m_comm.SetReceiveHandler(saved ? saved : m_comm.LinkReceiveHandler());
    m_comm.SetPortLent(false);
    setBusy(false);

    if (!ok) {
        m_prompts.error(m_error);
        return Outcome::Failed;
    }
    // succeeded comes first, so the dialog closes before the link is closed, the box is shown and
    // the link is reconnected.
    emit succeeded();
    m_comm.Disconnect(false);
    m_prompts.information(QStringLiteral("Download successfully completed"));
    // The start-up sequence identifies the reader and its new firmware.
    m_comm.Connect(options.reconnectQuietly);
    return Outcome::Succeeded;
}
