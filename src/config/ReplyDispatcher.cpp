#include "ReplyDispatcher.h"

#include "CommandCodes.h"
#include "ReaderLink.h"
#include "UTools.h"
#include "UserPrompts.h"

#include <iterator>

namespace {

constexpr int kVersionReply = kCmdVersion & 0xFFF;
constexpr int kTemperatureReply = kCmdTemperature & 0xFFF;
constexpr int kIgnoredReply = kCmdLoaderMemory & 0xFFF; // the loader's own, read by the firmware update
constexpr int kChannelListReply = kCmdChannelList & 0xFFF;

constexpr int kind(CommandCode code) { return code & 0xFFF; }

// Reply kinds handled by other parts of the program, with the payload bytes
// their handlers need.
constexpr ReplyKind kReplyKinds[] = {
    {kind(kCmdReadData), 11, ReplyRefresh::None},
    {kind(kCmdWriteRegister), 1, ReplyRefresh::Always},
    {kind(kCmdReadRegister), 1, ReplyRefresh::Always},
    {kind(kCmdRfDebug), 2, ReplyRefresh::Always},
    {kind(kCmdSweep), 3, ReplyRefresh::None},
    {kind(kCmdOutputExtra), 1, ReplyRefresh::None},
    {kind(kCmdCustomerCodeWords), 1, ReplyRefresh::AfterHandler},
    {kind(kCmdTorveQz), 1, ReplyRefresh::AfterHandler},
    {kind(kCmdChannelList), 3, ReplyRefresh::None}, // n <= 1 ends the list
    {kind(kCmdLastCustomerCode), 3, ReplyRefresh::None},
    {kind(kCmdLedControl), 1, ReplyRefresh::None},
    {kind(kCmdAntennaSelect), 1, ReplyRefresh::None},
    {kind(kCmdOutputMessage), 1, ReplyRefresh::None},
    {kind(kCmdCustomerCodeList), 1, ReplyRefresh::AfterHandler},
    {kind(kCmdVexaFlags), 1, ReplyRefresh::None},
    {kind(kCmdCorvaneMode), 1, ReplyRefresh::None},
    {kind(kCmdDipSwitches), 1, ReplyRefresh::None},
    {kind(kCmdAntennaConfig), 7, ReplyRefresh::None},
};

} // namespace

