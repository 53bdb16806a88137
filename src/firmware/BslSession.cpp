#include "BslSession.h"
#include "ReaderModel.h"

#include "UIntelHex.h"
#include "UserPrompts.h"

#include <QEventLoop>
#include <QTime>

TBslProfile TBslProfile::configurationProgram()
{
    TBslProfile p;
    p.header = 0x88;
    p.replyStart88 = true;
    p.ackWaitMs = 200;
    p.blockThreshold = 80;
    p.padOddBlock = true;
    p.resetVectorFromData = true;
    p.versionReplyCode = 0x0101;
    p.versionRequest = QStringLiteral("010101");
    p.twoTokens = false;
    p.askOverwrite = false;
    p.keepReaderCodeText = false;
    p.restoreLinkSettings = true;
    p.logDownloadTime = false;
    return p;
}

TBslProfile TBslProfile::flasher()
{
    return TBslProfile{};
}

QString BslResultText(int code)
{
    switch (code) {
    case kBslOk: return QStringLiteral("Download successfully completed");
    case kBslCommFailure: return QStringLiteral("Error: bootloader communication failure");
    case kBslInvokeFailed: return QStringLiteral("Error: failed to invoke bootloader");
    case kBslPasswordFailed: return QStringLiteral("Error: failed to send password");
    case kBslBaudFailed: return QStringLiteral("Error: failed to change baudrate");
    case kBslDownloadFailed: return QStringLiteral("Error: download failed");
    case kBslResetFailed: return QStringLiteral("Error: reset failed");
    case kBslVerifyFailed: return QStringLiteral("Error: verify failed");
    }
    return {};
}

QString TBslSession::resultText() const
{
    if (m_result == kBslVerifyFailed && !m_verifyText.isEmpty())
        return m_verifyText;
    return BslResultText(m_result);
}

namespace {

QString hexBytes(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (!s.isEmpty())
            s += QLatin1Char(' ');
        s += QStringLiteral("%1").arg(uint8_t(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}

// Pairs of hex digits; a pair that is not hex gives `bad`.
QByteArray hexPairs(const QString& text, uint8_t bad)
{
    QByteArray out;
    out.reserve(text.size() / 2);
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const int v = HexField(text, i, 2);
        out.append(char(v < 0 ? bad : v));
    }
    return out;
}

QString hexDigits(int value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

const QString kErasedCodes = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFF");

} // namespace

TBslSession::TBslSession(BytePort* port, const TBslProfile& profile, UserPrompts* prompts, QObject* parent)
    : QObject(parent)
    , m_port(port)
    , m_profile(profile)
    , m_prompts(prompts)
    , m_rxFrame(kPendingCapacity, '\0')
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_loop)
            m_loop->quit();
    });
    if (m_port) {
        connect(m_port, &BytePort::bytesReceived, this, &TBslSession::onBytes);
        connect(m_port, &BytePort::failed, this, [this](const QString& why) {
            log(QStringLiteral("port failed: ") + why);
            if (m_loop)
                m_loop->quit();
        });
    }
}

TBslSession::~TBslSession()
{
    if (m_loop)
        m_loop->quit();
}

