#include "UCustCodes.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
constexpr uint8_t kType1 = 1; // capacity 10
constexpr uint8_t kType3 = 3; // capacity 20
} // namespace

TEST(CustomerCodeTable, Invariants)
{
    const auto& table = CustomerCodeTable();
    QSet<uint16_t> seen;
    for (uint16_t word : table) {
        EXPECT_EQ(word & 0xF, 0) << word;
        seen.insert(word);
    }
    EXPECT_EQ(seen.size(), kCustomerCodeTableSize);
    EXPECT_EQ(table[0], 0x0000);
    EXPECT_FALSE(seen.contains(0xFFF0));
    EXPECT_TRUE(seen.contains(0x1230));
    for (int i = 0; i < kCustomerCodeTableSize; ++i)
        ASSERT_EQ(CustomerCodeTableIndex(table[i]), i);
    EXPECT_EQ(CustomerCodeTableIndex(0x0001), -1);
    EXPECT_EQ(CustomerCodeTableEntry(-1), 0);
    EXPECT_EQ(CustomerCodeTableEntry(1000), 0);
}

TEST(CustomerCodeTable, NumbersAndWordsRoundTrip)
{
    for (int cf = 0; cf < 1000; ++cf)
        ASSERT_EQ(CfNumberOfWord(CfCodeWord(cf)), cf);
    for (int df = 0; df <= 9999; ++df)
        ASSERT_EQ(DfNumberOfWord(DfCodeWord(df)), df);
    for (int gf : {0, 1, 89, 255})
        EXPECT_EQ(GfNumberOfWord(GfCodeWord(gf)), gf);

    EXPECT_EQ(DfCodeWord(7), CustomerCodeTableEntry(0) + 7);
    EXPECT_EQ(DfCodeWord(10), CustomerCodeTableEntry(1));
    EXPECT_EQ(DfCodeWord(1234), CustomerCodeTableEntry(123) + 4);
    EXPECT_EQ(CfCodeWord(0), 0);
    EXPECT_EQ(DfCodeWord(0), 0);
    EXPECT_EQ(CfCodeWord(1000), 0);
    EXPECT_EQ(DfCodeWord(10000), 0);
}

TEST(CustomerCodeTable, ErasedWordsDecode)
{
    EXPECT_EQ(CfNumberOfWord(0xFFFF), 0);
    EXPECT_EQ(DfNumberOfWord(0xFFFF), 15);
    EXPECT_EQ(GfNumberOfWord(0xFFFF), 65535);
    EXPECT_EQ(CfNumberOfWord(0x0000), 0);
}

TEST(CustomerCodeText, Kinds)
{
    const uint16_t cf5 = CfCodeWord(5);
    const uint16_t df1234 = DfCodeWord(1234);
    struct Case
    {
        int kind;
        uint16_t word;
        const char* text;
    };
    const Case cases[] = {
        {0, 0x1234, "EF"},     {2, 0, "EFCB"},         {4, cf5, "CF005"},       {5, cf5, "CF005"},
        {4, 0x0000, "CF000"},  {4, 0xFFF0, ""},        {4, uint16_t(cf5 + 1), ""}, {6, df1234, "DF1234"},
        {7, DfCodeWord(7), "DF0007"}, {6, 0xFFFF, ""}, {8, 7, "GF007"},          {11, 1234, "GF1234"},
        {1, 5, ""},            {3, 5, ""},             {12, 5, ""},             {255, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomerCodeText(uint8_t(c.kind), c.word), QString::fromLatin1(c.text)) << c.kind << " " << c.word;
}

TEST(CustomerCodeList, AddRules)
{
    CustomerCodeList list;
    EXPECT_FALSE(list.add(kKindCF, CfCodeWord(5), 0)); // type 0 holds no codes
    EXPECT_TRUE(list.add(kKindCF, CfCodeWord(5), kType1));
    EXPECT_FALSE(list.add(kKindCF, CfCodeWord(5), kType1)); // duplicate
    EXPECT_TRUE(list.add(kKindDF, CfCodeWord(5), kType1));  // same word, other kind
    EXPECT_FALSE(list.add(kKindEF, 0, kType1));              // kind 0
    EXPECT_EQ(list.count(), 2);

    for (int gf = 1; list.count() < 10; ++gf)
        EXPECT_TRUE(list.add(kKindGF, uint16_t(gf), kType1));
    EXPECT_FALSE(list.add(kKindGF, 500, kType1)); // at capacity
    EXPECT_EQ(list.count(), 10);
    EXPECT_TRUE(list.add(kKindGF, 500, kType3));
    for (int gf = 600; list.count() < CustomerCodeList::kMaxEntries; ++gf)
        EXPECT_TRUE(list.add(kKindGF, uint16_t(gf), kType3));
    EXPECT_FALSE(list.add(kKindGF, 999, kType3));
}

TEST(CustomerCodeList, RemoveEmptyAndTexts)
{
    CustomerCodeList list;
    EXPECT_EQ(list.text(), QString::fromUtf8("« customer codes unknown »"));
    EXPECT_EQ(list.labelText(), QString::fromUtf8("Custcode = « none »"));

    for (int cf = 1; cf <= 5; ++cf)
        list.add(kKindCF, CfCodeWord(cf), kType1);
    list.setKnown(true);
    // Deleting selected items 2 and 4 (from the last to the first).
    list.remove(3);
    list.remove(1);
    EXPECT_EQ(list.text(), "CF001, CF003, CF005");
    EXPECT_EQ(list.labelText(), "Custcode = CF001, CF003, CF005");
    list.remove(3);  // outside: nothing happens
    list.remove(-1);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.entry(2), (CustomerCode{kKindCF, CfCodeWord(5)}));

    // A word outside the table leaves an empty place between separators.
    list.add(kKindCF, 0xFFF0, kType1);
    EXPECT_EQ(list.text(), "CF001, CF003, CF005, ");

    CustomerCodeList other = list;
    EXPECT_EQ(other, list);
    other.empty();
    EXPECT_EQ(other.count(), 0);
    EXPECT_FALSE(other.known());
    EXPECT_EQ(other, CustomerCodeList());
}
