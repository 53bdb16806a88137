// The connection manager of the communication module: port names, opening
// and closing the port, the Winsock events, the start-up timer and the
// settings of the connection.

#include "TFormComm.h"

#include "IniFile.h"
#include "UserPrompts.h"

#include <QDateTime>
#include <utility>

namespace {
// Both LoadSettings and SaveSettings use this one section, so each setting round-trips only while
// both keep the same key names under it.
const QString kSection = QStringLiteral("options");
} // namespace

const QList<int>& TFormComm::BaudRates()
{
    // These rates become the selector's baud list in this order. The static list is built once on
    // first call and shared by every caller.
    static const QList<int> rates{1200, 2400, 9600, 19200, 38400, 57600, 115200};
    return rates;
}

const QStringList& TFormComm::ProtocolNames()
{
    // The position in this list is the protocol number. SelectPort hands the selector
    // m_protocolIndex as a combo position and reads back the chosen position, so 0 is STANDARD and
    // 1 is OSDP.
    static const QStringList names{QStringLiteral("STANDARD"), QStringLiteral("OSDP")};
    return names;
}

// ---- connection ---------------------------------------------------------------------

void TFormComm::SetStatus(const QString& text)
{
    // The text is stored before the signal, so anything that reads m_statusText while handling
    // StatusChanged already sees the new text.
    m_statusText = text;
    emit StatusChanged(text);
}

void TFormComm::SetPortName(const QString& name)
{
    const PortAddress address = ParsePortName(name);
    // If the parsed address equals the current one, nothing happens, so an open port is not closed
    // and reopened for the same choice.
    if (address == m_port.Address())
        return;
    const bool wasOpen = m_port.IsOpen();
    // A command still waiting for an answer from the old port is failed before the port closes
    // under it.
    if (wasOpen)
        FailPendingCommand();
    m_port.Close();
    m_port.SetAddress(address);
    // Only a port that was open before is reopened on the new address, and the result of Open is
    // not checked here. Connect closes the port first, so its call never reopens.
    if (wasOpen)
        m_port.Open();
}

bool TFormComm::SelectPort(QString& port, int& baud, int& protocol, int& address)
{
    // Without a factory no choice can be made, so Connect returns false without opening anything.
    if (!m_selectorFactory)
        return false;
    std::unique_ptr<PortSelector> selector = m_selectorFactory();
    if (!selector)
        return false;
    QStringList rates;
    for (int r : BaudRates())
        rates << QString::number(r);
    QStringList addresses;
    // This offers 127 addresses, 0 to 126. A stored address outside them, such as 200 from
    // LoadSettings, is shown as 0 by the dialog.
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
    // On Cancel the out parameters are left untouched and Connect gives up.
    if (!selector->Execute())
        return false;
    port = selector->GetPort().trimmed();
    baud = selector->GetBaudrate();
    protocol = selector->GetProtocol();
    address = selector->GetAddress();
    // An empty port text counts as no choice even when OK was pressed.
    return !port.isEmpty();
}

bool TFormComm::Connect(bool quiet)
{
    // The user's own Connect ends an automatic reconnection.
    if (!m_reconnectAttempt)
        StopReconnecting();
    // This is kept for OnStartupTimer, which passes it on with StartupDue once the link is up.
    m_quietConnect = quiet;
    m_startupSuppressed = false;
    if (m_port.IsOpen())
        Disconnect(false);
    // If Disconnect could not close the port, Connect stops here rather than reconfigure a port
    // that is still open.
    if (m_port.IsOpen())
        return false;

    QString port;
    int baud = 0, protocol = 0, address = 0;
    if (!SelectPort(port, baud, protocol, address))
        return false;
    // The port is closed at this point, so SetPortName only changes the address. The baud,
    // protocol and address follow it.
    SetPortName(port);
    if (baud > 0)
        m_port.SetBaudRate(baud);
    SetProtocol(protocol);
    m_deviceAddress = address;
    ResetOsdpSession();

    emit ConnectStarting();

    m_receiveHandler = LinkReceiveHandler();
    // A fresh receive handler and state are in place before Open, so no bytes left over from an
    // earlier connection are read into the new one.
    ResetReceiveState();
    QString error;
    if (!m_port.Open(&error)) {
        // During automatic reconnection a failed open shows no prompt; OnReconnectTimer tries
        // again on a later tick.
        if (m_reconnectAttempt)
            return false; // the device is not back yet: the next attempt follows
        QString text = QStringLiteral("Error: failed to open %1").arg(GetPortName());
        if (const QString hint = m_port.OpenFailureHint(); !hint.isEmpty())
            text += QLatin1Char('\n') + hint;
        prompts().error(text);
        return false;
    }
    // For TCP an open port is not yet a connection, so the start-up timer waits for CP1WsConnect
    // (client) or CP1WsAccept (server). A serial port counts as connected at once.
    if (m_port.IsTcp()) {
        SetStatus(m_port.IsServer() ? QStringLiteral("Waiting for incoming connection ...")
                                    : QStringLiteral("Trying to open communication ..."));
    } else {
        SetStatus(QStringLiteral("Connected with %1").arg(GetPortName()));
        StartupTimer.start();
    }
    return true;
}