void TBslSession::log(const QString& text)
{
    emit logLine(QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz")) + QLatin1Char(' ') + text);
}

bool TBslSession::waitFor(int ms, const std::function<bool()>& done)
{
    if (done())
        return true;
    if (!m_port || !m_port->isOpen())
        return false;
    QEventLoop loop;
    QEventLoop* outerLoop = m_loop;
    auto outerDone = m_waitDone;
    const QDeadlineTimer outerDeadline = m_deadline;
    m_loop = &loop;
    m_waitDone = done;
    m_deadline = QDeadlineTimer(ms);
    m_timer.start(ms);
    loop.exec();
    m_timer.stop();
    m_loop = outerLoop;
    m_waitDone = outerDone;
    m_deadline = outerDeadline;
    // A wait nested in another one (a debug step during a run) shares the one
    // timer: give the outer wait back what is left of its time.
    if (m_loop) {
        if (m_waitDone && m_waitDone())
            m_loop->quit();
        else
            m_timer.start(int(std::max<qint64>(0, m_deadline.remainingTime())));
    }
    return done();
}

void TBslSession::pause(int ms)
{
    waitFor(ms, [] { return false; });
}

// ---- receive side -----------------------------------------------------------

void TBslSession::onBytes(const QByteArray& bytes)
{
    if (m_loaderMode) {
        for (char ch : bytes) {
            const uint8_t b = uint8_t(ch);
            if (!m_collecting) {
                if (b == 0x90 || b == 0x48 || b == 0x24)
                    m_ack = true;
                else if (b == 0xA0)
                    m_nak = true;
                else if (b == 0x80 || (m_profile.replyStart88 && b == 0x88)) {
                    m_collecting = true;
                    m_rxFrame[0] = char(b);
                    m_rxCount = 1;
                }
                continue;
            }
            if (m_rxCount >= kPendingCapacity) {
                // L1 promised more than a reply frame can hold: drop the frame.
                m_collecting = false;
                m_rxCount = 0;
                continue;
            }
            m_rxFrame[m_rxCount++] = char(b);
            if (m_rxCount > 5 && m_rxCount >= uint8_t(m_rxFrame[2]) + 6) {
                m_data = true;
                m_collecting = false;
                if (m_lastReadAddress == 0xFFFE)
                    m_resetVector = uint16_t(uint8_t(m_rxFrame[4]) | uint8_t(m_rxFrame[5]) << 8);
            }
        }
        log(QStringLiteral("< ") + hexBytes(bytes));
    } else {
        for (char ch : bytes)
            if (m_lines.feed(uint8_t(ch)) == LineAssembler::Fed::LineEnded)
                onTextLine(m_lines.takeLine());
    }
    if (m_loop && m_waitDone && m_waitDone())
        m_loop->quit();
}

void TBslSession::onTextLine(const QString& line)
{
    log(QStringLiteral("< ") + line);
    m_lastLine = line;
    if (line == QLatin1String("DONE")) {
        m_done = true;
        return;
    }
    if (line.size() < 4)
        return;
    const int code = HexField(line, 0, 4);
    if (code == m_profile.versionReplyCode && code == 0x4101 && line.size() >= 8) {
        const QString digits = line.mid(4, 4);
        bool ok = false;
        const int v = digits.toInt(&ok, 10);
        m_version = ok && !digits.contains(QLatin1Char('-')) && !digits.contains(QLatin1Char('+')) ? v : 0;
    } else if (code == m_profile.versionReplyCode && !m_versionSource) {
        // Version digits as two bytes; a reply without them leaves it unknown
        // here (the identity would say 0x999).
        const int v = line.size() >= 8 ? HexField(line, 4, 4) : -1;
        m_version = v < 0 ? 0 : v;
    } else if (code == 0x41FB && line.size() == 68) {
        m_passwordText = line.mid(4);
    } else if (code == 0x41FB && line.size() == 28 && line.mid(4) != kErasedCodes) {
        m_readerCodeText = line.mid(4);
    }
}

// ---- application half ---------------------------------------------------------

bool TBslSession::ensureTextMode()
{
    LeaveLoaderMode();
    return m_port && m_port->isOpen();
}

bool TBslSession::SendTextRequest(const QString& text, int timeoutMs)
{
    if (m_sender) {
        QString reply;
        if (!m_sender(text, timeoutMs, &reply))
            return false;
        if (!reply.isEmpty())
            onTextLine(reply);
        return true;
    }
    if (!ensureTextMode())
        return false;
    m_done = false;
    if (!m_port->write(text.toLatin1() + "\r\n")) {
        log(QStringLiteral("write failed: ") + m_port->errorText());
        return false;
    }
    log(QStringLiteral("> ") + text);
    return waitFor(timeoutMs, [this] { return m_done; });
}

bool TBslSession::RequestVersion()
{
    m_version = 0;
    if (!SendTextRequest(m_profile.versionRequest, 1000))
        m_version = 0;
    // The reply went through the program's dispatcher into its identity.
    if (m_versionSource)
        m_version = std::max(0, m_versionSource());
    return m_version > 0;
}

bool TBslSession::RequestPassword()
{
    m_passwordText.clear();
    const bool ok = SendTextRequest(QStringLiteral("01FBFFE020"), 1000);
    return ok && m_passwordText.size() == 64;
}

bool TBslSession::RequestCustcode()
{
    if (!m_profile.keepReaderCodeText)
        m_readerCodeText.clear();
    return SendTextRequest(QStringLiteral("01FBFFA00C"), 1000);
}

bool TBslSession::InvokeBootloader()
{
    if (!m_port || !m_port->isOpen())
        return false;
    if (!m_profile.twoTokens) {
        const QString token = IsDuna(m_readerType) ? QStringLiteral("tRELX") : QStringLiteral("tRELL");
        return !SendTextRequest(QStringLiteral("01FA") + token, 1000);
    }
    bool answered = SendTextRequest(QStringLiteral("01FAtRELL"), 500);
    if (answered)
        answered = SendTextRequest(QStringLiteral("01FAtRELX"), 500);
    return !answered;
}

// ---- loader mode ------------------------------------------------------------------

void TBslSession::portOpened()
{
    m_loaderMode = true; // forces the text settings below
    LeaveLoaderMode();
}

void TBslSession::EnterLoaderMode()
{
    if (m_loaderMode || !m_port || !m_port->isOpen())
        return;
    if (!m_port->enterLoaderFormat()) {
        // Pseudo-terminals carry bytes but no parity; go on without it so the
        // same run works on them and on real ports.
        log(QStringLiteral("bsl: %1 cannot apply even parity (%2), loader frames sent as 8N1")
                .arg(m_port->portName(), m_port->errorText()));
    }
    m_loaderMode = true;
    m_collecting = false;
    m_rxCount = 0;
}

void TBslSession::LeaveLoaderMode()
{
    if (!m_loaderMode)
        return;
    m_loaderMode = false;
    m_lines.clear();
    if (m_port && m_port->isOpen())
        m_port->leaveLoaderFormat(9600, BytePort::Parity::None);
}

// ---- loader primitives ------------------------------------------------------------

QByteArray TBslSession::BuildFrame(uint8_t header, uint8_t cmd, uint16_t address, uint16_t length,
                                   const QByteArray& data)
{
    QByteArray f;
    f.reserve(10 + data.size());
    const char l = char(4 + data.size());
    f.append(char(header)).append(char(cmd)).append(l).append(l);
    f.append(char(address & 0xFF)).append(char(address >> 8));
    f.append(char(length & 0xFF)).append(char(length >> 8));
    f.append(data);
    uint8_t even = 0, odd = 0;
    for (int i = 0; i < f.size(); ++i)
        (i % 2 == 0 ? even : odd) ^= uint8_t(f.at(i));
    f.append(char(~even)).append(char(~odd));
    return f;
}

bool TBslSession::BslSync()
{
    EnterLoaderMode();
    m_synced = false;
    for (int i = 0; i < 50 && !m_synced; ++i) {
        if (!m_port || !m_port->isOpen() || !m_port->write(QByteArray(1, char(0x80))))
            break;
        log(QStringLiteral("> 80"));
        m_synced = WaitAck(50);
    }
    return m_synced;
}

bool TBslSession::BslSendFrame(uint8_t cmd, uint16_t address, uint16_t length, const QByteArray& data)
{
    QByteArray d = data;
    if (cmd == kCmdRxPassword) {
        if (d.isEmpty())
            d = QByteArray(32, char(0xFF));
        else if (d.size() != 32)
            return false;
    }
    if (cmd == kCmdRxBlock) {
        if (m_profile.padOddBlock && d.size() % 2)
            d.append(char(0xFF));
        if (d.size() > kMaxFrameData || d.isEmpty())
            return false;
        length = uint16_t(d.size());
        const int last = address + d.size() - 1;
        if (m_profile.resetVectorFromData && address <= 0xFFFE && last >= 0xFFFF)
            m_resetVector = uint16_t(uint8_t(d.at(0xFFFE - address)) | uint8_t(d.at(0xFFFF - address)) << 8);
    }
    if (cmd == kCmdTxBlock && (length > kMaxFrameData || length == 0))
        return false;
    const QByteArray frame = BuildFrame(m_profile.header, cmd, address, length, d);
    if (!BslSync())
        return false;
    if (cmd == kCmdTxBlock)
        m_lastReadAddress = address;
    if (!m_port->write(frame))
        return false;
    log(QStringLiteral("> ") + hexBytes(frame));
    return true;
}

bool TBslSession::WaitAck(int ms)
{
    m_ack = m_nak = false;
    waitFor(ms, [this] { return m_ack || m_nak; });
    return m_ack;
}

bool TBslSession::WaitData(int ms)
{
    m_data = false;
    return waitFor(ms, [this] { return m_data; });
}

bool TBslSession::BslCommand(uint8_t cmd, uint16_t address, uint16_t length, const QByteArray& data)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!m_port || !m_port->isOpen())
            return false;
        if (BslSendFrame(cmd, address, length, data) && WaitAck(m_profile.ackWaitMs))
            return true;
    }
    return false;
}

