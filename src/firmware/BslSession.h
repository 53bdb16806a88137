#pragma once
// The MSP430 bootstrap-loader session shared by both programs. One
// implementation; the differences between the configuration program and the
// flasher are the values of TBslProfile.

#include "BytePort.h"
#include "LineAssembler.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

class UserPrompts;
class QEventLoop;

struct TBslProfile
{
    uint8_t header = 0x80;          // first byte of every command frame
    bool replyStart88 = false;      // 0x88 also starts a reply frame
    int ackWaitMs = 1000;           // per attempt in BslCommand
    int blockThreshold = 234;       // pending block is sent when its count exceeds this
    bool padOddBlock = false;       // odd-length write blocks get one 0xFF
    bool resetVectorFromData = false;
    // The reply line that tells the version: the flasher reads "4101" and four
    // decimal digits, the configuration program the reader's version reply
    // ("0101" and two bytes, as its identity reads it) unless a version source
    // is set.
    int versionReplyCode = 0x4101;
    QString versionRequest = QStringLiteral("0101");
    bool twoTokens = true;          // "tRELL", then "tRELX" when the first was answered
    bool askOverwrite = true;       // "Overwrite current firmware version v%d ?"
    bool keepReaderCodeText = true; // the reader code text survives runs without a new one
    bool restoreLinkSettings = false; // give the port back as it was lent
    bool logDownloadTime = true;    // "bsl: download finished in hh:mm:ss.zzz"

    static TBslProfile configurationProgram();
    static TBslProfile flasher();
};

enum BslResult : int {
    kBslOk = 0,
    kBslCommFailure = 1,
    kBslInvokeFailed = 6,
    kBslPasswordFailed = 7,
    kBslBaudFailed = 8,
    kBslDownloadFailed = 10,
    kBslResetFailed = 11,
    kBslVerifyFailed = 12, // the opt-in read-back found a difference
};

// Message shown for a result code ("" for codes the session does not produce).
QString BslResultText(int code);

// Drives the bootloader-entry lines of the USB serial adapter (d2xxif).
class BootloaderReanimator
{
public:
    virtual ~BootloaderReanimator() = default;
    virtual void ReanimateBootloader(BytePort& port, const std::function<void(const QString&)>& log) = 0;
};

class TBslSession : public QObject
{
    Q_OBJECT
public:
    // BSL command bytes.
    enum : uint8_t {
        kCmdRxPassword = 0x10,
        kCmdRxBlock = 0x12,
        kCmdTxBlock = 0x14,
        kCmdErase = 0x16,
        kCmdMassErase = 0x18,
        kCmdChangeBaud = 0x20,
        kCmdLoadPc = 0x1A,
    };
    static constexpr int kMaxFrameData = 250;
    static constexpr int kPendingCapacity = 256;

    TBslSession(BytePort* port, const TBslProfile& profile, UserPrompts* prompts, QObject* parent = nullptr);
    ~TBslSession() override;

    const TBslProfile& profile() const { return m_profile; }
    void setReanimator(BootloaderReanimator* r) { m_reanimator = r; }
    // Seam for the configuration program: application requests through its
    // command transport (text, time-out, reply out) instead of raw lines.
    using CommandSender = std::function<bool(const QString& command, int timeoutMs, QString* reply)>;
    void setCommandSender(CommandSender sender) { m_sender = std::move(sender); }
    // The application's firmware version after the version request, from the
    // program's reader identity (0 or less: unknown).
    void setVersionSource(std::function<int()> source) { m_versionSource = std::move(source); }
    void setReaderType(int type) { m_readerType = type; }

    // ---- whole run --------------------------------------------------------
    struct RunOptions
    {
        QStringList* image = nullptr; // lines; only type 00 records are sent
        bool downloadCodes = true;    // "Download customer codes"
        int wantedBaud = 9600;
        bool automatic = false;       // questions answered Yes without showing them
        bool verify = false;          // read the written blocks back before the start
        std::function<void()> beforeDownload; // flasher: patch codes into the image
    };
    enum class RunOutcome { Finished, Declined };
    // Steps 2-11; the port must be open. Declined: the user said No, nothing
    // more was sent and no result is to be shown.
    RunOutcome Run(const RunOptions& options);
    int resultCode() const { return m_result; }
    // The message for the result: BslResultText, or what the read-back found.
    QString resultText() const;

