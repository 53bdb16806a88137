#include "PendingCommand.h"

PendingCommand::PendingCommand(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(false);
    // Coarse timers may fire up to 5 % early: a reader answering within its
    // time-out must not be counted late.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PendingCommand::timedOut);
}

void PendingCommand::Record(const QString& text, int timeoutMs, int code)
{
    lastCommandText = text;
    lastTimeout = timeoutMs;
    pendingCode = code;
    lastReplyCode = -1;
}

void PendingCommand::Arm(int timeoutMs, bool ask)
{
    m_timer.stop();
    m_end = End::Normal;
    m_answerCode = -1;
    askOnError = ask;
    if (timeoutMs > 0) {
        m_timer.setInterval(timeoutMs);
        m_timer.start();
    }
}

void PendingCommand::Complete()
{
    if (m_timer.isActive())
        m_answerCode = lastReplyCode;
    m_timer.stop();
}

void PendingCommand::FailLinkLost()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_end = End::LinkLost;
}

void PendingCommand::MarkTimedOut(bool answerMayFollow)
{
    m_timer.stop();
    m_end = End::TimedOut;
    constexpr int kMaxOwed = 16; // a reader that never answers them does not make this grow
    if (answerMayFollow && pendingCode > 0) {
        if (m_owed.size() == kMaxOwed)
            m_owed.removeFirst();
        m_owed.append(pendingCode & 0xFFF);
    }
}

bool PendingCommand::EndIsTheAwaitedOne()
{
    if (m_owed.isEmpty() || lastReplyCode <= 0)
        return true;
    const int named = lastReplyCode & 0xFFF;
    // A reply naming the awaited command is its answer, even when an earlier
    // one of the same code is late: that one then is the answer still owed.
    if (IsPending() && named == (pendingCode & 0xFFF))
        return true;
    if (!m_owed.removeOne(named))
        return true;
    lastReplyCode = -1;
    return false;
}

void PendingCommand::MarkRefused(int nakCode)
{
    m_timer.stop();
    m_end = End::Refused;
    m_nakCode = nakCode;
}

bool PendingCommand::FailedByReply() const
{
    if (pendingCode <= 0 || m_answerCode < 0)
        return false;
    const int status = m_answerCode & 0xF000;
    return status == 0x5000 || status == 0x6000;
}
