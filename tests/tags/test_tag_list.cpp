/*
 * Checks the tag list's matching, counting and capacity rules, the per-column cell texts and their
 * change detection, sort order, CSV export, and the reporter that turns reply lines into list
 * entries. The helpers build TagRecords from raw bytes. Each test drives TagList::AddTagToList or
 * the free functions TagHexWords, TagCellText, TagCellDiffers, SortedTagOrder and TagListCsv, and
 * compares their results with literal expectations. The reporter test counts emitted signals with
 * QSignalSpy and swaps the context and format sources between lines.
 */
#include "QtPrinters.h"
#include "TagList.h"
#include "TagReporter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Sets DataLength to the byte count and copies the bytes to the front of Data. Other fields keep
// whatever TagRecord starts with, apart from Rssi, which defaults to 0.
TagRecord tag(const QByteArray& data, int32_t rssi = 0)
{
    TagRecord r;
    r.DataLength = uint8_t(data.size());
    std::copy(data.begin(), data.end(), r.Data.begin());
    r.Rssi = rssi;
    return r;
}

TagRecord numbered(int i)
{
    // The decimal digits go in as ASCII, so i = 7 gives the six bytes E2 00 30 30 30 37. Every i
    // below 10000 gets a distinct six-byte number.
    return tag(QByteArray::fromHex("E200") + QByteArray::number(i).rightJustified(4, '0'));
}

} // namespace

TEST(TagList, MatchingCountingAndOrder)
{
    TagList list;
    const TagRecord a = tag(QByteArray::fromHex("E20034120001"), 10);
    const TagRecord b = tag(QByteArray::fromHex("E20034120002"));
    // Two distinct numbers are appended at indices 0 and 1 in arrival order.
    EXPECT_EQ(list.AddTagToList(a).change, TagList::Change::Appended);
    EXPECT_EQ(list.AddTagToList(b).index, 1);
    TagRecord again = a;
    again.Rssi = 22;
    again.AntennaNumber = 3;
    // The same number is added twice more, so its SeenCount reaches 3. The first re-add reports
    // index 0 as Updated.
    const TagList::Result r = list.AddTagToList(again);
    list.AddTagToList(again);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.change, TagList::Change::Updated);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0).SeenCount, 3);
    EXPECT_EQ(list.at(0).Rssi, 22); // the latest event's fields
    EXPECT_EQ(list.at(0).AntennaNumber, 3);
    EXPECT_EQ(list.at(1).SeenCount, 1);
    // tag() leaves Description unset, so the list fills it in when the record is added.
    EXPECT_EQ(list.at(0).Description, QStringLiteral("EPC Class 1 Gen 2"));

    // a shorter number equal to the beginning of a listed one updates that entry
    const TagList::Result shorter = list.AddTagToList(tag(QByteArray::fromHex("E20034")));
    // The shorter record matches entry 0 and also replaces its length: DataLength drops from 6 to
    // 3.
    EXPECT_EQ(shorter.index, 0);
    EXPECT_EQ(list.at(0).SeenCount, 4);
    EXPECT_EQ(list.at(0).DataLength, 3);
}

TEST(TagList, HundredAndFirstTagDropsTheOldest)
{
    TagList list;
    // The test treats kCapacity as 100: the list holds exactly that many distinct numbers.
    for (int i = 0; i < TagList::kCapacity; ++i)
        list.AddTagToList(numbered(i));
    list.AddTagToList(numbered(0)); // an update does not make room
    ASSERT_EQ(list.count(), 100);
    // A new number in a full list drops index 0, moves the rest up by one and lands at 99,
    // reported as Shifted.
    const TagList::Result r = list.AddTagToList(numbered(100));
    EXPECT_EQ(r.change, TagList::Change::Shifted);
    EXPECT_EQ(r.index, 99);
    ASSERT_EQ(list.count(), 100);
    // The former second entry is now first.
    EXPECT_EQ(list.at(0).Data, numbered(1).Data);
    EXPECT_EQ(list.at(99).Data, numbered(100).Data);
    EXPECT_EQ(list.at(99).SeenCount, 1);
    // the dropped tag comes back as new
    EXPECT_EQ(list.AddTagToList(numbered(0)).change, TagList::Change::Shifted);
}

