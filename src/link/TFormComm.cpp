#include "TFormComm.h"

#include "CommandCodes.h"
#include "UTools.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDateTime>
#include <QTime>
#include <limits>
#include <utility>

namespace {

void processEventsOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The console's time stamp "hh:mm:ss.zzz" and a TAB. Asking for the local
// time reads the time-zone file each time, and a reader reporting tags logs a
// line every few ms: the local time of a second is asked once, when the
// second begins (zone and daylight-saving changes fall on whole seconds).
QString consoleStamp()
{
    static qint64 stampSecond = std::numeric_limits<qint64>::min();
    static int secondOfDay = -1;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
    if (second != stampSecond) {
        const QTime local = QDateTime::fromMSecsSinceEpoch(second * 1000).time();
        secondOfDay = local.isValid() ? local.msecsSinceStartOfDay() / 1000 : -1;
        stampSecond = second;
    }
    if (secondOfDay < 0)
        return {};
    const int ms = int(now - second * 1000);
    const int fields[4] = {secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, ms};
    char16_t text[13];
    char16_t* out = text;
    for (int i = 0; i < 3; ++i) {
        *out++ = char16_t(u'0' + fields[i] / 10);
        *out++ = char16_t(u'0' + fields[i] % 10);
        *out++ = i < 2 ? u':' : u'.';
    }
    *out++ = char16_t(u'0' + ms / 100);
    *out++ = char16_t(u'0' + ms / 10 % 10);
    *out++ = char16_t(u'0' + ms % 10);
    *out++ = u'\t';
    return QString(reinterpret_cast<const QChar*>(text), 13);
}

} // namespace

TFormComm::TFormComm(UserPrompts* prompts, QObject* parent) : QObject(parent), m_prompts(prompts)
{
    m_receiveHandler = LinkReceiveHandler();

    // Coarse timers may fire up to 5 % early: a list read must not be cut
    // short, nor a line cut before 250 ms of quiet.
    RxTimeout.setTimerType(Qt::PreciseTimer);
    GetListTimer.setTimerType(Qt::PreciseTimer);
    RxTimeout.setInterval(250);
    StartupTimer.setInterval(100);
    StartupTimer.setSingleShot(true);
    GetListTimer.setInterval(1000);

    connect(&m_pending, &PendingCommand::timedOut, this, &TFormComm::OnCommTimeout);
    connect(&RxTimeout, &QTimer::timeout, this, &TFormComm::RxTimeoutTimer);
    connect(&StartupTimer, &QTimer::timeout, this, &TFormComm::OnStartupTimer);
    connect(&m_polling, &LinkPolling::pollDue, this, &TFormComm::OnPollTimer);
    connect(&GetListTimer, &QTimer::timeout, this, &TFormComm::GetListTimerTimer);

    connect(&m_port, &CommPort::BytesReceived, this, [this](const QByteArray& bytes) {
        // Handled from a posted event, not inside the port's read signal: a
        // socket does not signal new data again while a slot of that signal
        // still runs, and a line's handler may wait for more.
        m_portInbox.append(bytes);
        if (!m_inboxPosted) {
            m_inboxPosted = true;
            QMetaObject::invokeMethod(this, &TFormComm::HandlePortInbox, Qt::QueuedConnection);
        }
    });
    connect(&m_port, &CommPort::WsConnected, this, &TFormComm::CP1WsConnect);
    connect(&m_port, &CommPort::WsAccepted, this, &TFormComm::CP1WsAccept);
    connect(&m_port, &CommPort::WsDisconnected, this, &TFormComm::CP1WsDisconnect);
    connect(&m_port, &CommPort::WsError, this, &TFormComm::CP1WsError);
    connect(&m_port, &CommPort::DeviceLost, this, [this](const QString&) {
        // During a write the failed write itself reports the loss.
        if (!m_writing)
            ConnectionLost();
    });
}

TFormComm::~TFormComm()
{
    m_dispatcher = nullptr;
    m_receiveHandler = nullptr;
    m_port.disconnect(this);
    m_port.Close();
}

