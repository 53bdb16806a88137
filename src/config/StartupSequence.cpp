/*
 * Runs the reader start-up steps in a fixed order against a ReaderLink, asking questions through
 * UserPrompts and handing the later steps to the optional callbacks in Parts. Run stops early when
 * the sequence is disabled, the link is not connected, or identification fails. The region
 * register is always read after identification, even in quiet mode. A quiet run ends there;
 * otherwise an accepted firmware update ends the sequence before the region set-up and the
 * read-all offer. Unset callbacks make their steps do nothing.
 */
#include "StartupSequence.h"

#include "CommandCodes.h"
#include "ReaderLink.h"
#include "UserPrompts.h"

namespace {
constexpr int kStartupQueryTimeoutMs = 500;
const QString kVersionQuery = CommandText(kCmdVersion, QStringLiteral("01"));
const QString kRegionQuery = CommandText(kCmdReadRegister, QStringLiteral("89"));
} // namespace

StartupSequence::StartupSequence(ReaderLink& link, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_link(link), m_prompts(prompts)
{
    setObjectName(QStringLiteral("StartupSequence"));
}

void StartupSequence::Run(bool quiet)
{
    if (!m_enabled || !m_link.IsConnected())
        return;
    if (!StepIdentify())
        return;
    StepReadRegion();
    if (quiet)
        return;
    if (StepRecommendFirmwareUpdate())
        return;
    StepRegionSetup();
    StepOfferReadAll();
}

bool StartupSequence::StepIdentify()
{
    // The second query is sent only when the first fails, because && short-circuits, so there are
    // at most two attempts.
    if (!m_link.SendCommand(kVersionQuery, kStartupQueryTimeoutMs, false)
        && !m_link.SendCommand(kVersionQuery, kStartupQueryTimeoutMs, false)) {
        // If the link dropped during the attempts, no error box is shown; the sequence just stops.
        if (m_link.IsConnected())
            m_prompts.error(QStringLiteral("Error: failed to get firmware version\n\nPlease re-connect and check "
                                           "communication-port, protocol and baudrate"));
        return false;
    }
    emit ReaderIdentified();
    return true;
}

// The send result is ignored, so a failed region read never stops the sequence.
void StartupSequence::StepReadRegion() { m_link.SendCommand(kRegionQuery, kStartupQueryTimeoutMs, false); }

bool StartupSequence::StepRecommendFirmwareUpdate()
{
    if (FirmwareUpToDate())
        return false;
    if (!m_prompts.yesNo(QStringLiteral("Firmware update recommended. Update now?"), UserPrompts::Icon::Warning))
        return false;
    // The step reports true even when StartFirmwareUpdate does nothing (link not open or no
    // callback), so Run still ends here.
    StartFirmwareUpdate(true);
    return true;
}

void StartupSequence::StepRegionSetup()
{
    // An unset regionConfigured is treated as configured, so the set-up runs only when both
    // callbacks exist and the region is reported as not configured.
    if (m_parts.regionConfigured && !m_parts.regionConfigured() && m_parts.runRegionSetup)
        m_parts.runRegionSetup();
}

void StartupSequence::StepOfferReadAll()
{
    // The question is asked first; the read runs only on yes and only when readAllSettings is set.
    if (m_prompts.yesNo(QStringLiteral("Read configuration settings from reader now?")) && m_parts.readAllSettings)
        m_parts.readAllSettings();
}

// With no callback the firmware counts as up to date, so the update recommendation is skipped.
bool StartupSequence::FirmwareUpToDate() { return m_parts.firmwareUpToDate ? m_parts.firmwareUpToDate() : true; }

void StartupSequence::StartFirmwareUpdate(bool autoStart)
{
    // The update opens only while the link reports open and a startFirmwareUpdate callback is set.
    if (m_link.IsOpen() && m_parts.startFirmwareUpdate)
        m_parts.startFirmwareUpdate(autoStart);
}
