#pragma once
// One reader firmware update on the link the session holds: the bootstrap-
// loader session with the configuration program's profile on the borrowed
// port, and what follows its result (success: disconnect, give the link back,
// the box, connect again; failure: give the link back, the result's box). The
// update dialog and tessaro-cli's update verb run the same thing; every
// question and box goes through the session's prompts.

#include "BslSession.h"
#include "UIntelHex.h"

#include <QObject>
#include <functional>
#include <memory>

class D2xxIf;
class FtdiBus;
class TFormComm;
class UserPrompts;

class ReaderFirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    // The reader identity as the program keeps it.
    struct Identity
    {
        std::function<int()> firmwareVersion;
        std::function<void(int)> setFirmwareVersion;
        std::function<int()> readerType;
    };

    ReaderFirmwareUpdate(TFormComm& comm, UserPrompts& prompts, Identity identity, QObject* parent = nullptr);
    ~ReaderFirmwareUpdate() override;

    // The bootloader entry for a reader whose application does not answer;
    // by default the lines of the USB serial adapter. Not owned.
    void setReanimator(BootloaderReanimator* reanimator) { m_reanimator = reanimator; }

    enum class Outcome {
        InvalidImage, // "Invalid firmware file"; nothing was sent
        NoConnection, // "Error: no connection"; nothing was sent
        Declined,     // No to the continue question; no box
        Failed,       // the link given back, the result's box shown
        Succeeded,    // disconnected, the box shown, connected again
    };
    struct Options
    {
        bool downloadCodes = false;   // "Download customer codes"
        bool verify = false;          // read the written blocks back before the start
        bool reconnectQuietly = false; // the connection after success asks no questions
        int reconnectWaitMs = 10000;  // TCP: how long a reopened link may take
    };
    Outcome Run(const THexImage& image, const Options& options);

    bool busy() const { return m_busy; }
    int resultCode() const { return m_result; }
    QString resultText() const { return m_resultText; }

signals:
    void busyChanged(bool busy);
    void progressRange(int maximum);
    void progressValue(int value);
    // Session log lines ("hh:mm:ss:zzz text"); they also go to the console.
    void logLine(const QString& line);
    // The run succeeded: the dialog closes before the link is closed.
    void succeeded();

private:
    void setBusy(bool on);
    BootloaderReanimator* reanimator();

    TFormComm& m_comm;
    UserPrompts& m_prompts;
    Identity m_identity;
    BootloaderReanimator* m_reanimator = nullptr;
    std::unique_ptr<FtdiBus> m_bus;
    std::unique_ptr<D2xxIf> m_adapter;
    bool m_busy = false;
    int m_result = kBslOk;
    QString m_resultText;
};