// ---- steps ------------------------------------------------------------------------

bool TBslSession::StepPassword(const QString& passwordText)
{
    QByteArray pw;
    if (passwordText.size() == 64) {
        log(QStringLiteral("bsl: send password"));
        pw = hexPairs(passwordText, 0xFF);
    } else {
        log(QStringLiteral("bsl: send default password"));
        pw = QByteArray(32, char(0xFF));
    }
    bool ok = BslSendFrame(kCmdRxPassword, 0, 0x20, pw) && WaitAck(1000);
    if (ok)
        ok = BslSendFrame(kCmdRxPassword, 0, 0x20, pw) && WaitAck(1000);
    if (!ok)
        fail(kBslPasswordFailed);
    return ok;
}

bool TBslSession::StepSendDefaultPassword()
{
    return StepPassword(QString());
}

bool TBslSession::StepErase()
{
    log(QStringLiteral("bsl: erase main"));
    return BslCommand(kCmdErase, 0xF000, 0xA504);
}

bool TBslSession::StepMassErase()
{
    log(QStringLiteral("bsl: mass erase"));
    return BslCommand(kCmdMassErase, 0x0000, 0xA506);
}

bool TBslSession::StepBaud(int wantedBaud)
{
    if (!m_port)
        return false;
    if (m_port->baudRate() != wantedBaud) {
        log(QStringLiteral("bsl: change baudrate"));
        uint8_t ah = 0x88, ll = 0x00;
        if (wantedBaud == 38400)
            ah = 0x8C, ll = 0x02;
        else if (wantedBaud == 19200)
            ah = 0x8B, ll = 0x01;
        if (BslCommand(kCmdChangeBaud, uint16_t(ah << 8 | 0x80), ll) && m_port->isOpen())
            m_port->setBaudRate(wantedBaud);
    }
    if (m_port->baudRate() != wantedBaud || !m_port->isOpen()) {
        fail(kBslBaudFailed);
        return false;
    }
    return true;
}

