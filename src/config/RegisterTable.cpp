#include "RegisterTable.h"

#include "CommandCodes.h"

#include "IniFile.h"

namespace {

const char* const kChipNames[0x1A] = {
    "chip status control",
    "protocol control",
    "tx options",
    "rx options",
    "trcal low",
    "trcal high",
    "delayed tx wait time",
    "rx no response wait time",
    "rx wait time",
    "rx filter",
    "rx special setting",
    "regulator and i/o control",
    "irq status",
    "irq mask",
    "agc status",
    "rssi levels",
    "agl / vco / fcal",
    "measurement selection",
    "test setting",
    "chip version",
    "clsys, analog out and cp control",
    "modulator control",
    "pll main divider",
    "pll aux divider",
    "dac control",
    "adc readout",
};

const char* const kVirtualNames[0x0E] = {
    "detection flags",
    "main frequency",
    "aux frequency",
    "q-value selection",
    "link speed",
    "q-max",
    "communication flags",
    "epc length",
    "off time",
    "region",
    "squelch level",
    "hold time",
    "baudrate",
    "vehicle hold time",
};

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

int RegisterWidthBits(int address)
{
    switch (address) {
    case 0x12: case 0x14: case 0x15: case 0x16: case 0x17:
        return 24;
    case 0x81: case 0x82: case 0x87: case 0x88:
        return 16;
    default:
        return 8;
    }
}

int RegisterDigits(int address)
{
    return RegisterWidthBits(address) / 4;
}

bool IsRegisterAddress(int address)
{
    return (address >= 0x00 && address <= 0x19) || (address >= 0x80 && address <= 0x8D);
}

bool IsGridRegister(int address)
{
    return IsRegisterAddress(address) && !(address >= 0x0C && address <= 0x0F);
}

const QList<int>& GridRegisterAddresses()
{
    static const QList<int> rows = [] {
        QList<int> r;
        for (int a = 0; a < kRegisterCount; ++a)
            if (IsGridRegister(a))
                r << a;
        return r;
    }();
    return rows;
}

QString DefaultRegisterName(int address)
{
    if (address >= 0x00 && address <= 0x19)
        return QString::fromLatin1(kChipNames[address]);
    if (address >= 0x80 && address <= 0x8D)
        return QString::fromLatin1(kVirtualNames[address - 0x80]);
    return {};
}

QString FormatRegisterValue(int address, int value)
{
    const int bits = RegisterWidthBits(address);
    const uint32_t mask = (1u << bits) - 1u;
    return QStringLiteral("%1")
        .arg(static_cast<uint32_t>(value) & mask, RegisterDigits(address), 16, QLatin1Char('0'))
        .toUpper();
}

RegisterText ParseRegisterText(int address, const QString& text)
{
    RegisterText r;
    // Eight digits fit the 32-bit value; longer text cannot be a value.
    if (text.isEmpty() || text.size() > 8)
        return r;
    for (QChar c : text)
        if (!isHexDigit(c))
            return r;
    r.value = static_cast<int>(text.toUInt(nullptr, 16));
    if (r.value < 0) // above 0x7FFFFFFF: not a value of the table
        r.value = -1;
    r.wellFormed = r.value >= 0 && text.size() == RegisterDigits(address);
    return r;
}

QString RegisterCommandDigits(int address, const QString& gridDigits)
{
    if (RegisterWidthBits(address) == 24 && gridDigits.size() == 6)
        return gridDigits.mid(4, 2) + gridDigits.mid(2, 2) + gridDigits.mid(0, 2);
    return gridDigits;
}

QString RegisterWriteCommand(int address, const QString& gridDigits)
{
    return CommandText(kCmdWriteRegister, QStringLiteral("%1").arg(address & 0xFF, 2, 16, QLatin1Char('0')).toUpper())
        + RegisterCommandDigits(address, gridDigits);
}

QString RegisterReadCommand(int address)
{
    if (address < 0)
        return CommandText(kCmdReadRegister);
    return CommandText(kCmdReadRegister, QStringLiteral("%1").arg(address & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
}

bool RegisterValueFromReply(int address, const uint8_t* valueBytes, int count, int& value)
{
    if (count < 1 || !valueBytes)
        return false;
    const int bits = RegisterWidthBits(address);
    value = valueBytes[0];
    if (count >= 2 && bits == 16)
        value = valueBytes[0] * 256 + valueBytes[1];
    if (count >= 3 && bits == 24)
        value = valueBytes[0] + valueBytes[1] * 256 + valueBytes[2] * 65536;
    return true;
}

// ---- RegisterTable -----------------------------------------------------------------

RegisterTable::RegisterTable(QObject* parent)
    : QObject(parent)
{
    reset();
}

void RegisterTable::reset()
{
    for (int a = 0; a < kRegisterCount; ++a) {
        RegisterEntry& e = m_entries[a];
        e.name = DefaultRegisterName(a);
        e.value = 0;
        e.modified = false;
        e.invalid = !IsRegisterAddress(a);
        e.text = FormatRegisterValue(a, 0);
    }
    m_lastRegisterRead = 0;
    m_readPending = false;
}

void RegisterTable::loadNames(const IniFile& settings)
{
    for (int a = 0; a < kRegisterCount; ++a) {
        if (!IsRegisterAddress(a))
            continue;
        const QString key =
            QStringLiteral("name_reg") + QStringLiteral("%1").arg(a, 2, 16, QLatin1Char('0')).toUpper();
        const QString name = settings.readString(QStringLiteral("text"), key, DefaultRegisterName(a));
        if (name != m_entries[a].name) {
            m_entries[a].name = name;
            emit entryChanged(a);
        }
    }
}

const RegisterEntry& RegisterTable::entry(int address) const
{
    static const RegisterEntry none;
    if (address < 0 || address >= kRegisterCount)
        return none;
    return m_entries[address];
}

RegisterEntry* RegisterTable::mutableEntry(int address)
{
    if (address < 0 || address >= kRegisterCount)
        return nullptr;
    return &m_entries[address];
}

bool RegisterTable::setComputedValue(int address, int value)
{
    RegisterEntry* e = mutableEntry(address);
    if (!e)
        return false;
    if (value != e->value) {
        e->value = value;
        e->modified = true;
        e->text = FormatRegisterValue(address, value);
    } else {
        e->modified = false;
    }
    emit entryChanged(address);
    return e->modified;
}

void RegisterTable::setModifiedValue(int address, int value)
{
    RegisterEntry* e = mutableEntry(address);
    if (!e)
        return;
    e->value = value;
    e->modified = true;
    e->text = FormatRegisterValue(address, value);
    emit entryChanged(address);
}

void RegisterTable::editText(int address, const QString& text)
{
    RegisterEntry* e = mutableEntry(address);
    if (!e)
        return;
    const RegisterText parsed = ParseRegisterText(address, text);
    e->text = text;
    e->modified = parsed.value != e->value;
    e->invalid = !parsed.wellFormed || !IsRegisterAddress(address);
    emit entryChanged(address);
}

void RegisterTable::setWritten(int address, int value)
{
    RegisterEntry* e = mutableEntry(address);
    if (!e)
        return;
    e->value = value;
    e->modified = false;
    e->text = FormatRegisterValue(address, value);
    emit entryChanged(address);
}

bool RegisterTable::applyReply(int address, const uint8_t* valueBytes, int count)
{
    RegisterEntry* e = mutableEntry(address);
    int v = 0;
    if (!e || !RegisterValueFromReply(address, valueBytes, count, v))
        return false;
    const bool changed = v != e->value || e->modified;
    if (changed)
        e->value = v;
    e->modified = false;
    e->invalid = false;
    e->text = FormatRegisterValue(address, e->value);
    m_lastRegisterRead = address >= 0x8D ? kLastRegisterReadDone : address;
    emit entryChanged(address);
    if (changed && address == kRegisterRegion)
        emit regionReported(v);
    emit registerReported(address, v);
    RegistersToControls();
    return true;
}

void RegisterTable::addControlsContributor(int address, RegisterContributor contributor)
{
    if (contributor)
        m_contributors.emplace_back(address, std::move(contributor));
}

const QList<int>& RegisterTable::ControlledRegisters()
{
    static const QList<int> order = {0x01, 0x02, 0x15, 0x80, 0x81, 0x83, 0x84,
                                     0x85, 0x86, 0x88, 0x8A, 0x8B, 0x8D};
    return order;
}

void RegisterTable::ControlsToRegister(int address)
{
    if (address < 0) {
        for (int a : ControlledRegisters())
            ControlsToRegister(a);
        return;
    }
    if (!ControlledRegisters().contains(address))
        return;
    bool any = false;
    int v = value(address);
    for (const auto& [a, contributor] : m_contributors) {
        if (a == address) {
            v = contributor(v);
            any = true;
        }
    }
    if (any)
        setComputedValue(address, v);
}

void RegisterTable::addControlsFiller(ControlsFiller filler)
{
    if (filler)
        m_fillers.push_back(std::move(filler));
}

void RegisterTable::RegistersToControls()
{
    // A pending hand edit (modified or malformed text) stays in its cell; every
    // other cell shows the table value.
    for (int a = 0; a < kRegisterCount; ++a) {
        RegisterEntry& e = m_entries[a];
        if (e.modified || (e.invalid && IsRegisterAddress(a)))
            continue;
        const QString t = FormatRegisterValue(a, e.value);
        if (t != e.text) {
            e.text = t;
            emit entryChanged(a);
        }
    }
    // A filler may add further fillers; index so that growth stays safe.
    emit fillingControls(true);
    for (size_t i = 0; i < m_fillers.size(); ++i)
        m_fillers[i](*this);
    emit fillingControls(false);
    emit controlsRefreshed();
}
