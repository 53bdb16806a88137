#include "OsdpExchange.h"

namespace osdp {

Exchange::Exchange(QObject* parent) : QObject(parent)
{
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setTimerType(Qt::PreciseTimer);
    m_busyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &Exchange::onReplyTimeout);
    connect(&m_busyTimer, &QTimer::timeout, this, [this] {
        if (busy() && !writeCurrent())
            emit writeFailed();
    });
}

void Exchange::reset(Dialect dialect, int address)
{
    finish();
    m_dialect = dialect;
    m_address = address;
    m_seq = dialect == Dialect::Standard ? 0 : 1;
    m_silenceNoted = false;
}

void Exchange::finish()
{
    m_replyTimer.stop();
    m_busyTimer.stop();
    m_purpose = Purpose::None;
}

void Exchange::rebuild()
{
    m_sent = BuildPacket(m_address, m_command, m_data, m_dialect == Dialect::Maker ? kControl : ControlFor(m_seq));
}

bool Exchange::writeCurrent()
{
    if (!m_writer || !m_writer(m_sent)) {
        finish();
        return false;
    }
    // The write may have run the event loop: a reply can be in already.
    if (busy() && m_timeoutMs > 0)
        m_replyTimer.start(m_timeoutMs);
    return true;
}

bool Exchange::send(uint8_t command, const QByteArray& data, Purpose purpose, int replyTimeoutMs)
{
    if (busy())
        abandon();
    m_purpose = purpose;
    m_command = command;
    m_data = data;
    m_timeoutMs = replyTimeoutMs;
    m_tries = 0;
    m_restarted = false;
    m_busyCount = 0;
    rebuild();
    return writeCurrent();
}

void Exchange::abandon()
{
    if (!busy())
        return;
    finish();
    if (m_dialect == Dialect::Standard)
        m_seq = 0;
}

void Exchange::retry(const QString& why)
{
    if (m_dialect == Dialect::Maker) {
        if (!why.isEmpty())
            return; // a corrupt reply: the maker's reader sends no second one; its time-out ends it
        const Purpose purpose = m_purpose;
        finish();
        emit gaveUp(purpose, m_command);
        return;
    }
    const bool quiet = m_purpose == Purpose::Poll;
    if (m_tries < kRetries) {
        ++m_tries;
        if (!quiet)
            emit note(QStringLiteral("OSDP: %1, sending again").arg(why.isEmpty() ? QStringLiteral("no reply") : why));
    } else if (!m_restarted) {
        m_restarted = true;
        m_seq = 0;
        rebuild();
        if (!quiet)
            emit note(QStringLiteral("OSDP: still no sound reply, starting again at sequence 0"));
    } else {
        const Purpose purpose = m_purpose;
        finish();
        m_seq = 0;
        if (!quiet || !m_silenceNoted)
            emit note(purpose == Purpose::Poll ? QStringLiteral("OSDP: the reader does not answer the polls")
                                               : QStringLiteral("OSDP: no reply to command 0x%1")
                                                     .arg(QString::number(m_command, 16).toUpper()));
        if (quiet)
            m_silenceNoted = true;
        emit gaveUp(purpose, m_command);
        return;
    }
    if (!writeCurrent())
        emit writeFailed();
}

void Exchange::onReplyTimeout()
{
    if (busy())
        retry({});
}

void Exchange::onPacket(const QByteArray& packet)
{
    if (const QString bad = CheckReply(packet, m_address); !bad.isEmpty()) {
        emit note(QStringLiteral("OSDP: reply dropped (%1)").arg(bad));
        if (busy() && m_dialect == Dialect::Standard)
            retry(QStringLiteral("reply dropped"));
        return;
    }
    const Reply reply = ParseOsdpReply(packet);
    if (!busy()) {
        if (m_dialect == Dialect::Standard) {
            emit note(QStringLiteral("OSDP: reply dropped (nothing was asked)"));
            return;
        }
        emit replied(reply, Purpose::None);
        return;
    }
    const int expected = m_dialect == Dialect::Maker ? (kControl & kSequenceMask) : m_seq;
    if (reply.sequence != expected) {
        // An earlier exchange's reply: it answers nothing now.
        emit note(QStringLiteral("OSDP: reply dropped (sequence %1, expected %2)").arg(reply.sequence).arg(expected));
        return;
    }
    if (m_dialect == Dialect::Standard && reply.kind == kNak && reply.nakCode == kNakSequence && !m_restarted) {
        m_restarted = true;
        m_seq = 0;
        m_tries = 0;
        rebuild();
        emit note(QStringLiteral("OSDP: the reader asked for a new start (NAK 04), sequence 0"));
        m_replyTimer.stop();
        if (!writeCurrent())
            emit writeFailed();
        return;
    }
    if (reply.kind == kBusy) {
        m_replyTimer.stop();
        if (++m_busyCount > kMaxBusy) {
            const Purpose purpose = m_purpose;
            finish();
            emit note(QStringLiteral("OSDP: the reader stays busy"));
            emit gaveUp(purpose, m_command);
            return;
        }
        m_busyTimer.start(kBusyDelayMs);
        return;
    }
    const Purpose purpose = m_purpose;
    finish();
    if (m_dialect == Dialect::Standard)
        m_seq = m_seq % 3 + 1; // 0 only starts a session: 1, 2, 3, 1, ...
    m_silenceNoted = false;
    emit replied(reply, purpose);
}

} // namespace osdp
