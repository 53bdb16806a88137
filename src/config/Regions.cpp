#include "Regions.h"
#include "ReaderModel.h"
#include "CommandCodes.h"

#include "RegisterIO.h"
#include "RegisterTable.h"
#include "ReplyDispatcher.h"
#include "ReaderLink.h"
#include "UserPrompts.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

const char* const kRegionWarningText =
    "It is important to ensure that the tRELL reader is operated using the correct country / frequency "
    "setting. The frequency setting must comply with local laws and regulations. You, the user, are "
    "responsible to ensure operation with the correct country / frequency setting and are solely liable "
    "for the consequences due to any incorrect or non-compliant settings.";

const char* const kRegionNoticeText =
    "The reader's frequency region is not (yet) configured! Click here to setup now.";

namespace {

const char* const kEtsiHint =
    "ETSI countries: \r\nArmenia, Austria, Azerbaijan, Belgium, Bosnia Herzegovina, Bulgaria, \r\nCroatia, "
    "Cyprus, Czech Republic, Denmark, Estonia, Finland, France, \r\nGermany, Greece, Hong Kong, Hungary, "
    "Iceland, India, Ireland, Italy, \r\nLatvia, Luxembourg, Macedonia, Malta, Moldova, Netherlands, Norway, "
    "\r\nPoland, Portugal, Romania, Serbia, Slovak Republic, Slovenia, Spain, \r\nSweden, Switzerland, "
    "Turkey, Ukraine, United Kingdom, Iran, Tunisia, \r\nUnited Arab. Emirates, Liechtenstein and South "
    "Africa.";
const char* const kFccHint =
    "FCC countries: \r\nArgentina, Canada, Colombia, Costa Rica, Dominican Republic, Mexico, \r\nPanama, "
    "Peru, Puerto Rico, United States and Uruguay.";

struct BuiltIn
{
    int index;
    const char* name;
    bool hopping;
    int group;
};
const BuiltIn kBuiltIn[] = {
    {0, "ETSI countries", false, 1},
    {1, "FCC countries", true, 2},
    {2, "Brazil", true, 3},
    {3, "China, Singapore, Thailand", true, 3},
    {4, "Australia", true, 3},
    {5, "Israel", false, 2},
    {7, "Korea", false, 3},
    {8, "New Zealand", true, 3},
    {9, "Japan", false, 3},
    {10, "Malaysia", false, 3},
    {11, "Taiwan", true, 3},
    {12, "Vietnam", false, 1},
    {13, "Philippines", false, 3},
    {14, "Russia", false, 1},
    {15, "Russia 1F", false, 1},
    {16, "Marocco", false, 1},
};

// Order numbers and model names under the reader pictures (per reader type
// and hardware variant); any product numbering serves.
QString pictureCaption(int readerType, int column)
{
    const QString model = readerType == kReaderSola ? QStringLiteral("tRELL Sola")
        : readerType == kReaderDuna                 ? QStringLiteral("tRELL Duna")
                                          : QStringLiteral("tRELL Vexa");
    const bool combined = !IsDuna(readerType) && column == 2;
    const QString label = column == 1 ? QStringLiteral("Region 1")
        : combined                    ? QStringLiteral("Region 2&3")
                                      : QStringLiteral("Region %1").arg(column);
    const QString order = QStringLiteral("TR-%1%2-%3")
                              .arg(readerType)
                              .arg(column)
                              .arg(combined ? QStringLiteral("23") : QString::number(column).repeated(2));
    return order + QLatin1Char('\n') + model + QLatin1Char('\n') + label;
}

bool parseIndex(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

// ---- regions file ---------------------------------------------------------------------

QStringList SplitRegionFields(const QString& line)
{
    QStringList fields;
    QString current;
    QChar quote;
    auto flush = [&] {
        QString f = current.trimmed();
        if (f.size() >= 2 && (f.front() == QLatin1Char('"') || f.front() == QLatin1Char('\''))
            && f.back() == f.front())
            f = f.mid(1, f.size() - 2).trimmed();
        if (!current.trimmed().isEmpty())
            fields << f;
        current.clear();
    };
    for (QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char(';')) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return fields;
}

int ParseRegionsText(const QString& text, RegionTable& table)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    int defined = 0;
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList f = SplitRegionFields(line);
        if (f.isEmpty())
            continue;
        int index = 0;
        if (!parseIndex(f[0], index))
            index = i - 1; // position among the lines after the header
        if (index < 0 || index >= kRegionSlots)
            continue;
        TRegionInfo info;
        if (f.size() > 1)
            info.Name = f[1];
        if (f.size() > 2)
            info.HoppingRequired = QString::compare(f[2], QStringLiteral("1")) >= 0;
        if (f.size() > 3) {
            bool ok = false;
            const int g = f[3].toInt(&ok, 10);
            info.HardwareGroup = ok ? g : 0;
        }
        table[size_t(index)] = info;
        ++defined;
    }
    return defined;
}

