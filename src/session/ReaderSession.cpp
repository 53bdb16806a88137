#include "ReaderSession.h"

#include "PanelSession.h"
#include "ReaderIdentity.h"
#include "RegisterSession.h"
#include "ReplyDispatcher.h"
#include "StartupSequence.h"
#include "TFormComm.h"
#include "TagReporter.h"

namespace {
const QString kHoppingControl = QStringLiteral("chkHop");
} // namespace

ReaderSession::ReaderSession(UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_comm(std::make_unique<TFormComm>(&prompts))
    , m_identity(std::make_unique<ReaderIdentity>())
    , m_dispatcher(std::make_unique<ReplyDispatcher>(*m_identity, prompts))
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
    m_registers = std::make_unique<RegisterSession>(comm, dispatcher, prompts);
    m_panels = std::make_unique<PanelSession>(*m_identity, m_registers->table(), m_registers->io(), comm, dispatcher,
                                              prompts);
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

    // The start-up sequence once the link is up and polling.
    m_startup = std::make_unique<StartupSequence>(comm, prompts);
    StartupSequence::Parts& parts = m_startup->parts();
    parts.regionConfigured = [registers] { return registers->regionConfigured(); };
    parts.runRegionSetup = [registers] { registers->runRegionSetup(); };
    parts.readAllSettings = [this, panels] {
        panels->controller().ReadAllSettings(); // a failed step has told the user already
        emit UpdateUIRequested();
    };
    connect(&comm, &TFormComm::StartupDue, m_startup.get(), &StartupSequence::Run);
    connect(m_startup.get(), &StartupSequence::ReaderIdentified, this, &ReaderSession::ReaderIdentified);

    // What changes the window's picture.
    connect(&comm, &TFormComm::UpdateUIRequested, this, &ReaderSession::UpdateUIRequested);
    connect(&dispatcher, &ReplyDispatcher::updateUiRequested, this, &ReaderSession::UpdateUIRequested);
    connect(&dispatcher, &ReplyDispatcher::identityChanged, this, &ReaderSession::UpdateUIRequested);
    connect(&registers->regions(), &FrequencyRegions::regionWarningChanged, this,
            &ReaderSession::UpdateUIRequested);
}

ReaderSession::~ReaderSession()
{
    // The link goes quiet first: no reply line may reach a part that is gone.
    m_comm->disconnect(this);
    m_comm->SetReplyDispatcher({});
    m_comm->Disconnect(true);
    m_dispatcher->setTagEventHandler({});
    m_startup.reset();
    m_reporter.reset();
    m_panels.reset();
    m_registers.reset();
    m_dispatcher->setLink(nullptr);
}

ReaderLink& ReaderSession::Link() { return *m_comm; }
