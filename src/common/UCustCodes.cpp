#include "UCustCodes.h"

#include "UTools.h"

#include <QStringList>

#include <algorithm>

namespace {

// The upper 12 bits of each word are a fixed bijective scramble of the index
// (odd multipliers and xor-shifts are invertible modulo 4096), so the words are
// distinct by construction and entry 0 stays 0. The values are part of the tag
// and reader format: never change them.
constexpr uint16_t scramble(int index)
{
    uint32_t x = (uint32_t(index) * 0x9E5u) & 0xFFFu;
    x ^= x >> 6;
    x = (x * 0x5BDu) & 0xFFFu;
    x ^= x >> 5;
    return uint16_t(x << 4);
}

constexpr std::array<uint16_t, kCustomerCodeTableSize> makeTable()
{
    std::array<uint16_t, kCustomerCodeTableSize> table{};
    for (int i = 0; i < kCustomerCodeTableSize; ++i)
        table[i] = scramble(i);
    return table;
}

constexpr std::array<uint16_t, kCustomerCodeTableSize> kTable = makeTable();

constexpr bool tableHolds(uint16_t word)
{
    for (uint16_t w : kTable) {
        if (w == word)
            return true;
    }
    return false;
}

static_assert(kTable[0] == 0x0000);
// An erased word (0xFFFF) must not decode to a DF code of its own.
static_assert(!tableHolds(0xFFF0));
static_assert(tableHolds(0x1230));

} // namespace

const std::array<uint16_t, kCustomerCodeTableSize>& CustomerCodeTable()
{
    return kTable;
}

uint16_t CustomerCodeTableEntry(int index)
{
    return index >= 0 && index < kCustomerCodeTableSize ? kTable[index] : 0;
}

int CustomerCodeTableIndex(uint16_t word)
{
    const auto it = std::find(kTable.begin(), kTable.end(), word);
    return it == kTable.end() ? -1 : int(it - kTable.begin());
}

uint16_t CfCodeWord(int cf)
{
    return CustomerCodeTableEntry(cf);
}

uint16_t DfCodeWord(int df)
{
    if (df <= 0 || df > 9999)
        return 0;
    return uint16_t(CustomerCodeTableEntry(df / 10) + df % 10);
}

uint16_t GfCodeWord(int gf)
{
    return gf > 0 && gf <= 0xFFFF ? uint16_t(gf) : 0;
}

int CfNumberOfWord(uint16_t word)
{
    return std::max(CustomerCodeTableIndex(word), 0);
}

int DfNumberOfWord(uint16_t word)
{
    return 10 * std::max(CustomerCodeTableIndex(word & 0xFFF0), 0) + (word & 0xF);
}

int GfNumberOfWord(uint16_t word)
{
    return word;
}

QString CustomerCodeText(uint8_t kind, uint16_t word)
{
    switch (kind) {
    case 0: return QStringLiteral("EF");
    case 2: return QStringLiteral("EFCB");
    case 4:
    case 5: {
        const int index = CustomerCodeTableIndex(word);
        return index < 0 ? QString() : QStringLiteral("CF%1").arg(index, 3, 10, QLatin1Char('0'));
    }
    case 6:
    case 7: {
        const int index = CustomerCodeTableIndex(word & 0xFFF0);
        return index < 0 ? QString() : QStringLiteral("DF%1").arg(index * 10 + (word & 0xF), 4, 10, QLatin1Char('0'));
    }
    case 8:
    case 9:
    case 10:
    case 11: return QStringLiteral("GF%1").arg(word, 3, 10, QLatin1Char('0'));
    default: return {};
    }
}

bool CustomerCodeList::add(uint8_t kind, uint16_t word, uint8_t readerType)
{
    const int capacity = std::min(CustomerCodeCapacity(readerType), kMaxEntries);
    if (kind == 0 || m_count >= capacity)
        return false;
    const CustomerCode code{kind, word};
    if (std::find(m_entries.begin(), m_entries.begin() + m_count, code) != m_entries.begin() + m_count)
        return false;
    m_entries[m_count++] = code;
    return true;
}

void CustomerCodeList::remove(int index)
{
    if (index < 0 || index >= m_count)
        return;
    std::move(m_entries.begin() + index + 1, m_entries.begin() + m_count, m_entries.begin() + index);
    m_entries[--m_count] = CustomerCode{};
}

void CustomerCodeList::empty()
{
    m_count = 0;
    m_known = false;
    m_entries.fill(CustomerCode{});
}

namespace {
QString joinedTexts(const CustomerCodeList& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << CustomerCodeText(list.entry(i).kind, list.entry(i).word);
    return texts.join(QLatin1String(", "));
}
} // namespace

QString CustomerCodeList::text() const
{
    return m_count == 0 ? QStringLiteral("« customer codes unknown »") : joinedTexts(*this);
}

QString CustomerCodeList::labelText() const
{
    return QStringLiteral("Custcode = ") + (m_count == 0 ? QStringLiteral("« none »") : joinedTexts(*this));
}