TEST(TagList, CellTexts)
{
    const uint8_t five[] = {0xE2, 0x00, 0x34, 0x12, 0xAB};
    // Bytes are printed in two-byte words. An even count leaves a trailing space, an odd count
    // ends on a lone byte, and zero bytes give a null QString.
    EXPECT_EQ(TagHexWords(five, 5), QStringLiteral("E200 3412 AB"));
    EXPECT_EQ(TagHexWords(five, 4), QStringLiteral("E200 3412 "));
    EXPECT_EQ(TagHexWords(five, 1), QStringLiteral("E2"));
    EXPECT_EQ(TagHexWords(five, 0), QString());

    // The 12-byte number becomes six words, and its cell text keeps the trailing space.
    TagRecord r = tag(QByteArray::fromHex("E20034120000000000000001"), 16);
    r.SeenCount = 7;
    r.AntennaNumber = 1;
    r.HasPc = true;
    r.Pc = {0x30, 0x0A};
    r.ExtraLength = 3;
    r.ExtraData[0] = 0xde;
    r.ExtraData[1] = 0xad;
    r.ExtraData[2] = 0x01;
    r.Description = QStringLiteral("EPC Class 1 Gen 2");
    // One text per column in column order: No. is the passed row plus one (4 gives "5"), then
    // count, PC, EPC, extra data, description, RSSI, antenna, and an empty last column.
    const QStringList expected = {"5", "7", "300A", "E200 3412 0000 0000 0000 0001 ", "DEAD 01", "EPC Class 1 Gen 2",
                                  "16", "1", ""};
    for (int c = 0; c < kTagColumnCount; ++c)
        EXPECT_EQ(TagCellText(r, 4, c), expected[c]) << c;
    // With HasPc cleared, the PC cell is empty whatever Pc holds.
    r.HasPc = false;
    EXPECT_EQ(TagCellText(r, 4, kColPc), QString());
}

TEST(TagList, CellDiffersWhereTheTextDiffers)
{
    // A refresh repaints only the cells TagCellDiffers names: each change of
    // a record must show in exactly the cells whose text it changes.
    TagRecord base = tag(QByteArray::fromHex("E20034120000000000000001"), 16);
    base.SeenCount = 7;
    base.AntennaNumber = 1;
    base.HasPc = true;
    base.Pc = {0x30, 0x0A};
    base.ExtraLength = 2;
    base.ExtraData[0] = 0xde;
    base.ExtraData[1] = 0xad;
    base.Description = QStringLiteral("EPC Class 1 Gen 2");
    // Some edits touch bytes past DataLength or ExtraLength and so change no text. The last one
    // changes three fields at once.
    const std::function<void(TagRecord&)> changes[] = {
        [](TagRecord& r) { r.SeenCount++; },
        [](TagRecord& r) { r.AntennaNumber = 2; },
        [](TagRecord& r) { r.Rssi = 17; },
        [](TagRecord& r) { r.HasPc = false; },
        [](TagRecord& r) { r.Pc[1] = 0x0B; },
        [](TagRecord& r) { r.Data[11] = 0x02; },
        [](TagRecord& r) { r.DataLength = 10; },
        [](TagRecord& r) { r.Data[20] = 0x55; }, // beyond the length: not shown
        [](TagRecord& r) { r.ExtraData[1] = 0xae; },
        [](TagRecord& r) { r.ExtraLength = 0; },
        [](TagRecord& r) { r.ExtraData[5] = 0x01; }, // beyond the length
        [](TagRecord& r) { r.Description = QStringLiteral("GID-96"); },
        [](TagRecord& r) {
            r.SeenCount = 1;
            r.Rssi = 3;
            r.AntennaNumber = 4;
        },
    };
    int k = 0;
    for (const auto& change : changes) {
        // Each edit starts from an untouched copy, so the edits never build on each other.
        TagRecord other = base;
        change(other);
        // Both records are rendered at row 3, so the No. column never differs. TagCellDiffers must
        // agree with a text comparison in every column.
        for (int c = 0; c < kTagColumnCount; ++c)
            EXPECT_EQ(TagCellDiffers(base, other, c), TagCellText(base, 3, c) != TagCellText(other, 3, c))
                << "change " << k << ", column " << c;
        ++k;
    }
}

TEST(TagList, SortOrder)
{
    TagList list;
    // The RSSI values are 5, 12, 5 and 100, and the one-byte numbers 30, E2, 4E and 01.
    list.AddTagToList(tag(QByteArray::fromHex("30"), 5));
    list.AddTagToList(tag(QByteArray::fromHex("E2"), 12));
    list.AddTagToList(tag(QByteArray::fromHex("4E"), 5));
    list.AddTagToList(tag(QByteArray::fromHex("01"), 100));

    // integers, not text ("100" < "12" < "5" as text); equal cells keep list order
    EXPECT_EQ(SortedTagOrder(list, kColRssi, true), (QList<int>{3, 1, 0, 2}));
    // Ascending gives 5, 5, 12, 100 as indices 0, 2, 1, 3.
    EXPECT_EQ(SortedTagOrder(list, kColRssi, false), (QList<int>{0, 2, 1, 3}));
    // Ascending by number bytes gives 01, 30, 4E, E2.
    EXPECT_EQ(SortedTagOrder(list, kColEpc, false), (QList<int>{3, 0, 2, 1}));
    // Descending by No. simply reverses the list.
    EXPECT_EQ(SortedTagOrder(list, kColNumber, true), (QList<int>{3, 2, 1, 0}));
    // PC is empty everywhere: a text column, all equal
    EXPECT_EQ(SortedTagOrder(list, kColPc, true), (QList<int>{0, 1, 2, 3}));
}