UserPrompts& TFormComm::prompts()
{
    if (m_prompts)
        return *m_prompts;
    if (!m_fallbackPrompts)
        m_fallbackPrompts = std::make_unique<RulePrompts>();
    return *m_fallbackPrompts;
}

// ---- reply delivery -----------------------------------------------------------

int TFormComm::ReplyCodeOf(const QString& line)
{
    uint8_t bytes[kReplyBufferSize];
    int count = 0;
    if (!DecodeReplyBytes(line, bytes, count) || count < 2)
        return 0;
    return bytes[0] * 256 + bytes[1];
}

void TFormComm::BasicDispatch(const QString& line)
{
    if (!line.isEmpty())
        ConsoleLog(line, kColorGreen);
    if (line == QLatin1String("DONE")) {
        CompleteCommand();
        return;
    }
    if (line.startsWith(QLatin1String("START"))) {
        StartupTimer.start();
        return;
    }
    if (line.startsWith(QLatin1String("TEST")))
        return;
    m_pending.lastReplyCode = ReplyCodeOf(line);
}

void TFormComm::DeliverLine(const QString& line)
{
    if (IsOsdp() || line != QLatin1String("DONE"))
        m_pending.lastReplyText = line;
    if (m_dispatcher)
        m_dispatcher(line);
    else
        BasicDispatch(line);
}

TFormComm::ReceiveHandler TFormComm::LinkReceiveHandler()
{
    return [this](const QByteArray& bytes) { CP1TriggerAvail(bytes); };
}

TFormComm::ReceiveHandler TFormComm::SetReceiveHandler(ReceiveHandler handler)
{
    ReceiveHandler previous = std::move(m_receiveHandler);
    m_receiveHandler = std::move(handler);
    return previous;
}

void TFormComm::HandlePortInbox()
{
    m_inboxPosted = false;
    if (m_portInbox.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_portInbox, QByteArray());
    emit PortBytesReceived(bytes);
    if (m_receiveHandler)
        m_receiveHandler(bytes);
}

void TFormComm::CP1TriggerAvail(const QByteArray& bytes)
{
    m_rxQueue.append(bytes);
    DrainReceiveQueue();
}

void TFormComm::DrainReceiveQueue()
{
    // Re-entrant on purpose: a line's handler may wait (a modal box, a command
    // of its own), and the bytes behind that line, or arriving meanwhile, are
    // handled from inside that wait. All levels share one read position, so
    // lines keep their order and each byte is handled once.
    while (m_rxPos < m_rxQueue.size()) {
        const auto byte = static_cast<uint8_t>(m_rxQueue.at(m_rxPos++));
        if (IsOsdp())
            HandleOsdpByte(byte);
        else
            HandleStandardByte(byte);
    }
    m_rxQueue.clear();
    m_rxPos = 0;
    // Bytes of one chunk arrive together: one restart of the idle timer serves them all.
    if (m_rxIdleRestart) {
        m_rxIdleRestart = false;
        RxTimeout.start();
    }
}

void TFormComm::ResetReceiveState()
{
    // Bytes of a connection that ended are not handled any more, also not by
    // a drain that is still running further up the stack.
    m_portInbox.clear();
    m_rxQueue.clear();
    m_rxPos = 0;
    m_lines.clear();
    m_osdpRx.clear();
}

void TFormComm::ProcessEventsWhileWaiting()
{
    // Bytes already received but not yet handled come first: no event would
    // announce them again.
    if (m_rxPos < m_rxQueue.size())
        DrainReceiveQueue();
    else
        processEventsOnce();
}

void TFormComm::HandleStandardByte(uint8_t byte)
{
    switch (m_lines.feed(byte)) {
    case LineAssembler::Fed::Character:
        m_rxIdleRestart = true;
        break;
    case LineAssembler::Fed::LineEnded:
        DeliverLine(m_lines.takeLine());
        break;
    case LineAssembler::Fed::Dropped:
        break;
    }
}