bool TFormComm::ConnectTo(const QString& portName, int baud, int protocol, int address, bool quiet)
{
    // The factory is swapped for one built from the given values, so Connect's SelectPort takes
    // them. The caller's factory is restored whatever Connect returns.
    PortSelectorFactory asking = std::exchange(m_selectorFactory, PresetPortChoice(portName, baud, protocol, address));
    const bool ok = Connect(quiet);
    m_selectorFactory = std::move(asking);
    return ok;
}

void TFormComm::Disconnect(bool noStatus)
{
    if (!m_reconnectAttempt)
        StopReconnecting();
    emit DisconnectStarting();
    StopPolling();
    // A command still awaited ends as failed: it got no answer.
    FailPendingCommand();
    CompleteCommand();
    // Both timers are stopped before Close, so neither start-up nor receive timeout fires for a
    // port that is gone.
    StartupTimer.stop();
    RxTimeout.stop();
    m_port.Close();
    ResetReceiveState();
    ResetOsdpSession();
    if (!noStatus)
        SetStatus(QStringLiteral("No connection"));
}

void TFormComm::CP1WsConnect()
{
    SetStatus(QStringLiteral("Connected with %1").arg(GetPortName()));
    StartupTimer.start();
    // The port is connected now, so OnReconnectTimer goes straight to its success branch: it stops
    // reconnecting, logs and emits Reconnected.
    if (m_reconnectWanted)
        OnReconnectTimer(); // says so and ends the reconnection
}

void TFormComm::CP1WsAccept(const QString& peerIPv4)
{
    ResetReceiveState();
    // Receive and session state are reset before the start-up timer runs for the new peer.
    ResetOsdpSession(); // another reader: a new session
    SetStatus(QStringLiteral("Connected with %1:%2").arg(peerIPv4).arg(m_port.ListeningPort()));
    StartupTimer.start();
}

void TFormComm::CP1WsDisconnect()
{
    FailPendingCommand();
    StartupTimer.stop();
    RxTimeout.stop();
    ResetReceiveState();
    ResetOsdpSession();
    // A server that is still listening only waits for the next peer. Anything else is torn down.
    if (m_port.IsServer() && m_port.IsOpen()) {
        SetStatus(QStringLiteral("Waiting for incoming connection ..."));
    } else {
        // A client whose reader went away has nothing left open.
        const bool reconnect = m_autoReconnect && !PortLent();
        // The choice is saved before Disconnect. StartReconnecting must come after Disconnect,
        // because Disconnect calls StopReconnecting.
        if (reconnect)
            RememberReconnectChoice();
        Disconnect(false);
        if (reconnect) {
            ConsoleLog(QStringLiteral("Error: connection lost"), kColorRed);
            StartReconnecting();
        }
    }
    emit UpdateUIRequested();
    // A firmware run on the lent port ends its wait now.
    if (m_portLent)
        emit PortLostWhileLent(QStringLiteral("connection closed"));
}

void TFormComm::CP1WsError(int code, const QString& text)
{
    SetStatus(QStringLiteral("WinSock error: %1 %2").arg(code).arg(text));
    // Errors on a link that is still connected leave the pending command waiting.
    if (!m_port.IsConnected())
        FailPendingCommand();
    if (m_reconnectWanted && !m_port.IsConnected())
        SetStatus(QStringLiteral("Connection lost, reconnecting to %1 ...").arg(m_reconnectTo.port));
    emit UpdateUIRequested();
}

// ---- automatic reconnection ------------------------------------------------------------

void TFormComm::SetAutoReconnect(bool on)
{
    m_autoReconnect = on;
    // Turning this on starts nothing; only a lost connection in CP1WsDisconnect starts
    // reconnecting.
    if (!on)
        StopReconnecting();
}

void TFormComm::RememberReconnectChoice()
{
    // This snapshot is what OnReconnectTimer hands to ConnectTo on every attempt.
    m_reconnectTo.port = GetPortName();
    m_reconnectTo.baud = m_port.BaudRate();
    m_reconnectTo.protocol = m_protocolIndex;
    m_reconnectTo.address = m_deviceAddress;
}

void TFormComm::StartReconnecting()
{
    m_reconnectWanted = true;
    // With 0 here the first tick always passes the 3000 ms check and tries at once.
    m_lastAttemptMs = 0;
    ReconnectTimer.start();
    SetStatus(QStringLiteral("Connection lost, reconnecting to %1 ...").arg(m_reconnectTo.port));
}

