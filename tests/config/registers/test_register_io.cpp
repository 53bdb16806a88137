#include "RegisterFixture.h"
#include "RegistersCommand.h"

#include <QElapsedTimer>
#include <QTextStream>

namespace {

using RegisterIOTest = RegisterFixture;

TEST_F(RegisterIOTest, ReadAllFillsTheTable)
{
    reader.registers[0x16] = 0x123456;
    reader.registers[0x0C] = 0x5A;
    ASSERT_TRUE(connectReader());
    table.setReadPending(true);
    ASSERT_TRUE(io.RefreshRegisters(true));
    EXPECT_FALSE(table.readPending());
    EXPECT_EQ(table.value(0x16), 0x123456);
    EXPECT_EQ(table.text(0x16), "123456");
    EXPECT_EQ(table.value(0x81), 8657);
    EXPECT_EQ(table.value(0x0C), 0x5A); // in the table, though not on the page
    EXPECT_EQ(dispatcher.LastRegisterRead, 255);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(RegisterIOTest, ReadAllGivesUpWhenTheListStalls)
{
    reader.stallRegisterListAfter = 5;
    ASSERT_TRUE(connectReader());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(io.ReadAllRegisters());
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_EQ(table.value(0x01), 0x11); // what arrived stays
    EXPECT_EQ(table.value(0x05), 0x00);
}

TEST_F(RegisterIOTest, WritesModifiedRegistersInRowOrderAndRereads)
{
    ASSERT_TRUE(connectReader());
    ASSERT_TRUE(io.ReadAllRegisters());
    table.editText(0x8B, "32");
    table.editText(0x16, "123456");
    table.editText(0x15, "0A"); // malformed: never written
    table.editText(0x0C, "01"); // no grid row: never written
    const int before = reader.count("0104");
    EXPECT_EQ(io.btnWriteRegsClick(), 2);
    EXPECT_EQ(writes(), QStringList({"010316563412", "01038B32"}));
    EXPECT_EQ(reader.registers[0x16], 0x123456);
    EXPECT_EQ(reader.count("0104"), before + 1); // re-read at once
    EXPECT_FALSE(table.isModified(0x16));
    EXPECT_EQ(table.text(0x15), "00000A"); // the re-read put the reader's value back
    EXPECT_EQ(table.value(0x8B), 0x32);
}

TEST_F(RegisterIOTest, LongRangeModelWritesOnlyVirtualRegisters)
{
    reader.readerType = 3;
    ASSERT_TRUE(connectReader());
    ASSERT_EQ(identity.ReaderType, 3);
    ASSERT_TRUE(io.ReadAllRegisters());
    table.editText(0x01, "FF");
    table.setComputedValue(0x15, 0x07);
    table.editText(0x80, "40");
    EXPECT_EQ(io.WriteChangedRegisters(false), 1);
    EXPECT_EQ(writes(), QStringList({"01038040"}));
    EXPECT_TRUE(table.isModified(0x01));
    EXPECT_TRUE(table.readPending()); // no re-read: marked for later
}

TEST_F(RegisterIOTest, FailedWriteStopsWithEarlierRegistersClean)
{
    ASSERT_TRUE(connectReader());
    ASSERT_TRUE(io.ReadAllRegisters());
    reader.failWriteOf = 0x85;
    table.editText(0x83, "01");
    table.editText(0x85, "04");
    table.editText(0x8B, "20");
    prompts.answers.enqueue(UserPrompts::Answer::Abort);
    EXPECT_EQ(io.WriteChangedRegisters(false), 1);
    EXPECT_EQ(writes(), QStringList({"01038301", "01038504"}));
    EXPECT_FALSE(table.isModified(0x83));
    EXPECT_TRUE(table.isModified(0x85));
    EXPECT_TRUE(table.isModified(0x8B));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.last().text.startsWith("Communication error: 0x0103"));
}

TEST_F(RegisterIOTest, TimedOutWriteStopsToo)
{
    ASSERT_TRUE(connectReader());
    ASSERT_TRUE(io.ReadAllRegisters());
    reader.silentWriteOf = 0x83;
    table.editText(0x83, "01");
    table.editText(0x8B, "20");
    // Cancel on the time-out box, Abort on the failure box.
    prompts.answers.enqueue(UserPrompts::Answer::Cancel);
    prompts.answers.enqueue(UserPrompts::Answer::Abort);
    EXPECT_EQ(io.WriteChangedRegisters(true), 0);
    EXPECT_TRUE(table.isModified(0x83));
    EXPECT_TRUE(table.isModified(0x8B));
    EXPECT_EQ(reader.count("0103"), 1);
}

TEST_F(RegisterIOTest, BaudRegisterSwitchesRateAndWaitsBeforeTheNextWrite)
{
    ASSERT_TRUE(connectReader());
    ASSERT_TRUE(io.ReadAllRegisters());
    comm.SetBaudRate(9600);
    int rateWhen8D = 0;
    reader.onCommand = [&](const QString& t) {
        if (t.startsWith("01038D"))
            rateWhen8D = comm.BaudRate();
    };
    table.editText(0x8C, "06");
    table.editText(0x8D, "05");
    EXPECT_EQ(io.WriteChangedRegisters(false), 2);
    ASSERT_EQ(writes(), QStringList({"01038C06", "01038D05"}));
    const qint64 at8C = reader.receivedAtMs.value(reader.received.indexOf("01038C06"));
    const qint64 at8D = reader.receivedAtMs.value(reader.received.indexOf("01038D05"));
    EXPECT_GE(at8D - at8C, 500);
    EXPECT_EQ(rateWhen8D, 115200);
    EXPECT_EQ(comm.BaudRate(), 115200);
}

TEST_F(RegisterIOTest, BaudValueBeyondTheTableKeepsTheRate)
{
    ASSERT_TRUE(connectReader());
    ASSERT_TRUE(io.ReadAllRegisters());
    comm.SetBaudRate(19200);
    table.editText(0x8C, "09");
    EXPECT_EQ(io.WriteChangedRegisters(false), 1);
    EXPECT_EQ(comm.BaudRate(), 19200);
    EXPECT_EQ(BaudRateForRegister(6), 115200);
    EXPECT_EQ(BaudRateForRegister(7), -1);
}

TEST_F(RegisterIOTest, ReadButtonReadsChannelListThenRegisters)
{
    ASSERT_TRUE(connectReader());
    EXPECT_TRUE(io.btnReadRegsClick());
    const QStringList t = reader.texts();
    ASSERT_GE(t.size(), 3);
    EXPECT_EQ(t[t.size() - 2], "010F");
    EXPECT_EQ(t.last(), "0104");
    EXPECT_EQ(regions.region(0).ChannelCount, 4);
}

// The terminal command on the session's own register objects, after the
// identification tessaro-cli runs first.
class RegistersCommandTest : public RegisterFixture
{
protected:
    QString out, err;

