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
    askOnError = ask;
    if (timeoutMs > 0) {
        m_timer.setInterval(timeoutMs);
        m_timer.start();
    }
}

void PendingCommand::FailLinkLost()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_end = End::LinkLost;
}

void PendingCommand::MarkTimedOut()
{
    m_timer.stop();
    m_end = End::TimedOut;
}

void PendingCommand::MarkRefused(int nakCode)
{
    m_timer.stop();
    m_end = End::Refused;
    m_nakCode = nakCode;
}

bool PendingCommand::FailedByReply() const
{
    if (pendingCode <= 0 || lastReplyCode < 0)
        return false;
    const int status = lastReplyCode & 0xF000;
    return status == 0x5000 || status == 0x6000;
}