const RegionTable& BuiltInRegions()
{
    static const RegionTable table = [] {
        RegionTable t;
        for (const BuiltIn& b : kBuiltIn) {
            TRegionInfo& r = t[size_t(b.index)];
            r.Name = QString::fromUtf8(b.name);
            r.HoppingRequired = b.hopping;
            r.HardwareGroup = b.group;
        }
        return t;
    }();
    return table;
}

QString ChannelText(uint16_t channel)
{
    return QLocale().toString(channel / 10.0, 'f', 1) + QStringLiteral(" MHz");
}

QString RegionListName(const QString& name)
{
    if (name.contains(QLatin1String("ETSI")))
        return QStringLiteral("ETSI countries");
    if (name.contains(QLatin1String("FCC")))
        return QStringLiteral("FCC countries");
    return name;
}

QString RegionHint(const QString& listName)
{
    if (listName.contains(QLatin1String("ETSI")))
        return QString::fromUtf8(kEtsiHint);
    if (listName.contains(QLatin1String("FCC")))
        return QString::fromUtf8(kFccHint);
    return {};
}

// ---- dialog layout -----------------------------------------------------------------------

RegionDialogLayout RegionDialogStep(int step, int readerType, bool startedAtStep0)
{
    RegionDialogLayout l;
    const bool duna = IsDuna(readerType);
    if (step <= 0 || step > 3) {
        l.titleShown = true;
        l.prompt = QStringLiteral("Select reader hardware model");
        l.cancelShown = true;
        l.backShown = false;
        l.okEnabled = false;
        l.picturesShown = true;
        const bool known = readerType >= kReaderSola && readerType <= kReaderVexa;
        l.columnShown = {true, true, duna};
        l.columnTitle = {QStringLiteral("Region 1"), duna ? QStringLiteral("Region 2") : QStringLiteral("Region 2 && 3"),
                         QStringLiteral("Region 3")};
        if (known)
            for (int c = 0; c < 3; ++c)
                if (l.columnShown[size_t(c)])
                    l.pictureCaption[size_t(c)] = pictureCaption(readerType, c + 1);
        return l;
    }
    l.titleShown = false;
    l.prompt = QStringLiteral("Select country / frequency region");
    l.warning = QString::fromUtf8(kRegionWarningText);
    l.backShown = startedAtStep0;
    l.cancelShown = !startedAtStep0;
    l.picturesShown = false;
    l.columnShown = {step == 1, step == 2 || (step == 3 && !duna), step == 3 || (step == 2 && !duna)};
    l.columnTitle = {QStringLiteral("Region 1"), QStringLiteral("Region 2"), QStringLiteral("Region 3")};
    return l;
}

QList<int> RegionGroupIndexes(const RegionTable& table, int group)
{
    QList<int> r;
    for (int i = 0; i < kRegionSlots; ++i)
        if (!table[size_t(i)].Name.isEmpty() && table[size_t(i)].HardwareGroup == group)
            r << i;
    return r;
}

// ---- FrequencyRegions ------------------------------------------------------------------------