bool TBslSession::sendPending(QByteArray& pending, uint16_t& blockAddress)
{
    const bool ok = BslCommand(kCmdRxBlock, blockAddress, uint16_t(pending.size()), pending);
    m_sentBlocks.append({blockAddress, int(pending.size())});
    m_sentData.append(pending);
    if (!ok)
        log(QStringLiteral("bsl: block at %1 (%2 bytes) failed")
                .arg(blockAddress, 4, 16, QLatin1Char('0')).arg(pending.size()));
    blockAddress = uint16_t(blockAddress + pending.size());
    pending.clear();
    return ok;
}

bool TBslSession::StepDownload(const QStringList& lines, bool downloadCodes)
{
    log(QStringLiteral("bsl: start download"));
    emit busyChanged(true);
    emit downloadRunning(true);
    emit progressRange(int(lines.size()));
    QElapsedTimer clock;
    clock.start();
    m_sentBlocks.clear();
    m_sentData.clear();

    QByteArray pending;
    pending.reserve(kPendingCapacity);
    uint16_t blockAddress = 0;
    bool ok = true;
    for (int i = 0; i < lines.size() && ok; ++i) {
        emit progressValue(i);
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1Char(':')) && HexField(line, 7, 2) == 0 && line.size() >= 11) {
            const int address = HexField(line, 3, 4);
            if (address < 0) {
                ok = false;
                break;
            }
            if (address != blockAddress + pending.size()) {
                if (!pending.isEmpty() && !sendPending(pending, blockAddress)) {
                    ok = false;
                    break;
                }
                blockAddress = uint16_t(address);
            }
            QString dataText = line.mid(9, line.size() - 11);
            // The record itself, not the block it joins: the reader keeps its
            // codes even when the code record follows its neighbour directly.
            if (address == kHexCodeBlockAddress && !downloadCodes && !m_readerCodeText.isEmpty())
                dataText = m_readerCodeText;
            const QByteArray bytes = hexPairs(dataText, 0);
            if (pending.size() + bytes.size() > kPendingCapacity) {
                log(QStringLiteral("bsl: record at %1 does not fit the block buffer")
                        .arg(address, 4, 16, QLatin1Char('0')));
                ok = false;
                break;
            }
            pending.append(bytes);
            if (pending.size() > m_profile.blockThreshold && !sendPending(pending, blockAddress)) {
                ok = false;
                break;
            }
        }
        if (m_cancelled || !m_port || !m_port->isOpen()) {
            ok = false;
            break;
        }
        if (m_cancelPending) {
            m_cancelPending = false;
            if (m_prompts
                && m_prompts->ask(QStringLiteral("Are you sure to abort the download?"),
                                  UserPrompts::Buttons::YesNo, UserPrompts::Icon::Warning)
                       == UserPrompts::Answer::Yes) {
                log(QStringLiteral("bsl: download aborted"));
                ok = false;
            }
        }
    }
    if (ok && !pending.isEmpty())
        ok = sendPending(pending, blockAddress);
    // A walk that stopped early does not claim the whole image.
    if (ok)
        emit progressValue(int(lines.size()));
    if (m_profile.logDownloadTime) {
        const qint64 ms = clock.elapsed();
        log(QString::asprintf("bsl: download finished in %.2d:%.2d:%.2d.%.3d", int(ms / 3600000),
                              int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000)));
    } else {
        log(QStringLiteral("bsl: download finished"));
    }
    emit downloadRunning(false);
    emit busyChanged(false);
    if (!ok)
        fail(kBslDownloadFailed);
    return ok;
}

