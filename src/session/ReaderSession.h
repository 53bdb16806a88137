#pragma once
// One connection to a reader and everything the program keeps about it: the
// link, the reply dispatcher with the reader identity, the register and region
// state, the side-bar panel values, the tag reporting, the RF diagnostics and
// the start-up sequence, wired together once. Tessaro's window receives one, tessaro-cli
// builds the same one, and so do the tests: no front-end assembles the core
// its own way. QtCore only.

#include "UserPrompts.h"

#include <QObject>
#include <memory>

class ConfigFiles;
class PanelSession;
class LongRangeFirmwareUpdate;
class R2000FirmwareUpdate;
class ReaderFirmwareUpdate;
class ReaderLink;
class RegisterSession;
class ReplyDispatcher;
class RfDebug;
class SpectrumSweep;
class StartupSequence;
class TFormComm;
class TagActivity;
class TagReporter;
struct ReaderIdentity;

class ReaderSession : public QObject
{
    Q_OBJECT
public:
    // `prompts` answers every question of the core and must outlive the session.
    // The parts ask through a relay that notes which failures the user skipped.
    explicit ReaderSession(UserPrompts& prompts, QObject* parent = nullptr);
    ~ReaderSession() override;
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    UserPrompts& Prompts() { return m_prompts; }
    PromptRelay& PromptsRelay() { return m_prompts; }
    // The link as the configuration parts see it, and the whole
    // communication module for the connection and the firmware updates.
    ReaderLink& Link();
    TFormComm& Comm() { return *m_comm; }
    ReaderIdentity& Identity() { return *m_identity; }
    ReplyDispatcher& Dispatcher() { return *m_dispatcher; }
    RegisterSession& Registers() { return *m_registers; }
    PanelSession& Panels() { return *m_panels; }
    TagReporter& Reporter() { return *m_reporter; }
    StartupSequence& Startup() { return *m_startup; }
    // RF diagnostics: the spectrum sweep, the RF debug stream, tag activity.
    SpectrumSweep& Sweep() { return *m_sweep; }
    RfDebug& RFDebug() { return *m_rfDebug; }
    TagActivity& Activity() { return *m_activity; }
    // Backup and restore files, monitor configuration files.
    ConfigFiles& Files() { return *m_files; }
    // The reader firmware update on this session's link.
    ReaderFirmwareUpdate& FirmwareUpdate() { return *m_firmwareUpdate; }
    // The long-range model's firmware update and its R2000 module's.
    LongRangeFirmwareUpdate& LongRangeUpdate() { return *m_longRangeUpdate; }
    R2000FirmwareUpdate& R2000Update() { return *m_r2000Update; }

    // Start-up step 6: the reader's firmware against the image built in for
    // the link's protocol (the long-range model's own images for type 3).
    // Readers of other types count as up to date; 0x999 (unknown) is newer
    // than every image.
    bool FirmwareUpToDate() const;

signals:
    // The start-up sequence identified the reader after a connect.
    void ReaderIdentified();
    // A part of the core changed what a front-end shows (UpdateUI).
    void UpdateUIRequested();

private:
    PromptRelay m_prompts;
    std::unique_ptr<TFormComm> m_comm;
    std::unique_ptr<ReaderIdentity> m_identity;
    std::unique_ptr<ReplyDispatcher> m_dispatcher;
    std::unique_ptr<RegisterSession> m_registers;
    std::unique_ptr<PanelSession> m_panels;
    std::unique_ptr<TagReporter> m_reporter;
    std::unique_ptr<RfDebug> m_rfDebug;
    std::unique_ptr<SpectrumSweep> m_sweep;
    std::unique_ptr<TagActivity> m_activity;
    std::unique_ptr<StartupSequence> m_startup;
    std::unique_ptr<ConfigFiles> m_files;
    std::unique_ptr<ReaderFirmwareUpdate> m_firmwareUpdate;
    std::unique_ptr<LongRangeFirmwareUpdate> m_longRangeUpdate;
    std::unique_ptr<R2000FirmwareUpdate> m_r2000Update;
};