ReplyDispatcher::ReplyDispatcher(ReaderIdentity& identity, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_identity(identity), m_prompts(prompts), m_handlers(std::size(kReplyKinds))
{
    m_testModeTimer.setInterval(kTestModeHoldMs);
    m_testModeTimer.setSingleShot(true);
    connect(&m_testModeTimer, &QTimer::timeout, this, &ReplyDispatcher::OnTestModeTimer);
}

ReplyDispatcher::~ReplyDispatcher() = default;

const ReplyKind* ReplyDispatcher::FindReplyKind(int code12)
{
    for (const ReplyKind& k : kReplyKinds)
        if (k.code == code12)
            return &k;
    return nullptr;
}

bool ReplyDispatcher::setHandler(int code12, Handler handler)
{
    const ReplyKind* kind = FindReplyKind(code12);
    if (!kind)
        return false;
    m_handlers[size_t(kind - kReplyKinds)] = std::move(handler);
    return true;
}

bool ReplyDispatcher::hasHandler(int code12) const
{
    const ReplyKind* kind = FindReplyKind(code12);
    return kind && bool(m_handlers[size_t(kind - kReplyKinds)]);
}

void ReplyDispatcher::DispatchReply(const QString& line)
{
    if (!line.isEmpty())
        emit consoleLog(line, kReplyColour);

    if (line == QLatin1String("DONE")) {
        ListReadCount = kListComplete;
        if (m_link)
            m_link->CompleteCommand();
        return;
    }
    if (line.startsWith(QLatin1String("START"))) {
        if (m_link)
            m_link->StartStartupTimer();
        return;
    }
    if (line.startsWith(QLatin1String("TEST"))) {
        SetTestMode(true);
        return;
    }

    uint8_t bytes[kReplyBufferSize];
    int count = 0;
    if (!DecodeReplyBytes(line, bytes, count))
        count = 0;

    Reply reply;
    reply.line = line;
    if (count >= 2) {
        reply.code = bytes[0] * 256 + bytes[1];
        reply.payload = QByteArray(reinterpret_cast<const char*>(bytes + 2), count - 2);
    } else {
        reply.payload = QByteArray(reinterpret_cast<const char*>(bytes), count);
    }
    if (m_link)
        m_link->SetLastReplyCode(reply.code);

    const int code12 = reply.code & 0xFFF;
    const int n = int(reply.payload.size());
    switch (code12) {
    case kVersionReply:
        handleVersion(reply);
        return;
    case kTemperatureReply:
        if (n >= 2)
            handleTemperature(reply);
        return;
    case kIgnoredReply:
        return;
    default:
        break;
    }

    const ReplyKind* kind = FindReplyKind(code12);
    if (!kind || !m_handlers[size_t(kind - kReplyKinds)]) {
        toTagEvent(line);
        return;
    }
    bool enough = n >= kind->minLength;
    if (code12 == kChannelListReply && n <= 1) {
        ListReadCount = kListComplete;
        enough = true;
    }
    if (enough)
        m_handlers[size_t(kind - kReplyKinds)](reply);
    if (kind->refresh == ReplyRefresh::Always || (enough && kind->refresh == ReplyRefresh::AfterHandler))
        UpdateUI();
}

void ReplyDispatcher::handleVersion(const Reply& reply)
{
    m_identity.applyVersionReply(reply.payload);
    emit identityChanged();
    if (VersionQueryPending) {
        VersionQueryPending = false;
        if (m_link)
            m_link->CompleteCommand();
        m_prompts.information(QStringLiteral("Firmware version: %1 v%2")
                                  .arg(ReaderTypeName(m_identity.ReaderType),
                                       QString::number(m_identity.FirmwareVersion, 16).toUpper()));
    }
    UpdateUI();
}

void ReplyDispatcher::handleTemperature(const Reply& reply)
{
    const int raw = uint8_t(reply.payload[0]) * 256 + uint8_t(reply.payload[1]);
    ReaderTemperature = TemperatureFromRaw(raw);
    emit temperatureChanged(ReaderTemperature);
    if (TemperatureQueryPending) {
        TemperatureQueryPending = false;
        if (m_link)
            m_link->CompleteCommand();
        m_prompts.information(
            QStringLiteral("Reader temperature: %1 \u00B0C").arg(QString::number(ReaderTemperature, 'f', 1)));
    }
}

void ReplyDispatcher::toTagEvent(const QString& line)
{
    if (m_tagEvent)
        m_tagEvent(line);
}

bool ReplyDispatcher::mnuGetVersionClick()
{
    VersionQueryPending = true;
    if (!m_link) {
        m_prompts.error(QStringLiteral("Error: no connection"));
        return false;
    }
    return m_link->SendCommand(CommandText(kCmdVersion, QStringLiteral("01")), 1000, true);
}

bool ReplyDispatcher::mnuGetTemperatureClick()
{
    TemperatureQueryPending = true;
    ReaderTemperature = 0.0;
    if (!m_link) {
        m_prompts.error(QStringLiteral("Error: no connection"));
        return false;
    }
    return m_link->SendCommand(CommandText(kCmdTemperature), 1000, true);
}

void ReplyDispatcher::OnLinkConnecting()
{
    m_identity.FirmwareVersion = kFirmwareUnknown;
    emit identityChanged();
}

void ReplyDispatcher::OnLinkClosed()
{
    VersionQueryPending = false;
    TemperatureQueryPending = false;
}

void ReplyDispatcher::SetTestMode(bool on)
{
    m_testModeTimer.stop();
    if (on)
        m_testModeTimer.start();
    const bool changed = m_testMode != on;
    m_testMode = on;
    if (changed)
        emit testModeChanged(on);
    UpdateUI();
}

void ReplyDispatcher::OnTestModeTimer()
{
    SetTestMode(false);
}
