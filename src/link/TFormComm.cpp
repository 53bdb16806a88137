#include "TFormComm.h"

#include "CommandCodes.h"
#include "UTools.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

QString hex4(int code) { return QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')); }

QString refusalText(int code, int nakCode)
{
    return QStringLiteral("Error: the reader refused command 0x%1 (NAK %2: %3)")
        .arg(hex4(code), QString::number(nakCode, 16).toUpper().rightJustified(2, QLatin1Char('0')),
             osdp::NakReasonText(nakCode));
}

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
    ReconnectTimer.setInterval(kReconnectIntervalMs);
    connect(&ReconnectTimer, &QTimer::timeout, this, &TFormComm::OnReconnectTimer);
    GetListTimer.setInterval(1000);

    connect(&m_pending, &PendingCommand::timedOut, this, &TFormComm::OnCommTimeout);
    connect(&RxTimeout, &QTimer::timeout, this, &TFormComm::RxTimeoutTimer);
    connect(&StartupTimer, &QTimer::timeout, this, &TFormComm::OnStartupTimer);
    connect(&m_polling, &LinkPolling::pollDue, this, &TFormComm::OnPollTimer);
    connect(&GetListTimer, &QTimer::timeout, this, &TFormComm::GetListTimerTimer);

    m_exchange.setWriter([this](const QByteArray& bytes) { return WritePort(bytes); });
    connect(&m_exchange, &osdp::Exchange::replied, this, &TFormComm::HandleOsdpReply);
    connect(&m_exchange, &osdp::Exchange::gaveUp, this,
            [this](osdp::Exchange::Purpose purpose, uint8_t) { OnOsdpGaveUp(purpose); });
    connect(&m_exchange, &osdp::Exchange::note, this, [this](const QString& text) { ConsoleLog(text, kColorRed); });
    connect(&m_exchange, &osdp::Exchange::writeFailed, this, &TFormComm::ConnectionLost);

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

void TFormComm::SetPortLent(bool lent)
{
    m_portLent = lent;
    if (lent) {
        m_lostWhileLent = false;
        return;
    }
    // Lost meanwhile: the borrower has said so; what is left is closing (and
    // reconnecting, when that is wanted).
    if (std::exchange(m_lostWhileLent, false)) {
        const bool reconnect = m_autoReconnect;
        if (reconnect)
            RememberReconnectChoice();
        Disconnect(false);
        if (reconnect)
            StartReconnecting();
        emit UpdateUIRequested();
    }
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
    m_pending.ForgetLateAnswers();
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
    // Checked there; the sound replies come back through HandleOsdpReply.
    m_exchange.onPacket(packet);
}

void TFormComm::HandleOsdpReply(const osdp::Reply& reply, osdp::Exchange::Purpose purpose)
{
    using Purpose = osdp::Exchange::Purpose;
    if (reply.rawReaderNumber >= 0)
        m_rawReaderNumber = reply.rawReaderNumber;
    if (purpose == Purpose::Link) {
        m_linkReply = reply;
        m_linkExchangeDone = true;
        return;
    }
    if (purpose == Purpose::Command && reply.kind == osdp::kCom)
        m_comReport = reply;
    // Only the reply to the pending command's own packet (or, once the device
    // acknowledged it, to the polls that fetch its answer) can end it: a late
    // reply to an earlier command never does.
    const bool answersPending
        = m_pending.IsPending() && (purpose == Purpose::Command || (purpose == Purpose::Poll && m_awaitingMfgRep));
    bool pollAgain = false;
    if (answersPending) {
        const int code = m_pending.pendingCode;
        // A failure reply (status 5 or 6) to the pending command ends it as
        // well, so it is judged as failed at once instead of timing out.
        const bool failureOfPending = reply.kind == osdp::kMfgRep && reply.replyCode >= 0
            && ((reply.replyCode & 0xF000) == 0x5000 || (reply.replyCode & 0xF000) == 0x6000)
            && (reply.replyCode & 0x0FFF) == code;
        if (reply.kind == osdp::kNak && purpose == Purpose::Command) {
            m_awaitingMfgRep = false;
            m_pending.MarkRefused(reply.nakCode);
            DeliverLine(reply.line);
            ConsoleLog(refusalText(code, reply.nakCode), kColorRed);
            return;
        }
        if (osdp::ReplyCompletes(reply, code) || failureOfPending) {
            CompleteCommand();
            // Ended before its line is delivered: the command is judged by this reply.
            m_pending.JudgeBy(reply.replyCode);
        } else if (IsOsdpStandard() && (m_awaitingMfgRep || (reply.kind == osdp::kAck && code != osdp::kComSet))) {
            // Acknowledged: the answer is pending and comes with a poll.
            m_awaitingMfgRep = true;
            pollAgain = true;
        }
    }
    DeliverLine(reply.line);
    if (pollAgain)
        QTimer::singleShot(PollIntervalFor(BaudRate()), this, [this] {
            if (m_awaitingMfgRep)
                PollDevice();
        });
}

void TFormComm::OnOsdpGaveUp(osdp::Exchange::Purpose purpose)
{
    // A command that got no sound reply ends by its own time-out.
    if (purpose == osdp::Exchange::Purpose::Link)
        m_linkExchangeDone = true;
}

bool TFormComm::WaitForLineFree()
{
    while (m_exchange.busy() && m_port.IsConnected())
        ProcessEventsWhileWaiting();
    return m_port.IsConnected();
}

void TFormComm::ResetOsdpSession()
{
    m_exchange.reset(m_osdpDialect, m_deviceAddress);
    m_awaitingMfgRep = false;
    m_deviceMaxPacket = osdp::kSendCapacity;
    m_greeted = false;
    m_comReport.reset();
    m_linkExchangeDone = true;
}

std::optional<osdp::Reply> TFormComm::LinkExchange(uint8_t command, const QByteArray& data)
{
    if (!WaitForLineFree())
        return std::nullopt;
    m_linkReply.reset();
    m_linkExchangeDone = false;
    if (!m_exchange.send(command, data, osdp::Exchange::Purpose::Link)) {
        ConnectionLost();
        return std::nullopt;
    }
    while (!m_linkExchangeDone && m_port.IsConnected())
        ProcessEventsWhileWaiting();
    return m_linkReply;
}

void TFormComm::GreetOsdpDevice()
{
    m_greeted = true;
    const auto refused = [](const osdp::Reply& r) {
        return r.kind == osdp::kNak ? QStringLiteral("NAK %1: %2")
                                          .arg(QString::number(r.nakCode, 16).toUpper().rightJustified(2, QLatin1Char('0')),
                                               osdp::NakReasonText(r.nakCode))
                                    : QStringLiteral("reply 0x%1").arg(QString::number(r.kind, 16).toUpper());
    };
    const std::optional<osdp::Reply> id = LinkExchange(osdp::kId, QByteArray(1, '\0'));
    if (id && id->kind == osdp::kPdId && id->data.size() >= 12) {
        const auto b = [&](int i) { return static_cast<uint8_t>(id->data.at(i)); };
        const quint32 serial = b(5) | (b(6) << 8) | (b(7) << 16) | (quint32(b(8)) << 24);
        ConsoleLog(QStringLiteral("OSDP device: vendor %1, model %2, version %3, serial number %4, firmware %5.%6.%7")
                       .arg(BytesToHexText(reinterpret_cast<const uint8_t*>(id->data.constData()), 3, true))
                       .arg(b(3))
                       .arg(b(4))
                       .arg(serial)
                       .arg(b(9))
                       .arg(b(10))
                       .arg(b(11)),
                   kColorBlack);
    } else if (id) {
        ConsoleLog(QStringLiteral("OSDP device: no identification (%1)").arg(refused(*id)), kColorRed);
    }
    if (!m_port.IsConnected())
        return;
    const std::optional<osdp::Reply> cap = LinkExchange(osdp::kCap, QByteArray(1, '\0'));
    if (cap && cap->kind == osdp::kPdCap) {
        // Triplets: function code, compliance, number.
        QStringList facts;
        int functions = 0;
        for (int i = 0; i + 2 < cap->data.size(); i += 3, ++functions) {
            const int function = static_cast<uint8_t>(cap->data.at(i));
            const int compliance = static_cast<uint8_t>(cap->data.at(i + 1));
            const int number = static_cast<uint8_t>(cap->data.at(i + 2));
            if (function == 8) {
                facts << (compliance ? QStringLiteral("CRC") : QStringLiteral("checksum only"));
            } else if (function == 10) {
                const int size = compliance | (number << 8);
                facts << QStringLiteral("receive buffer %1 bytes").arg(size);
                // Its largest packet bounds ours (a nonsensical size is ignored).
                if (size >= 16)
                    m_deviceMaxPacket = std::min(osdp::kSendCapacity, size);
            } else if (function == 11) {
                facts << QStringLiteral("largest message %1 bytes").arg(compliance | (number << 8));
            }
        }
        facts << QStringLiteral("%1 functions").arg(functions);
        ConsoleLog(QStringLiteral("OSDP capabilities: %1").arg(facts.join(QStringLiteral(", "))), kColorBlack);
    } else if (cap) {
        ConsoleLog(QStringLiteral("OSDP capabilities: not reported (%1)").arg(refused(*cap)), kColorRed);
    }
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

void TFormComm::CompleteCommand()
{
    if (!m_pending.EndIsTheAwaitedOne())
        return;
    m_awaitingMfgRep = false;
    m_pending.Complete();
}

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
        wire = osdp::MfgData(text, m_pending.pendingCode, &err);
        // Header, data and CRC must fit the device's receive buffer.
        if (err == osdp::BuildError::None && 6 + wire.size() + 2 > m_deviceMaxPacket)
            err = osdp::BuildError::TooLong;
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

    if (IsOsdp()) {
        // One packet on the line at a time: a poll still awaiting its reply
        // goes first.
        m_polling.pause();
        if (!WaitForLineFree()) {
            prompts().error(QStringLiteral("Error: no connection"));
            return false;
        }
    }

    if (timeoutMs > 0)
        ArmCommandTimeout(timeoutMs, askOnError);

    ConsoleLog(MaskSecrets(text), kColorOlive);
    bool written = false;
    if (IsOsdp()) {
        m_awaitingMfgRep = false;
        // The standard's device answers each packet within its reply time
        // (retries follow); the maker's reader may take the command's time.
        const int replyMs = !IsOsdpStandard() && timeoutMs > 0 ? timeoutMs + osdp::Exchange::kReplyTimeoutMs
                                                                : osdp::Exchange::kReplyTimeoutMs;
        written = m_exchange.send(osdp::kMfg, wire, osdp::Exchange::Purpose::Command, replyMs);
    } else {
        written = WritePort(wire);
    }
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
    if (m_pending.end() == PendingCommand::End::Refused) {
        // Said in the console already; asking shows it in the box.
        if (!m_pending.askOnError)
            return false;
        const QString text = refusalText(m_pending.pendingCode, m_pending.nakCode())
            + QStringLiteral("\n\nClick Abort to abort\nClick ignore to skip and continue");
        return prompts().ask(text, UserPrompts::Buttons::AbortIgnore, UserPrompts::Icon::Error)
            == UserPrompts::Answer::Ignore;
    }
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
    m_pending.MarkTimedOut(!IsOsdp());
    m_awaitingMfgRep = false;
    // Its packet is given up: the poll below must not share the line with it.
    if (m_exchange.outstanding() == osdp::Exchange::Purpose::Command)
        m_exchange.abandon();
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
    if (m_portLent) {
        if (!m_lostWhileLent) {
            m_lostWhileLent = true;
            ConsoleLog(QStringLiteral("Error: connection lost"), kColorRed);
            emit PortLostWhileLent(QStringLiteral("connection lost"));
        }
        return;
    }
    const bool reconnect = m_autoReconnect && !PortLent();
    if (reconnect)
        RememberReconnectChoice();
    Disconnect(false);
    if (reconnect) {
        // Unattended: no box to click away, the console and status bar say it.
        ConsoleLog(QStringLiteral("Error: connection lost"), kColorRed);
        StartReconnecting();
    }
    emit UpdateUIRequested();
    if (!reconnect)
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
    if (!m_pending.IsPending() || m_awaitingMfgRep)
        PollDevice();
}

void TFormComm::PollDevice()
{
    if (!IsOsdp() || m_deviceAddress >= 128 || m_deviceAddress < 0)
        return;
    // A command awaited is not disturbed, unless its answer is to be fetched.
    if (!m_awaitingMfgRep && (!m_polling.enabled() || m_pending.IsPending()))
        return;
    // One packet on the line at a time.
    if (m_exchange.busy())
        return;
    m_osdpRx.clear();
    // A server still waiting for its reader has nobody to poll.
    if (!m_port.IsConnected())
        return;
    if (!m_pending.IsPending())
        m_pending.pendingCode = osdp::kPoll;
    if (!m_exchange.send(osdp::kPoll, {}, osdp::Exchange::Purpose::Poll))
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
    m_polling.pause();
    if (!WaitForLineFree()) {
        prompts().error(QStringLiteral("Error: no connection"));
        return -1;
    }
    constexpr int kTimeoutMs = 5000;
    ArmCommandTimeout(kTimeoutMs, true);
    m_pending.pendingCode = osdp::kComSet;
    m_pending.lastReplyCode = -1;
    m_comReport.reset();
    // The maker's readers take the address alone; the standard adds the rate.
    const bool standard = IsOsdpStandard();
    const QByteArray data = standard ? osdp::ComSetData(chosen, BaudRate()) : QByteArray(1, static_cast<char>(chosen & 0xFF));
    const bool written = m_exchange.send(osdp::kComSet, data, osdp::Exchange::Purpose::Command,
                                         standard ? osdp::Exchange::kReplyTimeoutMs
                                                  : kTimeoutMs + osdp::Exchange::kReplyTimeoutMs);
    if (!written) {
        ConnectionLost();
        return -1;
    }
    ResumePolling();
    if (WaitForCommand()) {
        int address = chosen;
        // The device says where it now listens, and at which rate.
        if (standard && m_comReport && m_comReport->data.size() >= 5) {
            const QByteArray& d = m_comReport->data;
            address = static_cast<uint8_t>(d.at(0)) & 0x7F;
            const int baud = static_cast<int>(static_cast<uint8_t>(d.at(1)) | (static_cast<uint8_t>(d.at(2)) << 8)
                                              | (static_cast<uint8_t>(d.at(3)) << 16)
                                              | (quint32(static_cast<uint8_t>(d.at(4))) << 24));
            if (baud > 0 && baud != BaudRate() && !m_port.IsTcp()) {
                SetBaudRate(baud);
                if (m_polling.enabled())
                    StartPolling();
                ConsoleLog(QStringLiteral("OSDP: the device now talks at %1 baud").arg(baud), kColorBlack);
            }
        }
        m_deviceAddress = address;
        // A new address is a new session: its sequence starts at 0 again.
        m_exchange.reset(m_osdpDialect, address);
        prompts().information(QStringLiteral("Device address changed to %1").arg(address));
        return 1;
    }
    prompts().error(QStringLiteral("Error: failed to change device address"));
    return -1;
}
