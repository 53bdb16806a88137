/*
 * Drives the R2000 module update as a step machine held in m_step. Step 0 is idle, 1 sends the
 * mode command, 3 and 5 wait on m_delayTimer, 4 sends prepare, 6 sends every chunk in one blocking
 * loop, and 7 finishes. Start checks the image and asks its questions, then runs step 1 directly.
 * runMachine either arms the delay timer, whose onDelay moves steps 3 and 5 on to 4 and 6, or
 * queues itself with a zero timer. end is the single exit: it sends the closing commands when
 * connected, shows the box, resets m_step to 0 and emits finished.
 */
#include "R2000FirmwareUpdate.h"

#include "CommandCodes.h"
#include "LongRangeFirmware.h"
#include "ReaderLink.h"
#include "UR2000.h"
#include "UserPrompts.h"

#include <QEventLoop>

namespace {
constexpr int kReplyTimeoutMs = 1000;
// Images shorter than this end at once as failed.
constexpr qint64 kMinimumImageSize = 99;
} // namespace

R2000FirmwareUpdate::R2000FirmwareUpdate(ReaderLink& link, UserPrompts& prompts, Identity identity, QObject* parent)
    : QObject(parent), m_link(link), m_prompts(prompts), m_identity(std::move(identity))
{
    setObjectName(QStringLiteral("R2000FirmwareUpdate"));
    m_delayTimer.setSingleShot(true);
    connect(&m_delayTimer, &QTimer::timeout, this, &R2000FirmwareUpdate::onDelay);
}

R2000FirmwareUpdate::~R2000FirmwareUpdate() = default;

void R2000FirmwareUpdate::setStep(int step)
{
    if (m_step == step)
        return;
    m_step = step;
    emit stepChanged(step);
}

bool R2000FirmwareUpdate::send(const QString& text) { return m_link.SendCommand(text, kReplyTimeoutMs, false); }

bool R2000FirmwareUpdate::Start(const R2000Image& image, const StartOptions& options)
{
    // Only an idle update can start.
    if (m_step != 0)
        return false;
    if (!m_link.IsConnected()) {
        m_prompts.error(QStringLiteral("Error: no connection"));
        return false;
    }
    m_image = image;
    m_file.close();
    m_file.setFileName(image.path);
    // An empty or missing path gives size 0 and version 0, so the size check below fails the run.
    const bool exists = !image.path.isEmpty() && m_file.exists();
    m_size = exists ? m_file.size() : 0;
    m_version = exists ? R2000VersionFromResourceName(image.resourceName) : 0;
    m_offset = 0;
    m_result = kR2000Ok;
    // The range is the size plus 7, so step numbers and bytes sent share one bar. For example, a
    // 100000-byte image gives a range of 100007, and during the chunks the value is 6 plus the
    // offset.
    emit progressRange(int(m_size + 7));
    emit progressValue(0);

    if (m_size < kMinimumImageSize) {
        end(kR2000Failed);
        return false;
    }
    // Without a getter the present version counts as 0.
    const int present = m_identity.r2000Version ? m_identity.r2000Version() : 0;
    // An older image goes on only after Yes, and a refusal returns without end, so no box and no
    // closing commands. An equal version ends as up to date, and a newer or unknown one goes on.
    if (m_version != 0 && m_version < present) {
        if (!options.allowDowngrade
            && m_prompts.ask(QStringLiteral("Warning: downgrade to older version ?"), UserPrompts::Buttons::YesNoCancel,
                          UserPrompts::Icon::Warning)
            != UserPrompts::Answer::Yes)
            return false;
    } else if (m_version != 0 && m_version == present) {
        end(kR2000UpToDate);
        return false;
    }
    if (!options.confirmed && !m_prompts.yesNo(QStringLiteral("The update will take several minutes. Start update now?")))
        return false;
    if (!m_file.open(QIODevice::ReadOnly)) {
        end(kR2000Failed);
        return false;
    }
    setStep(1);
    // Step 1 runs synchronously inside Start.
    runMachine();
    return true;
}

