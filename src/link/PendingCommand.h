#pragma once
// The bookkeeping of the one awaited command: what was sent last, its
// time-out (the timer runs while the command is awaited and is the pending
// flag), how it ended, and the record of the last reply. SendCommand and
// WaitForCommand of the link drive it; the reply side completes it.

#include <QList>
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
    // The awaited command's answer has ended: it is judged by the reply code
    // seen last until now, not by lines that follow before its sender looks
    // (events handled in the same wait).
    void Complete();
    // Ended by a reply that is delivered after the end (OSDP): judged by its code.
    void JudgeBy(int replyCode) { m_answerCode = replyCode; }
    // STANDARD text has nothing but the reply code to tie an answer to its
    // command: a command that timed out may still be answered, and the
    // "DONE" behind its reply line must not end the command awaited by then.
    // False when the end just seen closes such a late answer (its reply line
    // names a timed-out command, not the awaited one); the last reply code
    // is then -1 again. True otherwise: the end is the awaited command's.
    bool EndIsTheAwaitedOne();
    // A new connection owes no answers.
    void ForgetLateAnswers() { m_owed.clear(); }
    // Ends a command that is still awaited as failed (no answer will come).
    void FailLinkLost();
    // The time-out fired; with answerMayFollow its answer may still come
    // (STANDARD text).
    void MarkTimedOut(bool answerMayFollow);
    // The reader refused the command with a NAK of this error code.
    void MarkRefused(int nakCode);
    int nakCode() const { return m_nakCode; }
    bool IsPending() const { return m_timer.isActive(); }
    End end() const { return m_end; }
    // The answer's status said failed (5 or 6 in the top nibble of the reply
    // code it ended with), for a command with a code.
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
    int m_answerCode = -1; // the reply code the awaited command ended with
    QList<int> m_owed; // low 12 bits of the codes of timed-out commands, oldest first
};