void TFormComm::HandleOsdpByte(uint8_t byte)
{
    if (!m_osdpRx.feed(byte))
        return;
    const QByteArray packet = m_osdpRx.packet();
    m_osdpRx.clear();
    const osdp::Reply reply = osdp::ParseOsdpReply(packet);
    if (reply.rawReaderNumber >= 0)
        m_rawReaderNumber = reply.rawReaderNumber;
    // A failure reply (status 5 or 6) to the pending command ends it as well,
    // so it is judged as failed at once instead of timing out.
    const bool failureOfPending = reply.kind == osdp::kMfgRep && reply.replyCode >= 0
        && ((reply.replyCode & 0xF000) == 0x5000 || (reply.replyCode & 0xF000) == 0x6000)
        && (reply.replyCode & 0x0FFF) == m_pending.pendingCode;
    if (osdp::ReplyCompletes(reply, m_pending.pendingCode) || failureOfPending)
        CompleteCommand();
    DeliverLine(reply.line);
}

void TFormComm::RxTimeoutTimer()
{
    RxTimeout.stop();
    if (m_lines.hasPartial())
        ConsoleLog(QLatin1Char('*') + m_lines.takeLine() + QLatin1Char('*'), kColorGreen);
}

// ---- console ------------------------------------------------------------------

void TFormComm::ConsoleLog(const QString& text, quint32 rgb)
{
    QString t = text;
    t.replace(QChar(0), QLatin1Char(' '));
    qsizetype start = 0;
    qsizetype end = t.size();
    while (start < end && t.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && t.at(end - 1).unicode() <= 0x20)
        --end;
    QString line = consoleStamp();
    line.append(QStringView(t).mid(start, end - start));
    emit ConsoleLine(line, rgb);
}

QString TFormComm::MaskSecrets(const QString& commandText)
{
    const int keep = SecretPayloadStart(osdp::CommandCode(commandText));
    if (keep < 0 || commandText.size() <= keep)
        return commandText;
    return commandText.left(keep) + QString(commandText.size() - keep, QLatin1Char('*'));
}

// ---- command transport ----------------------------------------------------------

void TFormComm::ArmCommandTimeout(int timeoutMs, bool askOnError) { m_pending.Arm(timeoutMs, askOnError); }

void TFormComm::CompleteCommand() { m_pending.Complete(); }

void TFormComm::FailPendingCommand() { m_pending.FailLinkLost(); }

void TFormComm::ResumePolling()
{
    if (IsOsdp())
        m_polling.resume();
}

bool TFormComm::SendCommand(const QString& text, int timeoutMs, bool askOnError)
{
    if (text.isEmpty())
        return true;
    m_pending.Record(text, timeoutMs, osdp::CommandCode(text));

    if (!m_port.IsConnected()) {
        prompts().error(QStringLiteral("Error: no connection"));
        return false;
    }
    if (!WaitForCommand())
        return false;
    if (!m_port.IsConnected()) {
        // The link went away while the earlier command was awaited.
        prompts().error(QStringLiteral("Error: no connection"));
        return false;
    }

    QByteArray wire;
    if (IsOsdp()) {
        osdp::BuildError err = osdp::BuildError::None;
        wire = osdp::BuildOsdpCommand(text, m_pending.pendingCode, m_deviceAddress, &err);
        if (err != osdp::BuildError::None) {
            // Refused before anything is armed or sent; the link stays up.
            prompts().error(err == osdp::BuildError::BadHex
                                ? QStringLiteral("Error: invalid command %1").arg(MaskSecrets(text))
                                : QStringLiteral("Error: command too long"));
            return false;
        }
    } else {
        wire = text.toLatin1() + "\r\n";
    }

    if (timeoutMs > 0)
        ArmCommandTimeout(timeoutMs, askOnError);

    if (IsOsdp())
        m_polling.pause();
    ConsoleLog(MaskSecrets(text), kColorOlive);
    const bool written = WritePort(wire);
    ResumePolling();
    if (!written) {
        ConnectionLost();
        return false;
    }
    return WaitForCommand();
}

bool TFormComm::ResendLastCommand()
{
    return SendCommand(m_pending.lastCommandText, m_pending.lastTimeout, true);
}

