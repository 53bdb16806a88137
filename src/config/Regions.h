#pragma once
// Frequency regions: the table of regions the program can name, the reader's
// current region (register 0x89), its channel list, the region set-up and the
// region/hopping/channel part of the "Frequency" panel. QtCore only; the
// panel and the region dialog bind to FrequencyRegions from outside.

#include "UserMode.h"
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class RegisterIO;
class RegisterTable;
class ReplyDispatcher;
class ReaderLink;
class UserPrompts;
struct Reply;

constexpr int kRegionSlots = 100;
constexpr int kMaxRegionChannels = 50;
constexpr int kRegionNotConfigured = 240; // 241-243: "NONE" chosen in group 1-3
constexpr int kRegionUnknown = -1;
constexpr int kChannelListWatchdogMs = 1000;

struct TRegionInfo
{
    QString Name; // empty: no region at this index
    uint8_t ChannelCount = 0;
    std::array<uint16_t, kMaxRegionChannels> Channels{}; // 0.1 MHz units
    bool HoppingRequired = false;
    int HardwareGroup = 0; // 1-3; 0 = offered in no group
};
using RegionTable = std::array<TRegionInfo, kRegionSlots>;

// ---- regions file ----------------------------------------------------------------
// Fields of one line: ";" separates except inside single or double quotes,
// surrounding quotes and blanks are removed, empty fields are dropped.
QStringList SplitRegionFields(const QString& line);
// Fills `table` from the text of a regions file (first line is a header).
// Returns the number of lines that defined a region.
int ParseRegionsText(const QString& text, RegionTable& table);
const RegionTable& BuiltInRegions();
// "865.7 MHz" with the decimal separator of the user's locale.
QString ChannelText(uint16_t channel);
// Names containing "ETSI" / "FCC" are offered as "ETSI countries" / "FCC countries".
QString RegionListName(const QString& name);
QString RegionHint(const QString& listName); // the country hint for ETSI/FCC items, else ""

// ---- region dialog layout ---------------------------------------------------------
// The steps of the region dialog as data, so the dialog stays a thin view.
struct RegionDialogLayout
{
    bool titleShown = false;
    QString prompt;
    QString warning;
    bool cancelShown = false;
    bool backShown = false;
    bool okEnabled = false;       // before an item is clicked
    bool picturesShown = false;   // step 0: pictures, steps 1-3: lists
    std::array<bool, 3> columnShown{};
    std::array<QString, 3> columnTitle;   // "&&" shows as one ampersand in a label
    std::array<QString, 3> pictureCaption; // step 0 only; three lines
};
RegionDialogLayout RegionDialogStep(int step, int readerType, bool startedAtStep0);
// Items of list `group` (1-3): region indexes in index order.
QList<int> RegionGroupIndexes(const RegionTable& table, int group);
extern const char* const kRegionWarningText;
extern const char* const kRegionNoticeText; // PanelWarningNoRegion

// The dialog, as the set-up sees it: true on OK with the chosen index.
class RegionChooser
{
public:
    virtual ~RegionChooser() = default;
    virtual bool SelectRegion(int& regionIndex) = 0;
};

// ---- the program's region state ---------------------------------------------------------
class FrequencyRegions : public QObject
{
    Q_OBJECT
public:
    FrequencyRegions(RegisterTable& table, ReplyDispatcher& dispatcher, QObject* parent = nullptr);

    // The link side; without it ReadChannelList and the set-up fail cleanly.
    void attach(ReaderLink* comm, RegisterIO* io, UserPrompts* prompts);
    void setChooser(RegionChooser* chooser) { m_chooser = chooser; }
    // Installs the channel list handler (0x10F) with the dispatcher, the
    // register 0x80/0x81 contributors and fillers, and follows register 0x89.
    void install();

    // Fills the table from `fileName`, or the built-in table when the file
    // does not exist or cannot be read. True when the file was used.
    bool LoadRegions(const QString& fileName);
    const RegionTable& regions() const { return m_regions; }
    const TRegionInfo& region(int index) const; // an empty record outside 0-99

    int CurrentRegion() const { return m_current; }
    bool regionConfigured() const { return m_current < kRegionNotConfigured; }
    void ApplyRegion(bool force, int index);
    // Start of the program: the stored region also becomes register 0x89.
    void ApplyStoredRegion(int index);
    void ShowRegion();

    // ---- "Frequency" panel ---------------------------------------------------------
    void setUserMode(int mode);
    int userMode() const { return m_userMode; }
    QStringList editRegionItems() const { return m_editRegionItems; }
    int editRegionIndex() const { return m_editRegionIndex; } // 0 region, 1 "NONE"
    void setEditRegionIndex(int index);
    bool regionPanelClickable() const { return m_regionClickable; }
    bool hopEditable() const { return m_hopEditable; }
    QStringList frequencyChannelItems() const { return m_channelItems; }
    int frequencyChannelIndex() const { return m_channelIndex; }
    void setFrequencyChannelIndex(int index);
    // The hopping check box usually lives with the other panel values; the
    // accessors let the window bind it there. Default: a value of our own.
    void bindHopping(std::function<bool()> get, std::function<void(bool)> set);
    bool hopping() const;
    void setHopping(bool on);

    struct PanelRules
    {
        bool regionPanelEnabled; // PanelFrequencyRegion
        bool editRegionEnabled;  // EditRegion
        bool hopShown;           // chkHop, PanelFrequencyOptions
        bool setEnabled;         // btnSetFrequency
        bool channelShown;       // PanelFrequencyChannel
    };
    PanelRules panelRules(bool connected) const;
    bool regionWarningVisible() const { return m_warning; } // PanelWarningNoRegion

    // ---- reader operations ----------------------------------------------------------
    bool ReadChannelList();
    void SetupRegion();
    void SetupRegionClick();
    // Returns false when a command failed.
    bool btnSetFrequencyClick();
    // Reply 0x10F, payload after the reply code.
    void handleChannelListReply(const QByteArray& payload);

    // Filled by the spectrum page later; called when a known region is applied
    // and when a channel list has arrived completely.
    void setFitSweepRange(std::function<void()> fit) { m_fitSweepRange = std::move(fit); }

signals:
    void regionChanged(int region);
    void panelChanged(); // items, selection or enabling of the panel
    void regionWarningChanged(bool visible);

private:
    void FitSweepRange();
    void setWarning(bool visible);
    void updateUi();
    void fillChannelItems();

    RegisterTable& m_table;
    ReplyDispatcher& m_dispatcher;
    ReaderLink* m_comm = nullptr;
    RegisterIO* m_io = nullptr;
    UserPrompts* m_prompts = nullptr;
    RegionChooser* m_chooser = nullptr;
    std::function<void()> m_fitSweepRange;
    std::function<bool()> m_getHop;
    std::function<void(bool)> m_setHop;
    bool m_ownHop = true;

    RegionTable m_regions;
    int m_current = kRegionUnknown;
    int m_userMode = UserModeBasic;
    QStringList m_editRegionItems;
    int m_editRegionIndex = 1;
    bool m_regionClickable = true;
    bool m_hopEditable = false;
    QStringList m_channelItems;
    int m_channelIndex = -1;
    bool m_warning = false;
    int m_linesSeen = 0; // channel lines including dropped ones, for the watchdog
};
