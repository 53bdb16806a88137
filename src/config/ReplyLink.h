#pragma once
// What the reply dispatcher needs from the reader link. The program binds it to
// the communication module (CommReplyLink); tools and tests may bind their own.

#include <QString>

class ReplyLink
{
public:
    virtual ~ReplyLink() = default;
    // The pending command has ended normally.
    virtual void CompleteCommand() = 0;
    // The reader announced a restart: run the start-up sequence again.
    virtual void StartStartupTimer() = 0;
    // Record of the last reply code, judged by the link when a command ends.
    virtual void SetLastReplyCode(int code) = 0;
    virtual bool SendCommand(const QString& text, int timeoutMs, bool askOnError) = 0;
    // The link is open (connected or waiting for its peer).
    virtual bool IsOpen() const = 0;
};
