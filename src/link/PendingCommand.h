#pragma once
// The bookkeeping of the one awaited command: what was sent last, its
// time-out (the timer runs while the command is awaited and is the pending
// flag), how it ended, and the record of the last reply. SendCommand and
// WaitForCommand of the link drive it; the reply side completes it.

#include <QObject>
#include <QString>
#include <QTimer>

class PendingCommand : public QObject
{
    Q_OBJECT
public:
    enum class End {
        Normal,   // pending, or ended by its answer
        TimedOut,
        LinkLost, // the link went away while it was awaited
        Refused,  // the reader refused it (OSDP NAK)
    };

    explicit PendingCommand(QObject* parent = nullptr);

    // A command is about to go out: its text, time-out and code; the last
    // reply code becomes -1.
    void Record(const QString& text, int timeoutMs, int code);
    // Stops the timer, End Normal, the ask flag; starts the timer when
    // timeoutMs > 0.
    void Arm(int timeoutMs, bool askOnError);
    void Complete() { m_timer.stop(); }
    // Ends a command that is still awaited as failed (no answer will come).
    void FailLinkLost();
    // The time-out fired.
    void MarkTimedOut();
    // The reader refused the command with a NAK of this error code.
    void MarkRefused(int nakCode);
    int nakCode() const { return m_nakCode; }
    bool IsPending() const { return m_timer.isActive(); }
    End end() const { return m_end; }
    // The answer's status said failed (5 or 6 in the top nibble of the last
    // reply code), for a command with a code.
    bool FailedByReply() const;

    QString lastCommandText;
    int lastTimeout = 0;
    bool askOnError = false;
    int pendingCode = 0;
    int lastReplyCode = 0;
    QString lastReplyText;

signals:
    void timedOut();

private:
    QTimer m_timer;
    End m_end = End::Normal;
    int m_nakCode = -1;
};
