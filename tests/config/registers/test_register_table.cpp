#include "IniFile.h"
#include "RegisterTable.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(RegisterFacts, WidthsGridRowsAndNames)
{
    struct Row { int address; int bits; bool isRegister; bool inGrid; const char* name; };
    const Row rows[] = {
        {0x00, 8, true, true, "chip status control"},
        {0x0C, 8, true, false, "irq status"},
        {0x0F, 8, true, false, "rssi levels"},
        {0x12, 24, true, true, "test setting"},
        {0x13, 8, true, true, "chip version"},
        {0x15, 24, true, true, "modulator control"},
        {0x17, 24, true, true, "pll aux divider"},
        {0x19, 8, true, true, "adc readout"},
        {0x1A, 8, false, false, ""},
        {0x81, 16, true, true, "main frequency"},
        {0x88, 16, true, true, "off time"},
        {0x8D, 8, true, true, "vehicle hold time"},
        {0x8E, 8, false, false, ""},
        {0xFF, 8, false, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        EXPECT_EQ(RegisterWidthBits(r.address), r.bits);
        EXPECT_EQ(IsRegisterAddress(r.address), r.isRegister);
        EXPECT_EQ(IsGridRegister(r.address), r.inGrid);
        EXPECT_EQ(DefaultRegisterName(r.address), QString::fromUtf8(r.name));
    }
    ASSERT_EQ(GridRegisterAddresses().size(), 36);
    EXPECT_EQ(GridRegisterAddresses().front(), 0x00);
    EXPECT_EQ(GridRegisterAddresses().back(), 0x8D);
}

TEST(RegisterFacts, ValueTextAndWriteCommand)
{
    EXPECT_EQ(FormatRegisterValue(0x15, 0x0A), "00000A");
    EXPECT_EQ(FormatRegisterValue(0x81, 0x1F40), "1F40");
    EXPECT_EQ(FormatRegisterValue(0x89, 0xF1), "F1");
    // Bits beyond the width would give text of the wrong length.
    EXPECT_EQ(FormatRegisterValue(0x89, 0x1F1), "F1");
    EXPECT_EQ(FormatRegisterValue(0x89, -1), "FF");

    EXPECT_EQ(RegisterWriteCommand(0x16, "123456"), "010316563412");
    EXPECT_EQ(RegisterWriteCommand(0x81, "1F40"), "0103811F40");
    EXPECT_EQ(RegisterWriteCommand(0x89, "F1"), "010389F1");
    EXPECT_EQ(RegisterReadCommand(), "0104");
    EXPECT_EQ(RegisterReadCommand(0x89), "010489");
}

TEST(RegisterFacts, GridTextValidity)
{
    struct Row { int address; const char* text; int value; bool wellFormed; };
    const Row rows[] = {
        {0x15, "0A", 0x0A, false},      // six digits expected
        {0x15, "00000A", 0x0A, true},
        {0x15, "00000a", 0x0A, true},
        {0x81, "1F40", 0x1F40, true},
        {0x81, "1F4", 0x1F4, false},
        {0x89, "G1", -1, false},
        {0x89, "", -1, false},
        {0x89, " 1", -1, false},
        {0x89, "-1", -1, false},
        {0x89, "123456789", -1, false}, // more than a 32-bit value
        {0x89, "FFFFFFFF", -1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const RegisterText t = ParseRegisterText(r.address, QString::fromLatin1(r.text));
        EXPECT_EQ(t.value, r.value);
        EXPECT_EQ(t.wellFormed, r.wellFormed);
    }
}

// A reply of 0x103/0x104: address, then 0, 1, 2, 3 or more value bytes.
TEST(RegisterTableTest, ReplyValueBytes)
{
    struct Row { int address; QList<uint8_t> bytes; bool applied; int value; };
    const Row rows[] = {
        {0x81, {}, false, 0},
        {0x81, {0x1F}, true, 0x1F},
        {0x81, {0x1F, 0x40}, true, 0x1F40},           // 0104811F40
        {0x81, {0x1F, 0x40, 0x99}, true, 0x1F40},
        {0x15, {0x0A}, true, 0x0A},
        {0x15, {0x0A, 0x00}, true, 0x0A},             // two bytes: only the first counts
        {0x15, {0x0A, 0x00, 0x00}, true, 0x00000A},   // 0104150A0000
        {0x16, {0x56, 0x34, 0x12, 0xEE}, true, 0x123456},
        {0x89, {0x05, 0x07}, true, 0x05},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        RegisterTable t;
        t.setComputedValue(r.address, 0x77);
        const bool applied = t.applyReply(r.address, r.bytes.constData(), int(r.bytes.size()));
        EXPECT_EQ(applied, r.applied);
        if (r.applied) {
            EXPECT_EQ(t.value(r.address), r.value);
            EXPECT_FALSE(t.isModified(r.address));
            EXPECT_FALSE(t.isInvalid(r.address));
            EXPECT_EQ(t.text(r.address), FormatRegisterValue(r.address, r.value));
        } else {
            EXPECT_EQ(t.value(r.address), 0x77);
            EXPECT_TRUE(t.isModified(r.address));
        }
    }
}

TEST(RegisterTableTest, ReplyUpdatesLastReadRegionAndControls)
{
    RegisterTable t;
    QSignalSpy region(&t, &RegisterTable::regionReported);
    int fills = 0;
    t.addControlsFiller([&](const RegisterTable&) { ++fills; });
    const uint8_t one[] = {0x02};

    t.applyReply(0x0C, one, 1); // no grid row, still a register of the table
    EXPECT_EQ(t.value(0x0C), 2);
    EXPECT_EQ(t.lastRegisterRead(), 0x0C);
    t.applyReply(0x89, one, 1);
    t.applyReply(0x89, one, 1); // same value, clean entry: region not handed on again
    EXPECT_EQ(region.size(), 1);
    t.setModifiedValue(0x89, 2);
    t.applyReply(0x89, one, 1); // modified entry: handed on even with the same value
    EXPECT_EQ(region.size(), 2);
    EXPECT_EQ(t.lastRegisterRead(), 0x89);
    t.applyReply(0x8D, one, 1);
    EXPECT_EQ(t.lastRegisterRead(), kLastRegisterReadDone);
    t.applyReply(0xF0, one, 1); // not a register: still reported, and clears its invalid mark
    EXPECT_FALSE(t.isInvalid(0xF0));
    EXPECT_EQ(fills, 6);
}

TEST(RegisterTableTest, StartStateAndGridEditMarks)
{
    RegisterTable t;
    EXPECT_FALSE(t.isInvalid(0x00));
    EXPECT_FALSE(t.isInvalid(0x8D));
    EXPECT_TRUE(t.isInvalid(0x1A));
    EXPECT_TRUE(t.isInvalid(0x8E));
    EXPECT_TRUE(t.isInvalid(-1));
    EXPECT_TRUE(t.isInvalid(256));

    t.editText(0x15, "0A");
    EXPECT_TRUE(t.isInvalid(0x15));
    EXPECT_TRUE(t.isModified(0x15));
    EXPECT_EQ(t.value(0x15), 0); // the value waits for the write
    t.editText(0x15, "00000A");
    EXPECT_FALSE(t.isInvalid(0x15));
    EXPECT_TRUE(t.isModified(0x15));
    t.editText(0x15, "000000"); // back to the table value
    EXPECT_FALSE(t.isModified(0x15));
    t.editText(0x1A, "00"); // well formed, but no register there
    EXPECT_TRUE(t.isInvalid(0x1A));
}

TEST(RegisterTableTest, RefreshKeepsPendingHandEdits)
{
    RegisterTable t;
    t.editText(0x89, "05");
    t.editText(0x8A, "ZZ");
    t.setComputedValue(0x8B, 0x32);
    const uint8_t v[] = {0x11};
    t.applyReply(0x8C, v, 1); // another register arrives: controls and grid refresh
    EXPECT_EQ(t.text(0x89), "05");
    EXPECT_EQ(t.text(0x8A), "ZZ");
    EXPECT_TRUE(t.isInvalid(0x8A));
    EXPECT_EQ(t.text(0x8B), "32");
    EXPECT_EQ(t.text(0x8C), "11");
}

TEST(RegisterTableTest, ControlsToRegisterUsesContributorsInOrder)
{
    RegisterTable t;
    bool hop = true;
    int power = 3;
    // Two panels share register 0x80, each with its own bits.
    t.addControlsContributor(0x80, [&](int v) { return (v & ~0x30) | (power << 4); });
    t.addControlsContributor(0x80, [&](int v) { return (v & ~0x40) | (hop ? 0x40 : 0); });
    t.addControlsContributor(0x8B, [](int) { return 10; });
    t.addControlsContributor(0x42, [](int) { return 1; }); // not a register with controls

    t.ControlsToRegister(0x80);
    EXPECT_EQ(t.value(0x80), 0x70);
    EXPECT_TRUE(t.isModified(0x80));
    const uint8_t reported[] = {0x70};
    t.applyReply(0x80, reported, 1);
    t.ControlsToRegister(-1); // all of them
    EXPECT_FALSE(t.isModified(0x80)); // equal to the reported value
    EXPECT_EQ(t.value(0x8B), 10);
    EXPECT_TRUE(t.isModified(0x8B));
    EXPECT_EQ(t.value(0x42), 0);
    hop = false;
    t.ControlsToRegister(0x80);
    EXPECT_EQ(t.value(0x80), 0x30);
    EXPECT_TRUE(t.isModified(0x80));
    EXPECT_EQ(t.text(0x80), "30");
}

TEST(RegisterTableTest, NamesFromSettings)
{
    IniFile ini;
    ini.fromText("[text]\r\nname_reg15=power\r\nname_reg8D=vehicle\r\nname_reg0C=irq\r\nname_reg1A=nothing\r\n");
    RegisterTable t;
    t.loadNames(ini);
    EXPECT_EQ(t.name(0x15), "power");
    EXPECT_EQ(t.name(0x8D), "vehicle");
    EXPECT_EQ(t.name(0x0C), "irq");
    EXPECT_EQ(t.name(0x1A), "");
    EXPECT_EQ(t.name(0x89), "region");
}

} // namespace
