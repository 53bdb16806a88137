#include "RegisterSession.h"

#include "IniFile.h"
#include "ReplyDispatcher.h"
#include "TFormComm.h"

RegisterSession::RegisterSession(TFormComm& comm, ReplyDispatcher& dispatcher, UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_comm(comm)
    , m_dispatcher(dispatcher)
    , m_commGuard(&comm)
    , m_dispatcherGuard(&dispatcher)
    , m_io(comm, m_table, dispatcher)
    , m_regions(m_table, dispatcher)
{
    setObjectName(QStringLiteral("RegisterSession"));
    m_io.install();
    m_regions.install();
    m_regions.attach(&comm, &m_io, &prompts);
    m_regions.LoadRegions(QString::fromLatin1(kRegionsFileName));
}

RegisterSession::~RegisterSession()
{
    // Leave no handler or hook pointing at a session that is gone.
    if (m_dispatcherGuard) {
        m_dispatcherGuard->setHandler(0x103, {});
        m_dispatcherGuard->setHandler(0x104, {});
        m_dispatcherGuard->setHandler(0x10F, {});
    }
    if (m_commGuard) {
        m_commGuard->Hooks().regionConfigured = {};
        m_commGuard->Hooks().runRegionSetup = {};
    }
}

RegisterSession* RegisterSession::of(QObject* owner)
{
    return owner ? owner->findChild<RegisterSession*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void RegisterSession::installStartupHooks()
{
    TFormComm::StartupHooks& hooks = m_comm.Hooks();
    hooks.regionConfigured = [this] { return m_regions.CurrentRegion() < kRegionNotConfigured; };
    hooks.runRegionSetup = [this] { m_regions.SetupRegion(); };
}

void RegisterSession::loadSettings(const IniFile& ini)
{
    m_table.loadNames(ini);
    int region = ini.readInteger(QStringLiteral("spectrum"), QStringLiteral("region"), kRegionNotConfigured);
    if (region < 0 || region > 255) // not a value register 0x89 can hold
        region = kRegionNotConfigured;
    m_regions.ApplyStoredRegion(region);
}

void RegisterSession::saveSettings(IniFile& ini) const
{
    if (m_regions.CurrentRegion() >= 0)
        ini.writeInteger(QStringLiteral("spectrum"), QStringLiteral("region"), m_regions.CurrentRegion());
}