bool TBslSession::ReadMemory(uint16_t address, int length)
{
    if (length < 1 || length > kMaxFrameData)
        return false;
    return BslSendFrame(kCmdTxBlock, address, uint16_t(length)) && WaitData(1000);
}

bool TBslSession::StepVerify()
{
    log(QStringLiteral("bsl: verify"));
    m_verifyText.clear();
    const auto failAt = [this](const QString& text) {
        m_verifyText = text;
        log(QStringLiteral("bsl: ") + text);
        fail(kBslVerifyFailed);
        if (m_result != kBslVerifyFailed)
            m_verifyText.clear();
        return false;
    };
    for (int b = 0; b < m_sentData.size(); ++b) {
        const QByteArray& written = m_sentData.at(b);
        const int start = m_sentBlocks.at(b).first;
        for (int offset = 0; offset < written.size(); offset += kMaxFrameData) {
            const int n = int(std::min<qsizetype>(kMaxFrameData, written.size() - offset));
            const int address = start + offset;
            const QByteArray frame = ReadMemory(uint16_t(address), n) ? lastReplyFrame() : QByteArray();
            if (frame.size() < 4 + n || uint8_t(frame.at(2)) != n)
                return failAt(QStringLiteral("Error: verify failed, no answer to the read at 0x%1").arg(hexDigits(address, 4)));
            for (int i = 0; i < n; ++i) {
                const uint8_t want = uint8_t(written.at(offset + i)), got = uint8_t(frame.at(4 + i));
                if (want != got)
                    return failAt(QStringLiteral("Error: verify failed at address 0x%1 (written %2, read %3)")
                                      .arg(hexDigits(address + i, 4), hexDigits(want, 2), hexDigits(got, 2)));
            }
        }
    }
    log(QStringLiteral("bsl: verify finished"));
    return true;
}

