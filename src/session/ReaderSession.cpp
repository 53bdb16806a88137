#include "ReaderSession.h"

#include "CommandCodes.h"
#include "ConfigFiles.h"
#include "EmbeddedFirmware.h"
#include "EmbeddedLongRange.h"
#include "LongRangeFirmwareUpdate.h"
#include "R2000FirmwareUpdate.h"
#include "PanelSession.h"
#include "ReaderFirmwareUpdate.h"
#include "ReaderIdentity.h"
#include "RegisterSession.h"
#include "ReplyDispatcher.h"
#include "RfDebug.h"
#include "SpectrumSweep.h"
#include "StartupSequence.h"
#include "TFormComm.h"
#include "TagActivity.h"
#include "TagReporter.h"

namespace {
const QString kHoppingControl = QStringLiteral("chkHop");
} // namespace

ReaderSession::ReaderSession(UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_comm(std::make_unique<TFormComm>(&m_prompts))
    , m_identity(std::make_unique<ReaderIdentity>())
    , m_dispatcher(std::make_unique<ReplyDispatcher>(*m_identity, m_prompts))
{
    setObjectName(QStringLiteral("ReaderSession"));
    TFormComm& comm = *m_comm;
    ReplyDispatcher& dispatcher = *m_dispatcher;

    // Every reply line passes the dispatcher; its console lines go to the link's console.
    dispatcher.setLink(&comm);
    comm.SetReplyDispatcher([&dispatcher](const QString& line) { dispatcher.DispatchReply(line); });
    connect(&dispatcher, &ReplyDispatcher::consoleLog, &comm,
            [&comm](const QString& text, unsigned rgb) { comm.ConsoleLog(text, rgb); });
    connect(&comm, &TFormComm::ConnectStarting, &dispatcher, &ReplyDispatcher::OnLinkConnecting);
    connect(&comm, &TFormComm::DisconnectStarting, &dispatcher, &ReplyDispatcher::OnLinkClosed);

    // Registers, regions and the side-bar panels share one register table.
    m_registers = std::make_unique<RegisterSession>(comm, dispatcher, m_prompts);
    m_panels = std::make_unique<PanelSession>(*m_identity, m_registers->table(), m_registers->io(), comm, dispatcher,
                                              m_prompts);
    RegisterSession* registers = m_registers.get();
    PanelSession* panels = m_panels.get();
    // Read-all reads the channel list too, and the hopping box is one value
    // for the panel and the regions.
    panels->controller().setChannelListReader([registers] { return registers->regions().ReadChannelList(); });
    registers->regions().bindHopping([panels] { return panels->values().checked(kHoppingControl); },
                                     [panels](bool on) { panels->values().setChecked(kHoppingControl, on); });

    // Lines without a handler of their own are tag events, read with the
    // output-message format the panels keep.
    m_reporter = std::make_unique<TagReporter>();
    TagReporter* reporter = m_reporter.get();
    ReaderIdentity* identity = m_identity.get();
    reporter->setContextSource([identity, &comm] {
        TagEventContext context;
        context.ReaderType = identity->ReaderType;
        context.Osdp = comm.IsOsdp();
        context.RawReaderNumber = comm.RawReaderNumber();
        return context;
    });
    reporter->setFormatSource([panels] {
        const QByteArray& block = panels->state().outputMessage;
        return OutputMessageFormat::fromBytes(reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()));
    });
    dispatcher.setTagEventHandler([reporter](const QString& line) { reporter->ParseTagEvent(line); });

    // RF diagnostics: sweep points and RF debug data have handlers of their
    // own; the sweep's mixer DC values join the RF debug arrows, every tag
    // event counts in the activity graph, and the sweep range follows the
    // reader's region.
    m_rfDebug = std::make_unique<RfDebug>(comm);
    m_sweep = std::make_unique<SpectrumSweep>(comm, [identity] { return int(identity->ReaderType); });
    m_activity = std::make_unique<TagActivity>();
    RfDebug* rfDebug = m_rfDebug.get();
    SpectrumSweep* sweep = m_sweep.get();
    connect(sweep, &SpectrumSweep::mixerArrow, rfDebug, &RfDebug::AddMixerArrow);
    dispatcher.setHandler(kCmdSweep & 0xFFF, [sweep](const Reply& reply) { sweep->handleSweepReply(reply.payload); });
    dispatcher.setHandler(kCmdRfDebug & 0xFFF,
                          [rfDebug](const Reply& reply) { rfDebug->handleRfDebugReply(reply.payload); });
    connect(reporter, &TagReporter::CountTagActivity, m_activity.get(), &TagActivity::CountTagActivity);
    registers->regions().setFitSweepRange([registers, sweep] {
        const FrequencyRegions& regions = registers->regions();
        const int index = regions.CurrentRegion();
        const TRegionInfo& region = regions.region(index);
        sweep->FitSweepRange(index, std::vector<int>(region.Channels.begin(),
                                                     region.Channels.begin() + region.ChannelCount));
    });

    // The start-up sequence once the link is up and polling.
    m_startup = std::make_unique<StartupSequence>(comm, m_prompts);
    StartupSequence::Parts& parts = m_startup->parts();
    parts.regionConfigured = [registers] { return registers->regionConfigured(); };
    parts.runRegionSetup = [registers] { registers->runRegionSetup(); };
    parts.readAllSettings = [this, panels] {
        panels->controller().ReadAllSettings(); // a failed step has told the user already
        emit UpdateUIRequested();
    };
    // The reader firmware update and its recommendation; the window opens
    // the update (parts.startFirmwareUpdate).
    ReaderFirmwareUpdate::Identity firmwareIdentity;
    firmwareIdentity.firmwareVersion = [identity] { return identity->FirmwareVersion; };
    firmwareIdentity.setFirmwareVersion = [this, identity](int version) {
        identity->FirmwareVersion = version;
        emit UpdateUIRequested();
    };
    firmwareIdentity.readerType = [identity] { return int(identity->ReaderType); };
    m_firmwareUpdate = std::make_unique<ReaderFirmwareUpdate>(comm, prompts, firmwareIdentity);
    m_longRangeUpdate = std::make_unique<LongRangeFirmwareUpdate>(comm, prompts);
    R2000FirmwareUpdate::Identity moduleIdentity;
    moduleIdentity.r2000Version = [identity] { return identity->R2000Version; };
    moduleIdentity.setR2000Version = [this, identity](int version) {
        identity->R2000Version = version;
        emit UpdateUIRequested();
    };
    m_r2000Update = std::make_unique<R2000FirmwareUpdate>(comm, prompts, moduleIdentity);
    parts.firmwareUpToDate = [this] { return FirmwareUpToDate(); };
    connect(&comm, &TFormComm::StartupDue, m_startup.get(), &StartupSequence::Run);

    // Backup and restore files and monitor files over the panels and registers;
    // the factory picture clears the monitor file's title and date.
    m_files = std::make_unique<ConfigFiles>(ConfigFileParts{panels->values(), panels->state(), panels->customerCodes(),
                                                            panels->controller(), *m_identity, registers->table(),
                                                            registers->io(), comm, m_prompts});
    MonitorFile* monitor = &m_files->monitor();
    panels->controller().setResetHook([monitor] { monitor->clearRecord(); });
    connect(m_startup.get(), &StartupSequence::ReaderIdentified, this, &ReaderSession::ReaderIdentified);

    // What changes the window's picture.
    connect(&comm, &TFormComm::UpdateUIRequested, this, &ReaderSession::UpdateUIRequested);
    connect(&dispatcher, &ReplyDispatcher::updateUiRequested, this, &ReaderSession::UpdateUIRequested);
    connect(&dispatcher, &ReplyDispatcher::identityChanged, this, &ReaderSession::UpdateUIRequested);
    connect(&registers->regions(), &FrequencyRegions::regionWarningChanged, this,
            &ReaderSession::UpdateUIRequested);
    connect(sweep, &SpectrumSweep::updateUiRequested, this, &ReaderSession::UpdateUIRequested);
    connect(rfDebug, &RfDebug::updateUiRequested, this, &ReaderSession::UpdateUIRequested);
}