bool TFormComm::WaitForCommand()
{
    if (!m_pending.IsPending())
        return true;
    while (m_pending.IsPending())
        ProcessEventsWhileWaiting();

    if (m_pending.end() == PendingCommand::End::LinkLost)
        return false; // the status bar and the disconnect already told the user
    const bool failed = m_pending.end() == PendingCommand::End::TimedOut || m_pending.FailedByReply();
    if (!failed)
        return true;
    if (!m_pending.askOnError)
        return false;
    const QString text = QStringLiteral("Communication error: 0x%1\n\nClick Abort to abort\nClick ignore to skip and continue")
                             .arg(QString::number(m_pending.pendingCode, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return prompts().ask(text, UserPrompts::Buttons::AbortIgnore, UserPrompts::Icon::Error)
        == UserPrompts::Answer::Ignore;
}

void TFormComm::OnCommTimeout()
{
    m_pending.MarkTimedOut();
    if (m_pending.askOnError) {
        const auto answer = prompts().ask(QStringLiteral("Error: communication timeout"),
                                          UserPrompts::Buttons::CancelRetry, UserPrompts::Icon::Error);
        if (answer == UserPrompts::Answer::Retry)
            ResendLastCommand();
    }
    PollDevice();
}

bool TFormComm::WritePort(const QByteArray& bytes)
{
    m_writing = true;
    const bool ok = m_port.Write(bytes);
    m_writing = false;
    return ok;
}

void TFormComm::ConnectionLost()
{
    Disconnect(false);
    emit UpdateUIRequested();
    prompts().error(QStringLiteral("Error: connection lost"));
}

bool TFormComm::WaitForListRead(int watchdogMs, const std::function<bool()>& endSeen)
{
    GetListTimer.setInterval(watchdogMs);
    GetListTimer.start();
    // A link lost meanwhile brings no further line: no need to wait it out.
    while (GetListTimer.isActive() && !endSeen() && m_port.IsOpen())
        ProcessEventsWhileWaiting();
    GetListTimer.stop();
    return endSeen();
}

void TFormComm::GetListTimerTimer() { GetListTimer.stop(); }

// ---- OSDP -------------------------------------------------------------------------

void TFormComm::StartPolling() { m_polling.start(m_port.BaudRate()); }

void TFormComm::StopPolling() { m_polling.stop(); }

void TFormComm::OnPollTimer()
{
    if (!m_pending.IsPending())
        PollDevice();
}

void TFormComm::PollDevice()
{
    if (!IsOsdp() || !m_polling.enabled() || m_pending.IsPending() || m_deviceAddress >= 128 || m_deviceAddress < 0)
        return;
    m_osdpRx.clear();
    // A server still waiting for its reader has nobody to poll.
    if (!m_port.IsConnected())
        return;
    m_pending.pendingCode = osdp::kPoll;
    if (!WritePort(osdp::BuildPoll(m_deviceAddress)))
        ConnectionLost();
}

int TFormComm::ChangeDeviceAddress()
{
    QStringList items;
    for (int i = 0; i <= 126; ++i)
        items << QString::number(i);
    const int chosen = prompts().selectFromList(QString(), QStringLiteral("OSDP device address"), items,
                                                m_deviceAddress >= 0 && m_deviceAddress <= 126 ? m_deviceAddress : -1);
    if (chosen < 0 || chosen == m_deviceAddress)
        return 0;
    if (!m_port.IsConnected()) {
        prompts().error(QStringLiteral("Error: no connection"));
        return -1;
    }
    ArmCommandTimeout(5000, true);
    m_polling.pause();
    m_pending.pendingCode = osdp::kComSet;
    m_pending.lastReplyCode = -1;
    const bool written = WritePort(osdp::BuildComSet(m_deviceAddress, chosen));
    if (!written) {
        ConnectionLost();
        return -1;
    }
    ResumePolling();
    if (WaitForCommand()) {
        m_deviceAddress = chosen;
        prompts().information(QStringLiteral("Device address changed to %1").arg(chosen));
        return 1;
    }
    prompts().error(QStringLiteral("Error: failed to change device address"));
    return -1;
}
