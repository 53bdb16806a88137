#include "QtPrinters.h"
#include "TagEvent.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const TagRecord& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.Data.data()), r.DataLength);
}

QByteArray extraOf(const TagRecord& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.ExtraData.data()), r.ExtraLength);
}

OutputMessageFormat formatWith(uint8_t flags, const QByteArray& prefix = "4001", const QByteArray& suffix = {})
{
    OutputMessageFormat f;
    f.Flags = flags;
    f.PrefixCount = uint8_t(prefix.size());
    f.Prefix = {};
    for (int i = 0; i < prefix.size() && i < 4; ++i)
        f.Prefix[size_t(i)] = uint8_t(prefix[i]);
    f.SuffixCount = uint8_t(suffix.size());
    for (int i = 0; i < suffix.size() && i < 4; ++i)
        f.Suffix[size_t(i)] = uint8_t(suffix[i]);
    return f;
}

} // namespace

TEST(TagEvent, StartFormatWorkedExample)
{
    const OutputMessageFormat start;
    TagRecord r;
    ASSERT_TRUE(ParseTagEvent("40011500880000" "0E" "3000" "E20034120000000000000001" "00", start, {}, r));
    EXPECT_EQ(r.AntennaNumber, 1);
    EXPECT_EQ(r.Rssi, 16);
    EXPECT_TRUE(r.HasPc);
    EXPECT_EQ(r.Pc[0], 0x30);
    EXPECT_EQ(r.Pc[1], 0x00);
    EXPECT_EQ(bytesOf(r), QByteArray::fromHex("E20034120000000000000001"));
    EXPECT_EQ(r.ExtraLength, 0);

    // the same without the prefix is no tag event
    EXPECT_FALSE(ParseTagEvent("1500880000" "0E" "3000" "E20034120000000000000001" "00", start, {}, r));
    EXPECT_EQ(r.DataLength, 0);
}

TEST(TagEvent, StatusLayouts)
{
    const OutputMessageFormat start;
    TagRecord r;
    // long-range layout: antenna from S1's top bits, 16-bit RSSI from S3 S4
    ASSERT_TRUE(ParseTagEvent("4001" "80C500012C" "04" "3000" "ABCD" "00", start, {}, r));
    EXPECT_EQ(r.AntennaNumber, 3);
    EXPECT_EQ(r.Rssi, 300);
    EXPECT_EQ(bytesOf(r), QByteArray::fromHex("ABCD"));

    // the short layout's RSSI byte is raw on reader type 3
    TagEventContext type3;
    type3.ReaderType = 3;
    ASSERT_TRUE(ParseTagEvent("4001" "7000C80000" "04" "3000" "ABCD" "00", start, type3, r));
    EXPECT_EQ(r.AntennaNumber, 7);
    EXPECT_EQ(r.Rssi, 200);

    // no status: antenna and RSSI stay 0; an antenna byte keeps its low nibble
    ASSERT_TRUE(ParseTagEvent("4001" "04" "3000" "ABCD" "00", formatWith(OutputMessageFormat::NoTagStatus), {}, r));
    EXPECT_EQ(r.AntennaNumber, 0);
    EXPECT_EQ(r.Rssi, 0);
    ASSERT_TRUE(ParseTagEvent("4001" "F3" "04" "3000" "ABCD" "00",
                              formatWith(OutputMessageFormat::NoTagStatus | OutputMessageFormat::AntennaNumber), {}, r));
    EXPECT_EQ(r.AntennaNumber, 3);
    EXPECT_EQ(bytesOf(r), QByteArray::fromHex("ABCD"));

    // OSDP: the raw reply's reader number overrides the status antenna, RSSI stays
    TagEventContext osdp;
    osdp.Osdp = true;
    osdp.RawReaderNumber = 2;
    ASSERT_TRUE(ParseTagEvent("40011500880000" "04" "3000" "ABCD" "00", OutputMessageFormat{}, osdp, r));
    EXPECT_EQ(r.AntennaNumber, 2);
    EXPECT_EQ(r.Rssi, 16);
}