ReaderSession::~ReaderSession()
{
    // The link goes quiet first: no reply line may reach a part that is gone.
    m_comm->disconnect(this);
    m_comm->SetReplyDispatcher({});
    m_comm->Disconnect(true);
    m_dispatcher->setTagEventHandler({});
    m_dispatcher->setHandler(kCmdSweep & 0xFFF, {});
    m_dispatcher->setHandler(kCmdRfDebug & 0xFFF, {});
    m_registers->regions().setFitSweepRange({});
    m_panels->controller().setResetHook({});
    m_files.reset();
    m_r2000Update.reset();
    m_longRangeUpdate.reset();
    m_firmwareUpdate.reset();
    m_startup.reset();
    m_activity.reset();
    m_sweep.reset();
    m_rfDebug.reset();
    m_reporter.reset();
    m_panels.reset();
    m_registers.reset();
    m_dispatcher->setLink(nullptr);
}

ReaderLink& ReaderSession::Link() { return *m_comm; }

bool ReaderSession::FirmwareUpToDate() const
{
    const ReaderIdentity& identity = *m_identity;
    // Types 0-2 run the MSP430 firmware built in here, type 3 the long-range
    // model's .tfw images; other types have none.
    if (identity.isVexa())
        return identity.FirmwareVersion >= EmbeddedLongRangeFirmwareVersion(m_comm->IsOsdp());
    if (identity.isLongRange())
        return true;
    return identity.FirmwareVersion >= EmbeddedReaderFirmwareVersion(m_comm->IsOsdp());
}
