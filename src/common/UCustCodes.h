#pragma once
// Customer codes: the kinds and their texts, the 1000-entry code table and the
// program-wide list that mirrors the reader's list.

#include <QString>
#include <array>
#include <cstdint>

// Kinds: 0 EF, 2 EFCB, 4/5 CF, 6/7 DF, 8-11 GF; others have no text.
enum CustomerCodeKind : uint8_t {
    kKindEF = 0,
    kKindEFCB = 2,
    kKindCF = 4,
    kKindDF = 6,
    kKindGF = 8,
};

constexpr int kCustomerCodeTableSize = 1000;
// 1000 distinct words with their low 4 bits 0. Entry 0 is 0x0000; 0xFFF0 is
// not in the table (so an erased word 0xFFFF reads back as CF 0, DF 15).
const std::array<uint16_t, kCustomerCodeTableSize>& CustomerCodeTable();

uint16_t CustomerCodeTableEntry(int index);        // 0 for an index outside 0-999
int CustomerCodeTableIndex(uint16_t word);         // first index holding word, or -1

// Number <-> code word, as tags, readers and firmware images store them.
uint16_t CfCodeWord(int cf);            // table entry cf; 0 for 0
uint16_t DfCodeWord(int df);            // table entry df/10 + df%10; 0 for 0
uint16_t GfCodeWord(int gf);            // gf itself
int CfNumberOfWord(uint16_t word);      // index, 0 when not found
int DfNumberOfWord(uint16_t word);      // 10*index(word&0xFFF0) + (word&0xF), index 0 when not found
int GfNumberOfWord(uint16_t word);      // word

QString CustomerCodeText(uint8_t kind, uint16_t word);

struct CustomerCode
{
    uint8_t kind = 0;
    uint16_t word = 0;
    bool operator==(const CustomerCode&) const = default;
};

class CustomerCodeList
{
public:
    static constexpr int kMaxEntries = 20;

    int count() const { return m_count; }
    bool known() const { return m_known; }
    void setKnown(bool known) { m_known = known; }
    const CustomerCode& entry(int index) const { return m_entries[index]; }

    // Ignored (false) at the reader type's capacity, for kind 0 and for a
    // duplicate (same kind and word); otherwise appended (true).
    bool add(uint8_t kind, uint16_t word, uint8_t readerType);
    void remove(int index);
    void empty(); // count 0, known false, all entries zero

    // Entries' texts joined by ", ", or "« customer codes unknown »" when empty.
    QString text() const;
    // "Custcode = " + entries joined by ", " or "« none »".
    QString labelText() const;

    bool operator==(const CustomerCodeList&) const = default;

private:
    int m_count = 0;
    bool m_known = false;
    std::array<CustomerCode, kMaxEntries> m_entries{};
};
