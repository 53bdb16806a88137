#pragma once
// The communication module: owns the one port to the reader and the pending
// command. Everything above the link speaks command texts and reply lines;
// STANDARD and OSDP differ only inside the link.
//
// TFormComm is the link's face; its concerns live in units of their own:
//  - CommPort / PortTransport: the transport (serial, TCP client or server);
//  - LineAssembler and osdp::PacketAssembler: reply lines out of the bytes;
//  - PendingCommand: the awaited command, its time-out and outcome;
//  - LinkPolling: the OSDP poll timer;
//  - osdp::Exchange: one OSDP packet on the line at a time, replies checked,
//    the standard dialect's sequence numbers and retries;
//  - the connection manager (Connect, Disconnect, port names, Winsock
//    events, the settings): TFormCommConnection.cpp.
//
// Threading: everything happens on the GUI thread. SendCommand waits in a
// nested event loop, so replies, timers and user input are handled while a
// command is awaited; a command sent from such a handler first waits for the
// one that is pending.
//
// Collaborators (all optional, set by the reader session or a tool):
//  - UserPrompts: every box of the link (errors, Cancel/Retry, Abort/Ignore).
//  - the reply dispatcher: gets every reply line; without one, BasicDispatch.
//  - a PortSelector factory: the port dialog of Connect.
// The start-up sequence after a connection belongs to the reader
// configuration: the link polls and then signals StartupDue.

#include "CommPort.h"
#include "LineAssembler.h"
#include "LinkPolling.h"
#include "OsdpExchange.h"
#include "OsdpFraming.h"
#include "PendingCommand.h"
#include "PortSelector.h"
#include "ReaderLink.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class IniFile;
class UserPrompts;

// Console colours as 0xRRGGBB.
constexpr quint32 kColorOlive = 0x808000; // sent commands
constexpr quint32 kColorGreen = 0x008000; // reply lines and fragments
constexpr quint32 kColorRed = 0x800000;
constexpr quint32 kColorBlack = 0x000000;

// Protocol indexes.
constexpr int kProtocolStandard = 0;
constexpr int kProtocolOsdp = 1;
// The Protocol menu's item for OSDP in the standard dialect (not an index).
constexpr int kProtocolOsdpStandardItem = 2;

class TFormComm : public QObject, public ReaderLink
{
    Q_OBJECT
public:
    static const QList<int>& BaudRates();        // 1200 ... 115200
    static const QStringList& ProtocolNames();   // "STANDARD", "OSDP"

    explicit TFormComm(UserPrompts* prompts = nullptr, QObject* parent = nullptr);
    ~TFormComm() override;

    void SetPrompts(UserPrompts* prompts) { m_prompts = prompts; }
    UserPrompts* Prompts() const { return m_prompts; }

    // Every reply line goes here, in arrival order. The dispatcher is expected
    // to log the line, complete the command on "DONE", start StartupTimer on
    // "START" and set LastReplyCode (BasicDispatch does exactly that).
    using ReplyDispatcher = std::function<void(const QString& line)>;
    void SetReplyDispatcher(ReplyDispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }
    void BasicDispatch(const QString& line);
    // Reply code of a reply line as the dispatcher decodes it (0 when it does not decode).
    static int ReplyCodeOf(const QString& line);

    using PortSelectorFactory = std::function<std::unique_ptr<PortSelector>()>;
    void SetPortSelectorFactory(PortSelectorFactory factory) { m_selectorFactory = std::move(factory); }

    // ---- command transport --------------------------------------------------
    // Sends a command text and waits up to timeoutMs for its end (0: not
    // awaited). True when it ended successfully or the user chose Ignore.
    bool SendCommand(const QString& text, int timeoutMs, bool askOnError) override;
    bool ResendLastCommand();
    bool WaitForCommand();
    void CompleteCommand() override;
    void ArmCommandTimeout(int timeoutMs, bool askOnError);
    bool IsCommandPending() const { return m_pending.IsPending(); }

    QString LastReplyText() const override { return m_pending.lastReplyText; }
    int LastReplyCode() const { return m_pending.lastReplyCode; }
    void SetLastReplyCode(int code) override { m_pending.lastReplyCode = code; }
    int PendingCode() const { return m_pending.pendingCode; }
    QString LastCommandText() const { return m_pending.lastCommandText; }
    int LastTimeout() const { return m_pending.lastTimeout; }
    bool AskOnError() const { return m_pending.askOnError; }

    // One time-stamped line for the console (emits ConsoleLine).
    void ConsoleLog(const QString& text, quint32 rgb) override;
    // The console form of a command text: passwords and keys masked.
    static QString MaskSecrets(const QString& commandText);

    // List reads: starts GetListTimer with the watchdog and processes events
    // until it stops or endSeen() is true; returns endSeen().
    bool WaitForListRead(int watchdogMs, const std::function<bool()>& endSeen) override;
    bool ListReadRunning() const { return GetListTimer.isActive(); }