bool TBslSession::StepStart()
{
    if (!m_profile.resetVectorFromData)
        m_resetVector = 0;
    if (m_resetVector == 0) {
        log(QStringLiteral("bsl: request reset vector"));
        if (BslSendFrame(kCmdTxBlock, 0xFFFE, 2))
            WaitData(1000);
    }
    if (m_resetVector == 0)
        return false;
    log(QStringLiteral("bsl: reset"));
    if (!BslCommand(kCmdLoadPc, m_resetVector, 0)) {
        fail(kBslResetFailed);
        return false;
    }
    if (!m_profile.restoreLinkSettings)
        LeaveLoaderMode();
    return true;
}

void TBslSession::requestCancel()
{
    if (!m_port || !m_port->isOpen())
        return;
    if (!m_cancelPending) {
        m_cancelPending = true;
        return;
    }
    m_cancelled = true;
    m_cancelPending = false;
    log(QStringLiteral("msp: port closed by cancel"));
    m_port->close();
    if (m_loop)
        m_loop->quit();
}

// ---- the run ----------------------------------------------------------------------

TBslSession::RunOutcome TBslSession::Run(const RunOptions& options)
{
    m_result = kBslOk;
    m_cancelPending = false;
    m_cancelled = false;
    m_resetVector = 0;
    m_sentBlocks.clear();
    m_passwordText.clear();
    if (!m_port || !m_port->isOpen() || !options.image) {
        log(QStringLiteral("msp: no connection"));
        m_result = kBslCommFailure;
        return RunOutcome::Finished;
    }
    const int linkBaud = m_port->baudRate();
    const BytePort::Parity linkParity = m_port->parity();
    const bool network = m_port->isNetwork();
    auto restore = [&] {
        // The lent port goes back as it came, also when it was lost meanwhile.
        if (m_profile.restoreLinkSettings && m_port) {
            if (m_loaderMode)
                m_port->leaveLoaderFormat(linkBaud, linkParity);
            m_loaderMode = false;
        }
        m_cancelPending = false;
    };

    log(QStringLiteral("msp: request firmware version"));
    RequestVersion();
    if (m_version > 0) {
        log(QStringLiteral("msp: request password"));
        RequestPassword();
        log(QStringLiteral("msp: request custcode"));
        RequestCustcode();
    }

    if (!options.automatic && m_prompts) {
        bool go = true;
        if (m_version <= 0)
            go = m_prompts->yesNo(QStringLiteral("Communication failure with user application.\r\rContinue download ?"));
        else if (m_profile.askOverwrite)
            go = m_prompts->yesNo(QStringLiteral("Overwrite current firmware version v%1 ?").arg(m_version));
        if (!go) {
            restore();
            return RunOutcome::Declined;
        }
    }

    m_result = kBslOk;
    log(QStringLiteral("msp: invoke bootloader"));
    bool invoked = true;
    if (m_version <= 0) {
        if (m_reanimator)
            m_reanimator->ReanimateBootloader(*m_port, [this](const QString& t) { log(t); });
    } else {
        invoked = InvokeBootloader();
    }
    pause(100);
    if (!invoked) {
        m_result = kBslInvokeFailed;
        restore();
        return RunOutcome::Finished;
    }
    EnterLoaderMode();

    if (StepPassword(m_passwordText)) {
        if (!StepErase())
            StepSendDefaultPassword();
        if (!(m_profile.restoreLinkSettings && network))
            StepBaud(options.wantedBaud);
        if (options.beforeDownload)
            options.beforeDownload();
        if (StepDownload(*options.image, options.downloadCodes) && (!options.verify || StepVerify()))
            StepStart();
    }
    restore();
    return RunOutcome::Finished;
}