TEST(TagList, CsvAndAtomicExport)
{
    TagList list;
    TagRecord r = tag(QByteArray::fromHex("E20034120001"), 16);
    r.HasPc = true;
    r.Pc = {0x30, 0x00};
    list.AddTagToList(r);
    list.AddTagToList(tag(QByteArray::fromHex("4F000005")));

    // The order {1, 0} writes the second record first. Its No. is still its list index plus one,
    // so it shows as 2. Rows end in CRLF, and the EPC field has no trailing space.
    const QString csv = TagListCsv(list, {1, 0});
    EXPECT_EQ(csv, QStringLiteral("No.,Count,PC,EPC number,Custom read data,Description,RSSI,Antenna\r\n"
                                  "2,1,,4F00 0005,,TORVE UHF VEHICLE STD - 000005,0,0\r\n"
                                  "1,1,3000,E200 3412 0001,,EPC Class 1 Gen 2,16,0\r\n"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tags.csv");
    QString error;
    // An empty order writes the same text as TagListCsv with its default order.
    ASSERT_TRUE(ExportTagListCsv(list, path, {}, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), TagListCsv(list));
    file.close();

    // a failed export reports why and leaves nothing behind
    EXPECT_FALSE(ExportTagListCsv(list, dir.filePath("missing/tags.csv"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/tags.csv")));
}

TEST(TagReporter, LinesToListAndSignals)
{
    TagReporter reporter;
    QSignalSpy stored(&reporter, &TagReporter::tagStored);
    QSignalSpy counted(&reporter, &TagReporter::CountTagActivity);
    QSignalSpy cleared(&reporter, &TagReporter::listCleared);

    const QString line = "40011500880000" "0E" "3000" "E20034120000000000000001" "00";
    // The same line twice gives one list entry with SeenCount 2.
    EXPECT_TRUE(reporter.ParseTagEvent(line));
    EXPECT_TRUE(reporter.ParseTagEvent(line));
    // This line is accepted but emits neither tagStored nor CountTagActivity: both spies stay at
    // two.
    EXPECT_TRUE(reporter.ParseTagEvent("4001" "1500880000" "01" "3000" "00")); // matched, no data
    EXPECT_FALSE(reporter.ParseTagEvent("0101" "0203"));                        // some other reply
    EXPECT_EQ(stored.count(), 2);
    EXPECT_EQ(counted.count(), 2);
    ASSERT_EQ(reporter.list().count(), 1);
    EXPECT_EQ(reporter.list().at(0).SeenCount, 2);

    // an output-message reply without prefix makes every line a candidate
    const uint8_t block[] = {0x02, 0x00, 0x00, 0x00};
    reporter.applyOutputMessageBlock(block, sizeof block);
    EXPECT_TRUE(reporter.ParseTagEvent("06" "3000" "ABCDEF01" "00"));
    EXPECT_EQ(reporter.list().count(), 2);

    // the context source is asked per line
    int reader = 1;
    // The lambda captures reader by reference, so a change made after setContextSource shows in
    // the next parsed line.
    reporter.setContextSource([&reader] {
        TagEventContext c;
        c.Osdp = true;
        c.RawReaderNumber = reader;
        return c;
    });
    reader = 4;
    reporter.ParseTagEvent("06" "3000" "ABCDEF01" "00");
    EXPECT_EQ(reporter.list().at(1).AntennaNumber, 4);

    // a format source wins over the kept block, and is asked per line
    OutputMessageFormat panel;
    // A default-constructed format rejects the unprefixed line. Because panel is captured by
    // reference, the edits that follow take effect without calling setFormatSource again.
    reporter.setFormatSource([&panel] { return panel; });
    EXPECT_FALSE(reporter.ParseTagEvent("06" "3000" "ABCDEF02" "00")); // "4001" expected again
    panel.PrefixCount = 0;
    panel.Flags = OutputMessageFormat::NoTagStatus;
    EXPECT_TRUE(reporter.ParseTagEvent("06" "3000" "ABCDEF02" "00"));
    EXPECT_EQ(reporter.list().count(), 3);

    // Clearing empties the list and emits listCleared exactly once.
    reporter.clear();
    EXPECT_TRUE(reporter.list().isEmpty());
    EXPECT_EQ(cleared.count(), 1);
}