    // ---- OSDP ---------------------------------------------------------------
    int DeviceAddress() const { return m_deviceAddress; }
    void SetDeviceAddress(int address)
    {
        m_deviceAddress = address;
        m_exchange.reset(m_osdpDialect, address);
    }
    bool PollingEnabled() const { return m_polling.enabled(); }
    void StartPolling();
    void StopPolling();
    void PollDevice();
    // 1 changed, 0 not asked to change, -1 failed.
    int ChangeDeviceAddress();
    int RawReaderNumber() const { return m_rawReaderNumber; }
    static int PollIntervalFor(int baud) { return LinkPolling::IntervalFor(baud); }
    // The maker's readers take sequence number 1 on every packet; conforming
    // devices want the standard's sequence rules. Chosen per connection (set
    // before Connect); the maker's form is the default.
    void SetOsdpDialect(osdp::Dialect dialect) { m_osdpDialect = dialect; }
    osdp::Dialect OsdpDialect() const { return m_osdpDialect; }
    bool IsOsdpStandard() const { return IsOsdp() && m_osdpDialect == osdp::Dialect::Standard; }
    // The device's receive buffer as osdp_CAP reported it (standard dialect;
    // else the link's own limit): longer command packets are refused.
    int DeviceMaxPacket() const { return m_deviceMaxPacket; }
    // Sequence number of the next OSDP packet (tests).
    int OsdpSequence() const { return m_exchange.sequence(); }

    // ---- connection ---------------------------------------------------------
    // Asks for the port through the selector and opens it. True when the
    // port was opened (the start-up sequence follows on its own).
    bool Connect(bool quiet);
    // Connect with this choice instead of asking (the command line's port
    // option, tessaro-cli, tests and benchmarks).
    bool ConnectTo(const QString& portName, int baud, int protocol, int address, bool quiet);
    void Disconnect(bool noStatus);
    void SetPortName(const QString& name);
    QString GetPortName() const { return PortNameText(m_port.Address()); }
    void SetProtocol(int index) { m_protocolIndex = index == kProtocolOsdp ? kProtocolOsdp : kProtocolStandard; }
    int GetProtocol() const { return m_protocolIndex; }
    bool IsOsdp() const override { return m_protocolIndex == kProtocolOsdp; }
    int BaudRate() const override { return m_port.BaudRate(); }
    void SetBaudRate(int baud) override { m_port.SetBaudRate(baud); }
    bool IsOpen() const override { return m_port.IsOpen(); }
    bool IsConnected() const override { return m_port.IsConnected(); }
    QString StatusText() const { return m_statusText; }

    bool QuietConnect() const { return m_quietConnect; }
    bool StartupSuppressed() const { return m_startupSuppressed; }
    void SetStartupSuppressed(bool on) { m_startupSuppressed = on; }
    void StartStartupTimer() override { StartupTimer.start(); }
    bool StartupPending() const { return StartupTimer.isActive(); }
    void StopStartupTimer() { StartupTimer.stop(); }

    // Opt-in: a link lost under the user (an adapter pulled, a reader that
    // closed its TCP connection) is opened again with the same choice every
    // second, without a box, until it works or the user connects or
    // disconnects. Not while a firmware run holds the port: that run owns its
    // failure.
    void SetAutoReconnect(bool on);
    bool AutoReconnect() const { return m_autoReconnect; }
    bool Reconnecting() const { return m_reconnectWanted; }
    static constexpr int kReconnectIntervalMs = 1000;

    // Section "options": comport, baudrate, protindex, address, and
    // osdpstandard only while the standard dialect is chosen, reconnect only
    // while automatic reconnection is on.
    void LoadSettings(const IniFile& ini);
    void SaveSettings(IniFile& ini) const;

    // Shows the port selector filled with the current values; true on OK
    // with a port name. Connect uses it.
    bool SelectPort(QString& port, int& baud, int& protocol, int& address);

