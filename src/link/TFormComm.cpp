#include "TFormComm.h"

#include "CommandCodes.h"
#include "IniFile.h"
#include "UTools.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <limits>
#include <utility>

namespace {

const QString kSection = QStringLiteral("options");

// Tag values of CommTimeout: 0 pending or ended normally, 1 timed out. The
// link adds 2: the link went away while the command was awaited.
constexpr int kTagOk = 0;
constexpr int kTagTimedOut = 1;
constexpr int kTagLinkLost = 2;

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

const QList<int>& TFormComm::BaudRates()
{
    static const QList<int> rates{1200, 2400, 9600, 19200, 38400, 57600, 115200};
    return rates;
}

const QStringList& TFormComm::ProtocolNames()
{
    static const QStringList names{QStringLiteral("STANDARD"), QStringLiteral("OSDP")};
    return names;
}

TFormComm::TFormComm(UserPrompts* prompts, QObject* parent) : QObject(parent), m_prompts(prompts)
{
    m_receiveHandler = LinkReceiveHandler();

    CommTimeout.setSingleShot(false);
    // Coarse timers may fire up to 5 % early: a reader answering within its
    // time-out must not be counted late, a list read not cut short, nor a line
    // cut before 250 ms of quiet.
    CommTimeout.setTimerType(Qt::PreciseTimer);
    RxTimeout.setTimerType(Qt::PreciseTimer);
    GetListTimer.setTimerType(Qt::PreciseTimer);
    RxTimeout.setInterval(250);
    StartupTimer.setInterval(100);
    StartupTimer.setSingleShot(true);
    GetListTimer.setInterval(1000);
    PollTimer.setInterval(PollIntervalFor(CommPort::kDefaultBaudRate));

    connect(&CommTimeout, &QTimer::timeout, this, &TFormComm::OnCommTimeout);
    connect(&RxTimeout, &QTimer::timeout, this, &TFormComm::RxTimeoutTimer);
    connect(&StartupTimer, &QTimer::timeout, this, &TFormComm::OnStartupTimer);
    connect(&PollTimer, &QTimer::timeout, this, &TFormComm::OnPollTimer);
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
    m_lastReplyCode = ReplyCodeOf(line);
}

void TFormComm::DeliverLine(const QString& line)
{
    if (IsOsdp() || line != QLatin1String("DONE"))
        m_lastReplyText = line;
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
    m_rxCount = 0;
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
    if (byte >= 0x20 && byte <= 0x7F) {
        if (m_rxCount < static_cast<int>(sizeof m_rxBuffer))
            m_rxBuffer[m_rxCount++] = byte;
        m_rxIdleRestart = true;
        return;
    }
    if (byte == 0x0D && m_rxCount > 0) {
        const QString line = QString::fromLatin1(reinterpret_cast<const char*>(m_rxBuffer), m_rxCount);
        m_rxCount = 0;
        DeliverLine(line);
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
        && (reply.replyCode & 0x0FFF) == m_pendingCode;
    if (osdp::ReplyCompletes(reply, m_pendingCode) || failureOfPending)
        CompleteCommand();
    DeliverLine(reply.line);
}

void TFormComm::RxTimeoutTimer()
{
    RxTimeout.stop();
    if (m_rxCount > 0) {
        const QString fragment = QString::fromLatin1(reinterpret_cast<const char*>(m_rxBuffer), m_rxCount);
        m_rxCount = 0;
        ConsoleLog(QLatin1Char('*') + fragment + QLatin1Char('*'), kColorGreen);
    }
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

void TFormComm::ArmCommandTimeout(int timeoutMs, bool askOnError)
{
    CommTimeout.stop();
    m_commTimeoutTag = kTagOk;
    m_askOnError = askOnError;
    if (timeoutMs > 0) {
        CommTimeout.setInterval(timeoutMs);
        CommTimeout.start();
    }
}

void TFormComm::CompleteCommand() { CommTimeout.stop(); }

void TFormComm::FailPendingCommand()
{
    if (!CommTimeout.isActive())
        return;
    CommTimeout.stop();
    m_commTimeoutTag = kTagLinkLost;
}

bool TFormComm::SendCommand(const QString& text, int timeoutMs, bool askOnError)
{
    if (text.isEmpty())
        return true;
    m_lastCommandText = text;
    m_lastTimeout = timeoutMs;
    m_pendingCode = osdp::CommandCode(text);
    m_lastReplyCode = -1;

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
        wire = osdp::BuildOsdpCommand(text, m_pendingCode, m_deviceAddress, &err);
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
        PollTimer.stop();
    ConsoleLog(MaskSecrets(text), kColorOlive);
    const bool written = WritePort(wire);
    if (IsOsdp() && m_pollingEnabled)
        PollTimer.start();
    if (!written) {
        ConnectionLost();
        return false;
    }
    return WaitForCommand();
}

bool TFormComm::ResendLastCommand() { return SendCommand(m_lastCommandText, m_lastTimeout, true); }

bool TFormComm::WaitForCommand()
{
    if (!CommTimeout.isActive())
        return true;
    while (CommTimeout.isActive())
        ProcessEventsWhileWaiting();

    const int tag = m_commTimeoutTag;
    if (tag == kTagLinkLost)
        return false; // the status bar and the disconnect already told the user
    bool failed = tag == kTagTimedOut;
    if (!failed && m_pendingCode > 0) {
        const int status = m_lastReplyCode & 0xF000;
        failed = m_lastReplyCode >= 0 && (status == 0x5000 || status == 0x6000);
    }
    if (!failed)
        return true;
    if (!m_askOnError)
        return false;
    const QString text = QStringLiteral("Communication error: 0x%1\n\nClick Abort to abort\nClick ignore to skip and continue")
                             .arg(QString::number(m_pendingCode, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return prompts().ask(text, UserPrompts::Buttons::AbortIgnore, UserPrompts::Icon::Error)
        == UserPrompts::Answer::Ignore;
}

void TFormComm::OnCommTimeout()
{
    CommTimeout.stop();
    m_commTimeoutTag = kTagTimedOut;
    if (m_askOnError) {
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
    while (GetListTimer.isActive() && !endSeen())
        ProcessEventsWhileWaiting();
    GetListTimer.stop();
    return endSeen();
}

void TFormComm::GetListTimerTimer() { GetListTimer.stop(); }

// ---- OSDP -------------------------------------------------------------------------

int TFormComm::PollIntervalFor(int baud)
{
    if (baud <= 0)
        return 20;
    return std::max(20, static_cast<int>(std::lround(1000000.0 / baud)));
}

void TFormComm::StartPolling()
{
    PollTimer.setInterval(PollIntervalFor(m_port.BaudRate()));
    m_pollingEnabled = true;
    PollTimer.start();
}

void TFormComm::StopPolling()
{
    m_pollingEnabled = false;
    PollTimer.stop();
}

void TFormComm::OnPollTimer()
{
    if (!CommTimeout.isActive())
        PollDevice();
}

void TFormComm::PollDevice()
{
    if (!IsOsdp() || !m_pollingEnabled || CommTimeout.isActive() || m_deviceAddress >= 128 || m_deviceAddress < 0)
        return;
    m_osdpRx.clear();
    // A server still waiting for its reader has nobody to poll.
    if (!m_port.IsConnected())
        return;
    m_pendingCode = osdp::kPoll;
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
    PollTimer.stop();
    m_pendingCode = osdp::kComSet;
    m_lastReplyCode = -1;
    const bool written = WritePort(osdp::BuildComSet(m_deviceAddress, chosen));
    if (!written) {
        ConnectionLost();
        return -1;
    }
    if (m_pollingEnabled)
        PollTimer.start();
    if (WaitForCommand()) {
        m_deviceAddress = chosen;
        prompts().information(QStringLiteral("Device address changed to %1").arg(chosen));
        return 1;
    }
    prompts().error(QStringLiteral("Error: failed to change device address"));
    return -1;
}

// ---- connection ---------------------------------------------------------------------

void TFormComm::SetStatus(const QString& text)
{
    m_statusText = text;
    emit StatusChanged(text);
}

void TFormComm::SetPortName(const QString& name)
{
    const PortAddress address = ParsePortName(name);
    if (address == m_port.Address())
        return;
    const bool wasOpen = m_port.IsOpen();
    if (wasOpen)
        FailPendingCommand();
    m_port.Close();
    m_port.SetAddress(address);
    if (wasOpen)
        m_port.Open();
}

bool TFormComm::SelectPort(QString& port, int& baud, int& protocol, int& address)
{
    if (!m_selectorFactory)
        return false;
    std::unique_ptr<PortSelector> selector = m_selectorFactory();
    if (!selector)
        return false;
    QStringList rates;
    for (int r : BaudRates())
        rates << QString::number(r);
    QStringList addresses;
    for (int i = 0; i <= 126; ++i)
        addresses << QString::number(i);
    selector->ShowBaudrates(true, rates);
    selector->ShowProtocols(true, ProtocolNames());
    selector->ShowAddresses(true, addresses);
    selector->AllowTcp(true);
    selector->SetPort(GetPortName());
    selector->SetBaudrate(m_port.BaudRate());
    selector->SetProtocol(m_protocolIndex);
    selector->SetAddress(m_deviceAddress);
    if (!selector->Execute())
        return false;
    port = selector->GetPort().trimmed();
    baud = selector->GetBaudrate();
    protocol = selector->GetProtocol();
    address = selector->GetAddress();
    return !port.isEmpty();
}

bool TFormComm::Connect(bool quiet)
{
    m_quietConnect = quiet;
    m_startupSuppressed = false;
    if (m_port.IsOpen())
        Disconnect(false);
    if (m_port.IsOpen())
        return false;

    QString port;
    int baud = 0, protocol = 0, address = 0;
    if (!SelectPort(port, baud, protocol, address))
        return false;
    SetPortName(port);
    if (baud > 0)
        m_port.SetBaudRate(baud);
    SetProtocol(protocol);
    m_deviceAddress = address;

    emit ConnectStarting();

    m_receiveHandler = LinkReceiveHandler();
    ResetReceiveState();
    QString error;
    if (!m_port.Open(&error)) {
        QString text = QStringLiteral("Error: failed to open %1").arg(GetPortName());
        if (const QString hint = m_port.OpenFailureHint(); !hint.isEmpty())
            text += QLatin1Char('\n') + hint;
        prompts().error(text);
        return false;
    }
    if (m_port.IsTcp()) {
        SetStatus(m_port.IsServer() ? QStringLiteral("Waiting for incoming connection ...")
                                    : QStringLiteral("Trying to open communication ..."));
    } else {
        SetStatus(QStringLiteral("Connected with %1").arg(GetPortName()));
        StartupTimer.start();
    }
    return true;
}

void TFormComm::Disconnect(bool noStatus)
{
    emit DisconnectStarting();
    StopPolling();
    // A command still awaited ends as failed: it got no answer.
    FailPendingCommand();
    CompleteCommand();
    StartupTimer.stop();
    RxTimeout.stop();
    m_port.Close();
    ResetReceiveState();
    if (!noStatus)
        SetStatus(QStringLiteral("No connection"));
}

void TFormComm::CP1WsConnect()
{
    SetStatus(QStringLiteral("Connected with %1").arg(GetPortName()));
    StartupTimer.start();
}

void TFormComm::CP1WsAccept(const QString& peerIPv4)
{
    ResetReceiveState();
    SetStatus(QStringLiteral("Connected with %1:%2").arg(peerIPv4).arg(m_port.ListeningPort()));
    StartupTimer.start();
}

void TFormComm::CP1WsDisconnect()
{
    FailPendingCommand();
    StartupTimer.stop();
    RxTimeout.stop();
    ResetReceiveState();
    if (m_port.IsServer() && m_port.IsOpen()) {
        SetStatus(QStringLiteral("Waiting for incoming connection ..."));
    } else {
        // A client whose reader went away has nothing left open.
        Disconnect(false);
    }
    emit UpdateUIRequested();
}

void TFormComm::CP1WsError(int code, const QString& text)
{
    SetStatus(QStringLiteral("WinSock error: %1 %2").arg(code).arg(text));
    if (!m_port.IsConnected())
        FailPendingCommand();
    emit UpdateUIRequested();
}

void TFormComm::OnStartupTimer()
{
    StartupTimer.stop();
    if (m_startupSuppressed || !m_port.IsConnected())
        return;
    StartPolling();
    emit StartupDue(m_quietConnect);
}

void TFormComm::LoadSettings(const IniFile& ini)
{
    SetPortName(ini.readString(kSection, QStringLiteral("comport"), GetPortName()));
    const int baud = ini.readInteger(kSection, QStringLiteral("baudrate"), m_port.BaudRate());
    if (baud > 0)
        m_port.SetBaudRate(baud);
    SetProtocol(ini.readInteger(kSection, QStringLiteral("protindex"), kProtocolStandard));
    const int address = ini.readInteger(kSection, QStringLiteral("address"), 0);
    m_deviceAddress = address >= 0 && address <= 255 ? address : 0;
}

void TFormComm::SaveSettings(IniFile& ini) const
{
    ini.writeString(kSection, QStringLiteral("comport"), GetPortName());
    ini.writeInteger(kSection, QStringLiteral("baudrate"), m_port.BaudRate());
    ini.writeInteger(kSection, QStringLiteral("protindex"), m_protocolIndex);
    ini.writeInteger(kSection, QStringLiteral("address"), m_deviceAddress);
}
