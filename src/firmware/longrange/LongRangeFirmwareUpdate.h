#pragma once
// One firmware update of the long-range model on the link the session holds:
// the reader's application is asked to start its bootloader, then the
// bootloader's frames go over the same port (its receive handler borrowed)
// to unlock it, erase the flash and write the .tfw image line by line. The
// dialog and tessaro-cli's update verb run the same thing; every question and
// box goes through the session's prompts.

#include "BootFrame.h"
#include "UTfw.h"

#include <QObject>
#include <QTimer>
#include <functional>

class QEventLoop;
class TFormComm;
class UserPrompts;

class LongRangeFirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    LongRangeFirmwareUpdate(TFormComm& comm, UserPrompts& prompts, QObject* parent = nullptr);
    ~LongRangeFirmwareUpdate() override;

    enum class Outcome {
        Refused,   // TCP port 10001, an invalid file or no connection: nothing sent to the bootloader
        Failed,    // the link given back, the error box shown
        Succeeded, // disconnected, the box shown, connected again
    };
    struct Options
    {
        bool reconnectQuietly = false; // the connection after success asks no questions
    };
    // `source`: a .tfw file or an embedded image's resource path.
    Outcome Run(const QString& source, const Options& options);

    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }

    // One bootloader command and its reply (250 ms); true for a good reply.
    bool SendBootCommand(int command, const QByteArray& data);

    // The failure texts of the run.
    static QString InvalidFileText();
    static QString Port10001Text();

signals:
    void busyChanged(bool busy);
    void progressRange(int maximum);
    void progressValue(int value);
    // The run succeeded: the dialog closes before the link is closed.
    void succeeded();

private:
    enum class Wait { Pending, Good, NoReply, Bad };
    void onBytes(const QByteArray& bytes);
    void setBusy(bool on);
    bool isPort10001() const;
    bool writeLines(const TTfwImage& image);

    TFormComm& m_comm;
    UserPrompts& m_prompts;
    bool m_busy = false;
    bool m_lost = false; // the link went away: nothing more is sent
    QString m_error;
    BootFrameReceiver m_receiver;
    QTimer m_bootModeTimer; // BootModeTimer: one reply's wait
    Wait m_wait = Wait::Pending;
    QEventLoop* m_loop = nullptr;
};