    int run(const QStringList& args)
    {
        if (!comm.IsConnected() && !connectReader())
            return -1;
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        return RunRegistersCommand(io, dispatcher, args, o, e);
    }
    int writes() const { return reader.count("0103"); }
};

TEST_F(RegistersCommandTest, PrintsEveryGridRow)
{
    reader.registers[0x16] = 0x123456;
    EXPECT_EQ(run({}), kRegistersOk);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 36);
    EXPECT_EQ(lines[0], "00\tchip status control\t10");
    EXPECT_TRUE(lines.contains("16\tpll main divider\t123456"));
    EXPECT_TRUE(lines.contains("81\tmain frequency\t21D1"));
    EXPECT_EQ(writes(), 0);
}

TEST_F(RegistersCommandTest, WritesCheckedValues)
{
    EXPECT_EQ(run({"--write", "16=123456", "--write", "8b=32"}), kRegistersOk);
    EXPECT_TRUE(reader.texts().contains("010316563412"));
    EXPECT_TRUE(reader.texts().contains("01038B32"));
    EXPECT_TRUE(out.contains("8B\thold time\t32"));
}

TEST_F(RegistersCommandTest, RefusesBadInputWithoutWriting)
{
    const QStringList bad[] = {{"--write", "15=0A"}, {"--write", "0C=01"}, {"--write", "XY=01"},
                               {"--write", "89=G1"}, {"--write"}, {"--bogus"}};
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(run(args), kRegistersBadInput);
        EXPECT_TRUE(err.startsWith("Error: "));
    }
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(reader.count("0104"), 0);
}

TEST_F(RegistersCommandTest, ReportsWhatTheLongRangeModelKeeps)
{
    reader.readerType = 3;
    EXPECT_EQ(run({"--write", "01=FF", "--write", "8B=32"}), kRegistersLinkFailed);
    EXPECT_TRUE(err.contains("Register 01 not written"));
    EXPECT_TRUE(reader.texts().contains("01038B32"));
    EXPECT_FALSE(reader.texts().contains("010301FF"));
}

} // namespace
