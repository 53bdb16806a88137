#include "ReaderFirmwareUpdate.h"

#include "LinkBytePort.h"
#include "TFormComm.h"
#include "UserPrompts.h"
#include "d2xxif.h"

namespace {
constexpr int kSerialDownloadBaud = 38400;
} // namespace

ReaderFirmwareUpdate::ReaderFirmwareUpdate(TFormComm& comm, UserPrompts& prompts, Identity identity,
                                           QObject* parent)
    : QObject(parent), m_comm(comm), m_prompts(prompts), m_identity(std::move(identity))
{
    setObjectName(QStringLiteral("ReaderFirmwareUpdate"));
}

ReaderFirmwareUpdate::~ReaderFirmwareUpdate() = default;

void ReaderFirmwareUpdate::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    emit busyChanged(on);
}

BootloaderReanimator* ReaderFirmwareUpdate::reanimator()
{
    if (m_reanimator)
        return m_reanimator;
    if (!m_adapter) {
        m_bus = CreateLibFtdiBus();
        m_adapter = std::make_unique<D2xxIf>(*m_bus);
    }
    return m_adapter.get();
}

ReaderFirmwareUpdate::Outcome ReaderFirmwareUpdate::Run(const THexImage& image, const Options& options)
{
    m_result = kBslOk;
    m_resultText.clear();
    if (m_busy)
        return Outcome::Declined; // one run at a time
    if (!image.valid || image.lines.isEmpty()) {
        m_prompts.error(QStringLiteral("Invalid firmware file"));
        return Outcome::InvalidImage;
    }
    if (!m_comm.IsConnected()) {
        m_result = kBslCommFailure;
        m_resultText = QStringLiteral("Error: no connection");
        m_prompts.error(m_resultText);
        return Outcome::NoConnection;
    }

    setBusy(true);
    emit progressValue(0);
    LinkBytePort port(m_comm, m_prompts);
    port.setReconnectWaitMs(options.reconnectWaitMs);
    port.borrow();
    // Unknown until the reader's application answers the version request.
    if (m_identity.setFirmwareVersion)
        m_identity.setFirmwareVersion(0);

    TBslSession session(&port, TBslProfile::configurationProgram(), &m_prompts);
    session.setReanimator(reanimator());
    session.setReaderType(m_identity.readerType ? m_identity.readerType() : 0);
    session.setCommandSender([this, &session](const QString& text, int timeoutMs, QString* reply) {
        const bool ok = m_comm.SendCommand(text, timeoutMs, false);
        if (ok && reply)
            *reply = m_comm.LastReplyText();
        // The version reply also tells the reader's type (the loader token).
        if (m_identity.readerType)
            session.setReaderType(m_identity.readerType());
        return ok;
    });
    if (m_identity.firmwareVersion)
        session.setVersionSource(m_identity.firmwareVersion);
    connect(&session, &TBslSession::logLine, this, [this](const QString& line) {
        m_comm.ConsoleLog(line.mid(13), kColorBlack); // the console stamps its own time
        emit logLine(line);
    });
    connect(&session, &TBslSession::progressRange, this, &ReaderFirmwareUpdate::progressRange);
    connect(&session, &TBslSession::progressValue, this, &ReaderFirmwareUpdate::progressValue);

    QStringList lines = image.lines;
    TBslSession::RunOptions run;
    run.image = &lines;
    run.downloadCodes = options.downloadCodes;
    run.wantedBaud = kSerialDownloadBaud; // the session keeps 9600 on a TCP link
    run.verify = options.verify;
    const TBslSession::RunOutcome outcome = session.Run(run);
    m_result = session.resultCode();
    m_resultText = session.resultText();
    setBusy(false);

    if (outcome == TBslSession::RunOutcome::Declined) {
        port.giveBack();
        return Outcome::Declined;
    }
    if (m_result != kBslOk) {
        port.giveBack();
        m_prompts.error(m_resultText);
        return Outcome::Failed;
    }
    emit succeeded();
    m_comm.Disconnect(false);
    port.giveBack();
    m_prompts.information(m_resultText);
    // The start-up sequence identifies the reader and its new firmware.
    m_comm.Connect(options.reconnectQuietly);
    return Outcome::Succeeded;
}
