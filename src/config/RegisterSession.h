#pragma once
// The program-wide register and region state the main window owns: the
// register table, its reads and writes over the link, and the frequency
// regions. One object so that the "Registers" page, the side-bar panels and
// the start-up sequence all share the same table. QtCore only.
//
// The window makes one with itself as parent; pages and panels of other
// folders find it with RegisterSession::of(window).

#include "RegisterIO.h"
#include "RegisterTable.h"
#include "Regions.h"

#include <QObject>
#include <QPointer>

class IniFile;
class ReplyDispatcher;
class TFormComm;
class UserPrompts;

class RegisterSession : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kRegionsFileName = "tessaro_regions.txt";

    RegisterSession(TFormComm& comm, ReplyDispatcher& dispatcher, UserPrompts& prompts, QObject* parent = nullptr);
    ~RegisterSession() override;

    // The session a window owns (a direct child of `owner`), or null.
    static RegisterSession* of(QObject* owner);

    RegisterTable& table() { return m_table; }
    RegisterIO& io() { return m_io; }
    FrequencyRegions& regions() { return m_regions; }
    TFormComm& comm() { return m_comm; }

    // Start-up step 7: a reader whose region is 240 or above gets the region
    // set-up. Fills only those two hooks of the link's start-up sequence.
    void installStartupHooks();

    // Settings file: register names (section "text"), the last region
    // (section "spectrum", key "region", default 240).
    void loadSettings(const IniFile& ini);
    void saveSettings(IniFile& ini) const;

private:
    TFormComm& m_comm;
    ReplyDispatcher& m_dispatcher;
    // For the destructor: either may be gone first when the window tears down.
    QPointer<TFormComm> m_commGuard;
    QPointer<ReplyDispatcher> m_dispatcherGuard;
    RegisterTable m_table;
    RegisterIO m_io;
    FrequencyRegions m_regions;
};