FrequencyRegions::FrequencyRegions(RegisterTable& table, ReplyDispatcher& dispatcher, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_dispatcher(dispatcher)
{
    m_getHop = [this] { return m_ownHop; };
    m_setHop = [this](bool on) { m_ownHop = on; };
    m_editRegionItems = {QStringLiteral("« UNKNOWN »"), QStringLiteral("NONE")};
}

void FrequencyRegions::attach(ReaderLink* comm, RegisterIO* io, UserPrompts* prompts)
{
    m_comm = comm;
    m_io = io;
    m_prompts = prompts;
    if (m_io)
        m_io->setChannelListReader([this] { return ReadChannelList(); });
}

void FrequencyRegions::install()
{
    m_dispatcher.setHandler(0x10F, [this](const Reply& reply) { handleChannelListReply(reply.payload); });
    // Every report of 0x89 counts, not only a changed table value: at start the
    // table holds 0 while the region is not known yet, and a reader in region
    // 0 would otherwise never be shown.
    connect(&m_table, &RegisterTable::registerReported, this, [this](int address, int value) {
        if (address == kRegisterRegion)
            ApplyRegion(false, value);
    });
    m_table.addControlsContributor(0x80, [this](int v) { return (v & ~0x40) | (hopping() ? 0x40 : 0); });
    m_table.addControlsContributor(0x81, [this](int v) {
        const TRegionInfo& r = region(m_current);
        if (!panelRules(true).channelShown || m_channelIndex < 0 || m_channelIndex >= r.ChannelCount)
            return v;
        return int(r.Channels[size_t(m_channelIndex)]);
    });
    m_table.addControlsFiller([this](const RegisterTable& t) {
        setHopping((t.value(0x80) & 0x40) != 0);
        const TRegionInfo& r = region(m_current);
        int found = -1;
        for (int i = 0; i < r.ChannelCount; ++i)
            if (r.Channels[size_t(i)] == t.value(0x81)) {
                found = i;
                break;
            }
        if (found != m_channelIndex) {
            m_channelIndex = found;
            emit panelChanged();
        }
    });
}

bool FrequencyRegions::LoadRegions(const QString& fileName)
{
    bool fromFile = false;
    m_regions = RegionTable{};
    QFile file(fileName);
    if (!fileName.isEmpty() && file.exists() && file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        QString text = decoder(data);
        if (decoder.hasError())
            text = QString::fromLatin1(data);
        ParseRegionsText(text, m_regions);
        fromFile = true;
    } else {
        m_regions = BuiltInRegions();
    }
    m_editRegionItems = {QStringLiteral("« UNKNOWN »"), QStringLiteral("NONE")};
    ShowRegion();
    return fromFile;
}

const TRegionInfo& FrequencyRegions::region(int index) const
{
    static const TRegionInfo none;
    if (index < 0 || index >= kRegionSlots)
        return none;
    return m_regions[size_t(index)];
}

void FrequencyRegions::fillChannelItems()
{
    m_channelItems.clear();
    const TRegionInfo& r = region(m_current);
    for (int i = 0; i < r.ChannelCount; ++i)
        m_channelItems << ChannelText(r.Channels[size_t(i)]);
}

void FrequencyRegions::ApplyRegion(bool force, int index)
{
    if (!force && index == m_current)
        return;
    m_channelItems.clear();
    m_channelIndex = -1;
    m_current = index;
    ShowRegion();
    if (index >= 0 && index < kRegionSlots) {
        fillChannelItems();
        FitSweepRange();
    }
    // The warning follows the region the reader reports, also when it is
    // configured by other means than the set-up.
    setWarning(m_current >= kRegionNotConfigured);
    emit regionChanged(index);
    emit panelChanged();
    updateUi();
}

void FrequencyRegions::ApplyStoredRegion(int index)
{
    m_table.setWritten(kRegisterRegion, index);
    ApplyRegion(true, index);
    setWarning(index >= kRegionNotConfigured);
}

void FrequencyRegions::ShowRegion()
{
    const TRegionInfo& r = region(m_current);
    if (m_current >= 0 && m_current < kRegionSlots && !r.Name.isEmpty()) {
        m_editRegionItems[0] = r.Name;
        m_editRegionIndex = 0;
        m_regionClickable = false;
    } else {
        m_editRegionItems[0] = QStringLiteral("« UNKNOWN »");
        m_editRegionIndex = 1;
        m_regionClickable = true;
    }
    // An unknown region counts as requiring hopping.
    const bool hopRequired = !(m_current >= 0 && m_current < kRegionSlots) || r.HoppingRequired;
    m_hopEditable = m_userMode == UserModeTorve || (m_userMode == UserModeExpert && !hopRequired);
    emit panelChanged();
}

void FrequencyRegions::setUserMode(int mode)
{
    m_userMode = mode;
    ShowRegion();
}

void FrequencyRegions::setEditRegionIndex(int index)
{
    if (index == 0 || index == 1) {
        m_editRegionIndex = index;
        emit panelChanged();
    }
}

void FrequencyRegions::setFrequencyChannelIndex(int index)
{
    m_channelIndex = index >= 0 && index < m_channelItems.size() ? index : -1;
    emit panelChanged();
}

void FrequencyRegions::bindHopping(std::function<bool()> get, std::function<void(bool)> set)
{
    if (get && set) {
        m_getHop = std::move(get);
        m_setHop = std::move(set);
    }
}

bool FrequencyRegions::hopping() const
{
    return m_getHop();
}

void FrequencyRegions::setHopping(bool on)
{
    if (hopping() != on) {
        m_setHop(on);
        emit panelChanged();
    }
}

FrequencyRegions::PanelRules FrequencyRegions::panelRules(bool connected) const
{
    const bool configured = regionConfigured();
    return {connected, connected && configured, configured, configured, configured && !hopping()};
}

void FrequencyRegions::setWarning(bool visible)
{
    if (m_warning != visible) {
        m_warning = visible;
        emit regionWarningChanged(visible);
    }
}

void FrequencyRegions::updateUi()
{
    m_dispatcher.UpdateUI();
}

void FrequencyRegions::FitSweepRange()
{
    if (m_fitSweepRange)
        m_fitSweepRange();
}

void FrequencyRegions::handleChannelListReply(const QByteArray& payload)
{
    const int n = int(payload.size());
    const auto* b = reinterpret_cast<const uint8_t*>(payload.constData());
    if (n <= 1) {
        FitSweepRange();
        m_dispatcher.ListReadCount = ReplyDispatcher::kListComplete;
        return;
    }
    if (n < 3)
        return;
    ++m_linesSeen;
    const int regionIndex = b[0];
    const uint16_t channel = n == 3 ? uint16_t(b[1] << 8 | b[2]) : uint16_t(b[2] << 8 | b[3]);
    const int count = m_dispatcher.ListReadCount + 1;
    // Lines that do not fit the table are dropped without touching it; they
    // still keep the watchdog alive through m_linesSeen.
    if (regionIndex >= kRegionSlots || count > kMaxRegionChannels
        || m_dispatcher.ListReadCount == ReplyDispatcher::kListComplete)
        return;
    m_dispatcher.ListReadCount = count;
    TRegionInfo& r = m_regions[size_t(regionIndex)];
    r.Channels[size_t(count - 1)] = channel;
    r.ChannelCount = uint8_t(count);
    if (regionIndex == m_current) {
        // The panel mirrors the region's record: item i is channel i (register
        // 0x81 is taken from it), and the list never outgrows the record, also
        // when a list does not start with a line of this region.
        if (count == 1)
            m_channelIndex = -1;
        fillChannelItems();
        if (m_channelIndex >= m_channelItems.size())
            m_channelIndex = -1;
        emit panelChanged();
    }
}

bool FrequencyRegions::ReadChannelList()
{
    if (!m_comm)
        return false;
    m_dispatcher.ListReadCount = 0;
    if (!m_comm->SendCommand(CommandText(kCmdChannelList), 0, true))
        return false;
    // The watchdog restarts with every line: a slow list is fine, a stalled
    // one ends 1000 ms after its last line.
    for (;;) {
        const int count = m_dispatcher.ListReadCount;
        const int seen = m_linesSeen;
        const bool progressed = m_comm->WaitForListRead(kChannelListWatchdogMs, [&] {
            return m_dispatcher.ListReadCount != count || m_linesSeen != seen;
        });
        if (m_dispatcher.ListReadCount == ReplyDispatcher::kListComplete)
            return true;
        if (!progressed || !m_comm->IsOpen())
            return false;
    }
}

void FrequencyRegions::SetupRegion()
{
    int chosen = m_table.value(kRegisterRegion);
    int written = 0;
    if (m_chooser && m_chooser->SelectRegion(chosen)) {
        if (chosen != m_table.value(kRegisterRegion))
            m_table.setModifiedValue(kRegisterRegion, chosen);
        m_table.RegistersToControls();
        if (m_io) {
            written = m_io->WriteChangedRegisters(false);
            ReadChannelList();
            m_io->RefreshRegisters(true);
        }
    }
    setWarning(m_current >= kRegionNotConfigured);
    updateUi();
    if (written > 0 && m_prompts) {
        const QString name = region(chosen).Name;
        if (m_current == chosen)
            m_prompts->information(QStringLiteral("Frequency region set to %1").arg(name));
        else
            m_prompts->error(QStringLiteral("Failed to set frequency region to %1").arg(name));
    }
}

void FrequencyRegions::SetupRegionClick()
{
    if (m_current >= kRegionNotConfigured)
        SetupRegion();
}

bool FrequencyRegions::btnSetFrequencyClick()
{
    const bool connected = m_comm && m_comm->IsOpen();
    if (panelRules(connected).editRegionEnabled && m_editRegionIndex == 1) {
        const TRegionInfo& r = region(m_current);
        const bool known = m_current >= 0 && m_current < kRegionSlots;
        const int value = kRegionNotConfigured + (known && r.HardwareGroup >= 1 && r.HardwareGroup <= 3 ? r.HardwareGroup : 0);
        m_table.setModifiedValue(kRegisterRegion, value);
        ApplyRegion(true, value);
        const QString command = QStringLiteral("010389%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
        if (!m_comm->SendCommand(command, kRegisterWriteTimeoutMs, true))
            return false;
        setWarning(value >= kRegionNotConfigured);
        if (ReadChannelList() && m_io)
            m_io->RefreshRegisters(true);
        return true;
    }
    m_table.ControlsToRegister(0x80);
    if (panelRules(connected).channelShown)
        m_table.ControlsToRegister(0x81);
    m_table.RegistersToControls();
    if (!m_io)
        return false;
    m_io->WriteChangedRegisters(false);
    return true;
}