    // ---- lending the port to the firmware update -----------------------------
    // Raw access: write bytes, change the serial format, modem lines.
    CommPort& Port() { return m_port; }
    // Received bytes go to the receive handler, by default the link's own
    // assembler (CP1TriggerAvail). A firmware dialog installs its own and puts
    // the previous one back when done. A null handler drops the bytes.
    using ReceiveHandler = std::function<void(const QByteArray&)>;
    ReceiveHandler SetReceiveHandler(ReceiveHandler handler);
    ReceiveHandler LinkReceiveHandler(); // the link's own, for restoring
    // A firmware run borrowed the port (SetPortLent).
    bool PortLent() const { return m_portLent; }
    // While a firmware run borrows the port, a lost connection is the run's
    // to report (it fails with its result and its one box): the link logs it,
    // signals PortLostWhileLent and, when the port comes back, closes itself
    // without a box of its own.
    void SetPortLent(bool lent);


signals:
    // A finished console line (time prefix, TAB, text) and its colour.
    void ConsoleLine(const QString& line, quint32 rgb);
    void StatusChanged(const QString& text);
    // The window should recompute what it shows (UpdateUI).
    void UpdateUIRequested();
    // Connect is about to open the port: the reader's firmware version becomes unknown.
    void ConnectStarting();
    // Disconnect begins: pending identity queries end.
    void DisconnectStarting();
    // StartupTimer fired on a connected link and polling runs: the start-up
    // sequence's steps are due. Quiet: a connection that asks no questions.
    void StartupDue(bool quiet);
    // Every chunk of bytes the port received, whoever handles it.
    void PortBytesReceived(const QByteArray& bytes);
    // Automatic reconnection opened the link again.
    void Reconnected();
    // The connection went away while the port was lent (SetPortLent).
    void PortLostWhileLent(const QString& reason);

public:
    // Event handlers (public for the tools and tests that drive them directly).
    void CP1TriggerAvail(const QByteArray& bytes);
    void OnCommTimeout();
    void RxTimeoutTimer();
    void OnStartupTimer();
    void OnPollTimer();
    void GetListTimerTimer();
    void CP1WsConnect();
    void CP1WsAccept(const QString& peerIPv4);
    void CP1WsDisconnect();
    void CP1WsError(int code, const QString& text);

private:
    void SetStatus(const QString& text);
    void DeliverLine(const QString& line);
    void HandlePortInbox();
    void DrainReceiveQueue();
    void ResetReceiveState();
    void ProcessEventsWhileWaiting();
    void HandleStandardByte(uint8_t byte);
    void HandleOsdpByte(uint8_t byte);
    void HandleOsdpReply(const osdp::Reply& reply, osdp::Exchange::Purpose purpose);
    void OnOsdpGaveUp(osdp::Exchange::Purpose purpose);
    // Waits until no OSDP packet is outstanding; false when the link went away.
    bool WaitForLineFree();
    // osdp_ID and osdp_CAP at connect (standard dialect), shown in the console.
    void GreetOsdpDevice();
    std::optional<osdp::Reply> LinkExchange(uint8_t command, const QByteArray& data);
    void ResetOsdpSession();
    bool WritePort(const QByteArray& bytes);
    void ConnectionLost();
    void RememberReconnectChoice();
    void StartReconnecting();
    void StopReconnecting();
    void OnReconnectTimer();
    void FailPendingCommand();
    UserPrompts& prompts();
    void ResumePolling();

    UserPrompts* m_prompts = nullptr;
    std::unique_ptr<UserPrompts> m_fallbackPrompts;
    ReplyDispatcher m_dispatcher;
    PortSelectorFactory m_selectorFactory;
    ReceiveHandler m_receiveHandler;

    CommPort m_port;

    // receiving
    LineAssembler m_lines;  // STANDARD
    osdp::PacketAssembler m_osdpRx;
    QTimer RxTimeout;       // 250 ms without input closes off a fragment
    QByteArray m_portInbox; // bytes from the port waiting for their posted event
    bool m_inboxPosted = false;
    QByteArray m_rxQueue;   // received bytes; those from m_rxPos on are not handled yet
    qsizetype m_rxPos = 0;
    bool m_rxIdleRestart = false;
    bool m_writing = false;
    bool m_portLent = false;
    bool m_lostWhileLent = false;

    // the awaited command, list reads
    PendingCommand m_pending;
    QTimer GetListTimer;    // list-read watchdog
    int m_protocolIndex = kProtocolStandard;

    // OSDP
    LinkPolling m_polling;
    osdp::Exchange m_exchange;
    osdp::Dialect m_osdpDialect = osdp::Dialect::Maker;
    int m_deviceAddress = 0;
    int m_rawReaderNumber = 0;
    int m_deviceMaxPacket = osdp::kSendCapacity;
    // The device acknowledged the pending command's osdp_MFG: its answer
    // comes with a poll (standard dialect).
    bool m_awaitingMfgRep = false;
    bool m_greeted = false;
    std::optional<osdp::Reply> m_linkReply;
    bool m_linkExchangeDone = false;
    std::optional<osdp::Reply> m_comReport; // osdp_COM to the address change

    // connection
    QTimer StartupTimer;    // 100 ms, single shot: start-up sequence

    // automatic reconnection
    bool m_autoReconnect = false;
    bool m_reconnectWanted = false;
    bool m_reconnectAttempt = false; // Connect/Disconnect called by the reconnection itself
    QTimer ReconnectTimer;
    qint64 m_lastAttemptMs = 0;
    struct
    {
        QString port;
        int baud = 0, protocol = 0, address = 0;
    } m_reconnectTo;
    bool m_quietConnect = false;
    bool m_startupSuppressed = false;
    QString m_statusText;
};