void R2000FirmwareUpdate::scheduleNext()
{
    // The next step when the window has handled what is waiting.
    if (m_step != 0)
        QTimer::singleShot(0, this, &R2000FirmwareUpdate::runMachine);
}

void R2000FirmwareUpdate::onDelay()
{
    // Timeouts in any other step are ignored.
    if (m_step == 3)
        setStep(4);
    else if (m_step == 5)
        setStep(6);
    else
        return;
    runMachine();
}

void R2000FirmwareUpdate::runMachine()
{
    switch (m_step) {
    case 1:
        if (send(CommandText(kCmdR2000Mode, QStringLiteral("00")))) {
            setStep(3);
        } else {
            // A reader that refuses mode "00" cannot pass images on to its module.
            end(kR2000NoUpdateMode);
            return;
        }
        break;
    case 3:
    case 5:
        break; // armed below
    case 4:
        send(CommandText(kCmdR2000Prepare)); // its outcome tells nothing
        setStep(5);
        break;
    case 6:
        if (!sendChunks()) {
            end(kR2000Failed);
            return;
        }
        setStep(7);
        break;
    case 7:
        emit progressValue(int(m_size + 7));
        end(kR2000Ok);
        return;
    default:
        return;
    }
    emit progressValue(int(m_step + m_offset));
    // Steps 3 and 5 wait for DelayTimer; the others go on at the next idle moment.
    if (m_step == 3 || m_step == 5) {
        // A timer that is already running is not restarted.
        if (!m_delayTimer.isActive())
            m_delayTimer.start(m_delayMs);
    } else {
        scheduleNext();
    }
}

bool R2000FirmwareUpdate::sendChunks()
{
    while (m_offset < m_size) {
        // Each chunk is read at m_offset, so the file position always matches the bytes sent.
        // Reaching the end of the file before m_size counts as failure.
        if (!m_file.isOpen() || !m_file.seek(m_offset))
            return false;
        const QByteArray bytes = m_file.read(kR2000ChunkBytes);
        if (bytes.isEmpty() || !send(R2000ChunkCommand(m_offset, bytes)))
            return false;
        // The offset advances by the bytes actually read, so a short last chunk finishes exactly
        // at m_size.
        m_offset += bytes.size();
        emit progressValue(int(m_step + m_offset));
    }
    return true;
}

void R2000FirmwareUpdate::end(int code)
{
    m_result = code;
    // The timer is stopped so no onDelay can run after the end.
    m_delayTimer.stop();
    // Nothing can reach a reader whose link went away; the closing commands
    // would only add a box each.
    bool endAnswered = false;
    // The pause follows only an answered end command, and mode "01" is sent only if the link
    // survived the pause.
    if (m_link.IsConnected()) {
        endAnswered = send(CommandText(kCmdR2000End));
        if (endAnswered) {
            QEventLoop loop;
            QTimer::singleShot(m_endPauseMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (m_link.IsConnected())
            send(CommandText(kCmdR2000Mode, QStringLiteral("01")));
    }
    // A module that refuses the end of a complete image has not taken it.
    if (code == kR2000Ok && !endAnswered)
        code = kR2000Failed;
    m_result = code;
    m_file.close();
    // The step goes back to 0 before the box, so running() is false while it shows and any queued
    // runMachine does nothing.
    setStep(0);
    switch (code) {
    case kR2000Ok:
        // The identity's version is updated only on success.
        if (m_identity.setR2000Version)
            m_identity.setR2000Version(m_version);
        m_prompts.information(QStringLiteral("Update successfully completed"));
        break;
    case kR2000UpToDate: m_prompts.information(QStringLiteral("R2000 firmware already up to date")); break;
    case kR2000NoUpdateMode:
        m_prompts.error(QStringLiteral("R2000 firmware cannot be updated. Please update reader firmware"));
        break;
    default: m_prompts.error(QStringLiteral("R2000 firmware failed")); break;
    }
    emit finished(code);
}
