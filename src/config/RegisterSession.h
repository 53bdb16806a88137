#pragma once
// The program-wide register and region state the main window owns: the
// register table, its reads and writes over the link, and the frequency
// regions. One object so that the "Registers" page, the side-bar panels and
// the start-up sequence all share the same table. QtCore only.
//
// The reader session owns one; the window's pages and panels and the
// command-line tools reach it through the session.

#include "RegisterIO.h"
#include "RegisterTable.h"
#include "Regions.h"

#include <QObject>
#include <QPointer>

class IniFile;
class ReplyDispatcher;
class ReaderLink;
class UserPrompts;

class RegisterSession : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kRegionsFileName = "tessaro_regions.txt";

    RegisterSession(ReaderLink& link, ReplyDispatcher& dispatcher, UserPrompts& prompts, QObject* parent = nullptr);
    ~RegisterSession() override;

    RegisterTable& table() { return m_table; }
    RegisterIO& io() { return m_io; }
    FrequencyRegions& regions() { return m_regions; }
    ReaderLink& link() { return m_link; }

    // Start-up step 7: a reader whose region is 240 or above gets the region set-up.
    bool regionConfigured() const;
    void runRegionSetup();

    // Settings file: register names (section "text"), the last region
    // (section "spectrum", key "region", default 240).
    void loadSettings(const IniFile& ini);
    void saveSettings(IniFile& ini) const;

private:
    ReaderLink& m_link;
    // For the destructor: the dispatcher may be gone first.
    QPointer<ReplyDispatcher> m_dispatcherGuard;
    RegisterTable m_table;
    RegisterIO m_io;
    FrequencyRegions m_regions;
};