void TFormComm::StopReconnecting()
{
    m_reconnectWanted = false;
    ReconnectTimer.stop();
}

void TFormComm::OnReconnectTimer()
{
    // A tick that arrives after reconnection was stopped only stops the timer.
    if (!m_reconnectWanted) {
        ReconnectTimer.stop();
        return;
    }
    if (!m_port.IsConnected()) {
        // A firmware run that holds the port decides about it.
        if (PortLent())
            return;
        // A TCP connection under way gets a few seconds before it is tried anew.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        constexpr qint64 kTcpAttemptMs = 3000;
        // Example: an attempt at 10000 ms leaves a TCP port open but not connected. A tick at
        // 12000 is skipped (2000 < 3000), and a tick at 13000 tries again; Connect then closes the
        // half-open port first.
        if (m_port.IsOpen() && m_port.IsTcp() && now - m_lastAttemptMs < kTcpAttemptMs)
            return;
        m_lastAttemptMs = now;
        // While this flag is set, Connect and Disconnect keep the reconnection running and no
        // open-failure prompt appears.
        m_reconnectAttempt = true;
        const bool opened = ConnectTo(m_reconnectTo.port, m_reconnectTo.baud, m_reconnectTo.protocol,
                                      m_reconnectTo.address, true);
        m_reconnectAttempt = false;
        // A TCP client that is open but not yet connected also lands here. Its success comes later
        // through CP1WsConnect.
        if (!opened || !m_port.IsConnected()) {
            SetStatus(QStringLiteral("Connection lost, reconnecting to %1 ...").arg(m_reconnectTo.port));
            return;
        }
    }
    StopReconnecting();
    ConsoleLog(QStringLiteral("Reconnected with %1").arg(GetPortName()), kColorBlack);
    emit Reconnected();
    emit UpdateUIRequested();
}

void TFormComm::OnStartupTimer()
{
    StartupTimer.stop();
    // A suppressed start-up or a link already lost skips polling and StartupDue alike.
    if (m_startupSuppressed || !m_port.IsConnected())
        return;
    // A conforming device tells who it is and what it takes, once per connection.
    if (IsOsdpStandard() && !m_greeted) {
        GreetOsdpDevice();
        // The greeting can lose the link, so it is checked again before polling starts.
        if (!m_port.IsConnected())
            return;
    }
    // Polling is running before StartupDue, so the start-up sequence works on a polled link.
    StartPolling();
    emit StartupDue(m_quietConnect);
}

void TFormComm::LoadSettings(const IniFile& ini)
{
    // Each key defaults to the current value, so a missing key keeps what is set now.
    SetPortName(ini.readString(kSection, QStringLiteral("comport"), GetPortName()));
    const int baud = ini.readInteger(kSection, QStringLiteral("baudrate"), m_port.BaudRate());
    if (baud > 0)
        m_port.SetBaudRate(baud);
    SetProtocol(ini.readInteger(kSection, QStringLiteral("protindex"), kProtocolStandard));
    const int address = ini.readInteger(kSection, QStringLiteral("address"), 0);
    // Values outside 0 to 255 become 0; for example 300 is read as 0.
    m_deviceAddress = address >= 0 && address <= 255 ? address : 0;
    m_osdpDialect = ini.readBool(kSection, QStringLiteral("osdpstandard"), false) ? osdp::Dialect::Standard
                                                                               : osdp::Dialect::Maker;
    // A missing or false key turns reconnection off, which also stops a reconnection under way.
    SetAutoReconnect(ini.readBool(kSection, QStringLiteral("reconnect"), false));
}

void TFormComm::SaveSettings(IniFile& ini) const
{
    ini.writeString(kSection, QStringLiteral("comport"), GetPortName());
    ini.writeInteger(kSection, QStringLiteral("baudrate"), m_port.BaudRate());
    ini.writeInteger(kSection, QStringLiteral("protindex"), m_protocolIndex);
    ini.writeInteger(kSection, QStringLiteral("address"), m_deviceAddress);
    // Only a choice away from the default is kept: the files of the maker's
    // readers stay as they were.
    if (m_osdpDialect == osdp::Dialect::Standard)
        ini.writeBool(kSection, QStringLiteral("osdpstandard"), true);
    else
        ini.deleteKey(kSection, QStringLiteral("osdpstandard"));
    // As with osdpstandard, the key exists only when the option is on. LoadSettings' default of
    // false reads an absent key as off.
    if (m_autoReconnect)
        ini.writeBool(kSection, QStringLiteral("reconnect"), true);
    else
        ini.deleteKey(kSection, QStringLiteral("reconnect"));
}
