#pragma once
// The R2000 radio module's firmware update: the image goes to the reader in
// chunks of ordinary reader commands over the link, and the reader's
// application passes them on to its module. A step machine runs between
// window events (the delays on `DelayTimer`), so the window stays alive;
// the chunk loop itself waits for each reply. The dialog and tessaro-cli run
// the same thing.

#include <QFile>
#include <QObject>
#include <QTimer>
#include <functional>

class ReaderLink;
class UserPrompts;

// An R2000 module image: its name (the version is part of it) and where its
// bytes are (an embedded resource, or any file).
struct R2000Image
{
    QString resourceName; // FIRMWARE_R2000_V20700F0
    QString path;         // ":/firmware/FIRMWARE_R2000_V20700F0"
    QString itemText;     // "R2000 firmware v2.7.0"
};

class R2000FirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    // The module version the reader identity keeps (`R2000Version`).
    struct Identity
    {
        std::function<int()> r2000Version;
        std::function<void(int)> setR2000Version;
    };
    R2000FirmwareUpdate(ReaderLink& link, UserPrompts& prompts, Identity identity, QObject* parent = nullptr);
    ~R2000FirmwareUpdate() override;

    enum ResultCode { kR2000Ok = 0, kR2000UpToDate = 21, kR2000NoUpdateMode = 26, kR2000Failed = 27 };

    // Update: the checks and questions, then the step machine. False when it
    // ended before any step (no connection, a declined question, or codes 21
    // and 27 found at once: those have their box and closing commands).
    struct StartOptions
    {
        bool confirmed = false;      // the start was asked for already (command line): no confirmation
        bool allowDowngrade = false; // an older image goes on without the question
    };
    bool Start(const R2000Image& image) { return Start(image, StartOptions{}); }
    bool Start(const R2000Image& image, const StartOptions& options);
    int step() const { return m_step; }
    bool running() const { return m_step != 0; }
    qint64 sentBytes() const { return m_offset; }
    int resultCode() const { return m_result; }

    // The waits of steps 3 and 5 and after the end command (1000 ms each).
    void setDelays(int delayMs, int endPauseMs)
    {
        m_delayMs = delayMs;
        m_endPauseMs = endPauseMs;
    }

signals:
    void stepChanged(int step);
    void progressRange(int maximum);
    void progressValue(int value);
    void finished(int code);

private:
    void runMachine();
    void scheduleNext();
    void onDelay();
    bool sendChunks();
    void end(int code);
    bool send(const QString& text);
    void setStep(int step);

    ReaderLink& m_link;
    UserPrompts& m_prompts;
    Identity m_identity;
    R2000Image m_image;
    qint64 m_size = 0;
    int m_version = 0;
    qint64 m_offset = 0;
    int m_step = 0;
    int m_result = kR2000Ok;
    int m_delayMs = 1000;
    int m_endPauseMs = 1000;
    QTimer m_delayTimer; // DelayTimer
    QFile m_file;
};