    // ---- application half ---------------------------------------------------
    bool RequestVersion();   // version() > 0 afterwards when known
    bool RequestPassword();  // fills passwordText() (64 hex characters)
    bool RequestCustcode();  // fills readerCodeText() unless the block is erased
    bool InvokeBootloader(); // true when the application no longer answers
    // Sends one text line (CR LF appended) and waits for "DONE".
    bool SendTextRequest(const QString& text, int timeoutMs);

    int version() const { return m_version; }
    QString passwordText() const { return m_passwordText; }
    void setPasswordText(const QString& t) { m_passwordText = t; }
    QString readerCodeText() const { return m_readerCodeText; }
    void setReaderCodeText(const QString& t) { m_readerCodeText = t; }

    // ---- loader primitives --------------------------------------------------
    bool BslSync();
    bool BslSendFrame(uint8_t cmd, uint16_t address, uint16_t length, const QByteArray& data = {});
    bool BslCommand(uint8_t cmd, uint16_t address, uint16_t length, const QByteArray& data = {});
    bool WaitAck(int ms);
    bool WaitData(int ms);
    static QByteArray BuildFrame(uint8_t header, uint8_t cmd, uint16_t address, uint16_t length,
                                 const QByteArray& data);

    // ---- loader steps (also single steps of the flasher's debug panel) -------
    bool StepPassword(const QString& passwordText);   // code 7 / 1 on failure
    bool StepSendDefaultPassword();
    bool StepErase();
    bool StepMassErase();
    bool StepBaud(int wantedBaud);                    // code 8 / 1 on failure
    bool StepDownload(const QStringList& lines, bool downloadCodes); // code 10 / 1
    bool StepStart();                                 // code 11 / 1
    bool StepVerify();                                // code 12 / 1: the blocks of the last download read back
    bool ReadMemory(uint16_t address, int length);    // frame + WaitData 1000 ms

    bool synced() const { return m_synced; }
    uint16_t resetVector() const { return m_resetVector; }
    void setResetVector(uint16_t v) { m_resetVector = v; }
    QByteArray lastReplyFrame() const { return m_rxFrame.left(m_rxCount); }
    bool loaderMode() const { return m_loaderMode; }
    void EnterLoaderMode();
    void LeaveLoaderMode();
    // The port was (re)opened: it speaks text at 9600 8N1.
    void portOpened();
    void clearResult() { m_result = kBslOk; }

    // Cancel: the first press marks a cancel pending, which the download walk
    // turns into a question; a second press while pending closes the port.
    void requestCancel();
    bool cancelPending() const { return m_cancelPending; }

    // Blocks of the last download (address, size), for tests and the log.
    const QList<QPair<uint16_t, int>>& sentBlocks() const { return m_sentBlocks; }

    void log(const QString& text);
    // Waits with the message loop running (the pause after the invocation).
    void pause(int ms);

signals:
    void logLine(const QString& line);
    void busyChanged(bool busy);            // hourglass cursor
    void progressRange(int maximum);
    void progressValue(int value);
    void downloadRunning(bool running);     // "Downloading, please wait ..."

private:
    void onBytes(const QByteArray& bytes);
    void onTextLine(const QString& line);
    bool waitFor(int ms, const std::function<bool()>& done);
    bool sendPending(QByteArray& pending, uint16_t& blockAddress);
    void fail(int code) { m_result = m_synced ? code : kBslCommFailure; }
    bool ensureTextMode();

    QPointer<BytePort> m_port;
    TBslProfile m_profile;
    UserPrompts* m_prompts;
    BootloaderReanimator* m_reanimator = nullptr;
    CommandSender m_sender;
    std::function<int()> m_versionSource;
    int m_readerType = 0;

    int m_result = kBslOk;
    int m_version = 0;
    QString m_passwordText;
    QString m_readerCodeText;
    bool m_synced = false;
    bool m_ack = false, m_nak = false, m_data = false, m_done = false;
    uint16_t m_resetVector = 0;
    int m_lastReadAddress = -1;
    QByteArray m_rxFrame;
    int m_rxCount = 0;
    bool m_collecting = false;
    LineAssembler m_lines; // text mode
    QString m_lastLine;
    bool m_loaderMode = false;
    bool m_cancelPending = false;
    bool m_cancelled = false;
    QEventLoop* m_loop = nullptr;
    std::function<bool()> m_waitDone;
    QTimer m_timer; // the one timer serving every wait
    QDeadlineTimer m_deadline; // end of the innermost wait
    QList<QPair<uint16_t, int>> m_sentBlocks;
    QList<QByteArray> m_sentData; // the bytes of each sent block, as the image gave them
    QString m_verifyText;
};
