#pragma once
// The start-up sequence that runs once a reader can be addressed: 100 ms after
// a connection is made, and again whenever the reader announces a restart with
// "START". The link starts polling itself when its StartupTimer fires (that
// belongs to the transport); the steps from identification on are here, each
// a named step so that the window, tessaro-cli and the tests run the same ones.

#include <QObject>
#include <functional>

class ReaderLink;
class UserPrompts;

class StartupSequence : public QObject
{
    Q_OBJECT
public:
    // What the later steps hand over to other parts of the program. Unset
    // parts are skipped: the firmware counts as up to date, the region as
    // configured, and nothing is read.
    struct Parts
    {
        std::function<bool()> firmwareUpToDate;
        // Opens the firmware update that fits the reader, with auto-start.
        std::function<void(bool autoStart)> startFirmwareUpdate;
        std::function<bool()> regionConfigured;
        std::function<void()> runRegionSetup;
        std::function<void()> readAllSettings;
    };

    StartupSequence(ReaderLink& link, UserPrompts& prompts, QObject* parent = nullptr);

    Parts& parts() { return m_parts; }

    // Off: a connection runs no identification at all (a terminal that sends
    // only what it is told); the link still polls.
    void setEnabled(bool on) { m_enabled = on; }
    bool enabled() const { return m_enabled; }

    // The whole sequence from step 3 on. Quiet (a connection opened by the
    // firmware update or a command-line tool): no questions after step 4.
    void Run(bool quiet);

    // ---- the steps ----
    // 3: the version query, twice at most; the box when both fail.
    bool StepIdentify();
    // 4: the region register; its outcome is not judged.
    void StepReadRegion();
    // 6: true when the technician agreed to the recommended update (the
    // sequence ends there).
    bool StepRecommendFirmwareUpdate();
    // 7: the region set-up when no region is configured.
    void StepRegionSetup();
    // 8: the offer to read the whole configuration.
    void StepOfferReadAll();

    bool FirmwareUpToDate();
    // Opens the update only while the link is open.
    void StartFirmwareUpdate(bool autoStart);

signals:
    // Step 3 succeeded: the identity is the connected reader's.
    void ReaderIdentified();

private:
    ReaderLink& m_link;
    UserPrompts& m_prompts;
    Parts m_parts;
    bool m_enabled = true;
};
