#include "RegisterSession.h"

#include "IniFile.h"
#include "ReplyDispatcher.h"
#include "ReaderLink.h"

RegisterSession::RegisterSession(ReaderLink& link, ReplyDispatcher& dispatcher, UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_dispatcherGuard(&dispatcher)
    , m_io(link, m_table, dispatcher)
    , m_regions(m_table, dispatcher)
{
    setObjectName(QStringLiteral("RegisterSession"));
    m_io.install();
    m_regions.install();
    m_regions.attach(&link, &m_io, &prompts);
    m_regions.LoadRegions(QString::fromLatin1(kRegionsFileName));
}

RegisterSession::~RegisterSession()
{
    // Leave no handler pointing at a session that is gone.
    if (m_dispatcherGuard) {
        m_dispatcherGuard->setHandler(0x103, {});
        m_dispatcherGuard->setHandler(0x104, {});
        m_dispatcherGuard->setHandler(0x10F, {});
    }
}

bool RegisterSession::regionConfigured() const { return m_regions.CurrentRegion() < kRegionNotConfigured; }

void RegisterSession::runRegionSetup() { m_regions.SetupRegion(); }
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
