#pragma once
// What everything above the link needs of it: command texts out with their
// outcome, list reads, the console, and a few facts of the connection.
// TFormComm is the program's link; tests bind an in-memory reader.

#include <QString>
#include <QtGlobal>
#include <functional>

class ReaderLink
{
public:
    virtual ~ReaderLink() = default;

    // ---- command transport ----
    // Sends a command text and waits up to timeoutMs for its end (0: not
    // awaited). True when it ended successfully or the user chose Ignore.
    virtual bool SendCommand(const QString& text, int timeoutMs, bool askOnError) = 0;
    // The pending command has ended normally.
    virtual void CompleteCommand() = 0;
    // Record of the last reply code, judged when a command ends.
    virtual void SetLastReplyCode(int code) = 0;
    // The last reply line delivered ("DONE" excepted on a text link).
    virtual QString LastReplyText() const = 0;
    // List reads: keeps the event loop running until endSeen() is true or
    // watchdogMs passed without it; returns endSeen().
    virtual bool WaitForListRead(int watchdogMs, const std::function<bool()>& endSeen) = 0;
    // The reader announced a restart: run the start-up sequence again.
    virtual void StartStartupTimer() = 0;
    // One time-stamped line for the console.
    virtual void ConsoleLog(const QString& text, quint32 rgb) = 0;

    // ---- the connection ----
    // Open: connected, or waiting for the reader (TCP).
    virtual bool IsOpen() const = 0;
    // Bytes can be written.
    virtual bool IsConnected() const = 0;
    virtual bool IsOsdp() const = 0;
    virtual int BaudRate() const = 0;
    // The link follows a baud rate change of the reader (register 0x8C).
    virtual void SetBaudRate(int baud) = 0;
};