TEST(TagEvent, ConvertRssi)
{
    struct Case { uint8_t byte; uint8_t type; int32_t rssi; };
    const Case cases[] = {
        {0x5A, 0, 17}, {0x88, 1, 16}, {0xF0, 2, 27}, {0x00, 0, 0}, {0xFF, 2, 30},
        {0x12, 0, 3},  // I 2, Q 4, d 2: correction 2
        {0x15, 0, 8},  // I 2, Q 10, d 8: correction 1
        {0xC8, 3, 200}, {0xFF, 4, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertRssi(c.byte, c.type), c.rssi) << std::hex << int(c.byte) << " type " << int(c.type);
}

TEST(TagEvent, PrefixAndSuffix)
{
    const OutputMessageFormat f = formatWith(0, "<", "#E");
    TagRecord r;
    EXPECT_TRUE(ParseTagEvent("<1500880000" "04" "3000" "ABCD" "00" "#E", f, {}, r));
    EXPECT_EQ(bytesOf(r), QByteArray::fromHex("ABCD"));
    // the suffix must first occur at the end
    EXPECT_FALSE(ParseTagEvent("<1500880000#E04" "3000" "ABCD" "00" "#E", f, {}, r));
    EXPECT_FALSE(ParseTagEvent("<1500880000" "04" "3000" "ABCD" "00", f, {}, r));
    EXPECT_FALSE(ParseTagEvent("1500880000" "04" "3000" "ABCD" "00" "#E", f, {}, r));

    // a count above 4 compares and strips the 4 characters the block holds
    OutputMessageFormat wide;
    wide.PrefixCount = 9;
    EXPECT_TRUE(ParseTagEvent("4001" "1500880000" "04" "3000" "ABCD" "00", wide, {}, r));
    EXPECT_EQ(bytesOf(r), QByteArray::fromHex("ABCD"));

    // Characters the link drops (control characters, bytes above 0x7F) never
    // reach a line: events are matched without them.
    struct Framed { QByteArray prefix, suffix; QString line; };
    const Framed framed[] = {
        {"\x02" "40", "\x03\r", "40" "1500880000" "04" "3000" "ABCD" "00"},
        {"\x02", "\x03", "1500880000" "04" "3000" "ABCD" "00"},
        {"<\x1B>", "#\xA7", "<>" "1500880000" "04" "3000" "ABCD" "00" "#"},
    };
    for (const Framed& c : framed) {
        EXPECT_TRUE(ParseTagEvent(c.line, formatWith(0, c.prefix, c.suffix), {}, r)) << c.line.toStdString();
        EXPECT_EQ(bytesOf(r), QByteArray::fromHex("ABCD")) << c.line.toStdString();
    }

    // no prefix: every line is parsed
    EXPECT_TRUE(ParseTagEvent("1500880000" "04" "3000" "ABCD" "00", formatWith(0, ""), {}, r));
    EXPECT_EQ(bytesOf(r), QByteArray::fromHex("ABCD"));
}

TEST(TagEvent, ShortAndBrokenLinesAreCut)
{
    const OutputMessageFormat start;
    struct Case {
        const char* line;
        QByteArray data;
        bool hasPc;
        QByteArray extra;
    };
    const Case cases[] = {
        {"4001" "1500ZZ0000" "04" "3000" "ABCD" "00", {}, false, {}},           // non-hex pair
        {"4001" "1500880000" "FF" "3000" "E200", QByteArray::fromHex("E200"), true, {}}, // length beyond the line
        {"4001" "1500880000" "01" "3000" "E200" "00", {}, true, {}},           // length 1 leaves no room for the PC
        {"4001" "1500880000" "00" "3000" "E200" "00", {}, true, {}},           // length 0
        {"4001" "1500880000" "04" "30", QByteArray::fromHex("30"), false, {}},   // no room for the PC
        {"4001" "15", {}, false, {}},                                            // fewer than 4 bytes
        {"4001", {}, false, {}},
        {"4001" "1500880000" "04" "3000" "ABCD" "09" "1122", QByteArray::fromHex("ABCD"), true,
         QByteArray::fromHex("1122")},                                           // extra length beyond the line
        {"4001" "1500880000" "04" "3000" "ABCD" "02" "11223", QByteArray::fromHex("ABCD"), true,
         QByteArray::fromHex("1122")},                                           // odd last digit ignored
    };
    for (const Case& c : cases) {
        TagRecord r;
        EXPECT_TRUE(ParseTagEvent(QString::fromLatin1(c.line), start, {}, r)) << c.line;
        EXPECT_EQ(bytesOf(r), c.data) << c.line;
        EXPECT_EQ(r.HasPc, c.hasPc) << c.line;
        EXPECT_EQ(extraOf(r), c.extra) << c.line;
    }
}

TEST(TagEvent, OversizedFieldsAreCutToTheRecord)
{
    // 255 bytes: status, length 0x62 (PC + 96 data bytes), 152 bytes extra
    QByteArray bytes = QByteArray::fromHex("1500880000");
    bytes.append(char(0x62));
    bytes.append(QByteArray::fromHex("3000"));
    QByteArray data;
    for (int i = 0; i < 96; ++i)
        data.append(char(i));
    bytes.append(data);
    bytes.append(char(0x98));
    QByteArray extra;
    for (int i = 0; i < 152; ++i)
        extra.append(char(0x80 + (i & 0x7F)));
    bytes.append(extra.left(255 - bytes.size()));
    ASSERT_EQ(bytes.size(), 255);

    TagRecord r;
    ASSERT_TRUE(ParseTagEvent("4001" + QString::fromLatin1(bytes.toHex().toUpper()), OutputMessageFormat{}, {}, r));
    EXPECT_EQ(bytesOf(r), data.left(TagRecord::kDataCapacity));
    // the cursor passed all 96 data bytes, so the custom data starts where it should
    EXPECT_EQ(extraOf(r), extra.left(TagRecord::kExtraCapacity));

    // a line longer than any reply still decodes at most 255 bytes
    TagRecord big;
    EXPECT_TRUE(ParseTagEvent("4001" + QString(1200, QLatin1Char('F')), OutputMessageFormat{}, {}, big));
    EXPECT_LE(big.DataLength, TagRecord::kDataCapacity);
}

TEST(TagEvent, FormatBlockBytes)
{
    const uint8_t block[] = {0x21, 0x00, 0x00, 0x02, '<', '>', 0, 0, 0x01, '\r', 0, 0, 0, 0xEE};
    const OutputMessageFormat f = OutputMessageFormat::fromBytes(block, sizeof block);
    EXPECT_EQ(f.Flags, 0x21);
    EXPECT_EQ(f.prefixText(), QStringLiteral("<>"));
    EXPECT_EQ(f.suffixText(), QStringLiteral("\r"));
    EXPECT_EQ(f.toBytes()[12], 0); // the 14th byte is not part of the block

    // a short block fills with zeros: no prefix any more
    const uint8_t one[] = {0x02};
    const OutputMessageFormat s = OutputMessageFormat::fromBytes(one, 1);
    EXPECT_EQ(s.Flags, 0x02);
    EXPECT_TRUE(s.prefixText().isEmpty());
    EXPECT_EQ(OutputMessageFormat{}.prefixText(), QStringLiteral("4001"));
}

// The builder is the reader's side of the parser: what it writes must parse
// back to the same fields under every layout.
TEST(TagEvent, BuiltLinesParseBack)
{
    using F = OutputMessageFormat;
    struct Layout { uint8_t flags; uint8_t partialLength; const char* prefix; const char* suffix; bool longRange; };
    const Layout layouts[] = {
        {0, 0, "4001", "", false},
        {F::AntennaNumber | F::NoTagStatus, 0, "", "", false},
        {F::AntennaNumber, 0, "<STX", "\r", true},
        {F::NoPc, 0, "4001", "#", false},
        {F::NoTagStatus | F::NoPc, 0, "", "", false},
        {0, 8, "4001", "", false}, // partial output: no PC
        {F::NoDataLength, 0, "X", "", false},
        {F::NoDataLength | F::NoPc | F::NoTagStatus, 0, "", "", false},
    };
    for (const Layout& l : layouts) {
        const OutputMessageFormat f = formatWith(l.flags, l.prefix, l.suffix);
        OutputMessageFormat format = f;
        format.DataLength = l.partialLength;
        TagEventFields fields;
        fields.Antenna = 5;
        fields.Pc[0] = 0x34;
        fields.Pc[1] = 0x00;
        if (l.longRange)
            SetLongRangeStatus(fields, 2, 812);
        else
            SetShortStatus(fields, 6, 0x88);
        fields.Data = QByteArray::fromHex("E2003412AB");
        fields.Extra = QByteArray::fromHex("0102");
        const QString line = BuildTagEventLine(format, fields);

        TagRecord r;
        ASSERT_TRUE(ParseTagEvent(line, format, {}, r)) << line.toStdString();
        const bool status = !(l.flags & F::NoTagStatus);
        const bool pc = l.partialLength == 0 && !(l.flags & F::NoPc);
        EXPECT_EQ(bytesOf(r), fields.Data) << line.toStdString();
        EXPECT_EQ(r.HasPc, pc) << line.toStdString();
        if (pc) {
            EXPECT_EQ(r.Pc[0], 0x34);
        }
        const bool lengthByte = !(l.flags & F::NoDataLength);
        EXPECT_EQ(extraOf(r), lengthByte ? fields.Extra : QByteArray()) << line.toStdString();
        if (status) {
            EXPECT_EQ(r.AntennaNumber, l.longRange ? 2 : 6) << line.toStdString();
        } else if (l.flags & F::AntennaNumber) {
            EXPECT_EQ(r.AntennaNumber, 5) << line.toStdString();
        }
        EXPECT_EQ(r.Rssi, status ? (l.longRange ? 812 : 16) : 0) << line.toStdString();
    }
}
