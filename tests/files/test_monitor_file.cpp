// Monitor configuration files: the image and its entries, the S-records and
// every rule of reading them back, checked against srecord's tools as an
// independent reader of S-records.
#include "ConfigFiles.h"
#include "SessionFixture.h"
#include "SetCommands.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// CRC-16/XMODEM, bit by bit: the test's own, not the program's.
uint16_t xmodem(const QByteArray& bytes)
{
    uint16_t crc = 0;
    for (char c : bytes) {
        crc ^= uint16_t(uint8_t(c)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// "S" + type + hex body + checksum (one's complement of the byte sum).
QString record(char type, const QByteArray& body)
{
    int sum = 0;
    for (char c : body)
        sum += uint8_t(c);
    return QString("S%1%2%3")
        .arg(type)
        .arg(QString::fromLatin1(body.toHex().toUpper()))
        .arg(~sum & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper()
        .replace(0, 1, "S");
}

struct Entry
{
    uint8_t tag;
    QByteArray data;
};

// Header, entries, end entry (unless left out), length and CRC; `length`
// overrides the length field (the CRC then covers that many bytes).
QByteArray makeImage(const QList<Entry>& entries, bool endEntry = true, int length = -1)
{
    QByteArray image = QByteArray::fromHex("7501000000000000");
    for (const Entry& e : entries)
        image.append(char(e.tag)).append(char(e.data.size())).append(e.data);
    if (endEntry)
        image.append(2, '\0');
    const int n = length < 0 ? int(image.size()) : length;
    image[2] = char(n >> 8);
    image[3] = char(n & 0xFF);
    const uint16_t crc = xmodem(image.mid(8, n - 8));
    image[6] = char(crc >> 8);
    image[7] = char(crc & 0xFF);
    return image;
}

QStringList tagsOf(const QByteArray& image)
{
    QStringList tags;
    for (const MonitorEntry& e : MonitorImageEntries(image, int(image.size())))
        tags << QString("%1").arg(e.tag, 2, 16, QLatin1Char('0')).toUpper();
    return tags;
}

class MonitorFileTest : public testsupport::SessionFixture
{
protected:
    MonitorFile& monitor = session.Files().monitor();
    QTemporaryDir dir;
    const MonitorRecord fixed{"Gate", "2024-05-06", "MC100"};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        panels.ResetControls();
    }

    QByteArray build(bool osdp = false)
    {
        const MonitorImage image =
            BuildMonitorImage(SetCommandContext{values, state, identity, codes}, table, osdp, fixed);
        EXPECT_TRUE(image.error.isEmpty()) << image.error.toStdString();
        return image.bytes;
    }

    QString writeLines(const QString& name, const QStringList& lines, const char* eol = "\r\n")
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& l : lines)
            f.write(l.toLatin1() + eol);
        return f.fileName();
    }

    // Every control, or those a configuration carries.
    // "name=value" of every control, or of those a configuration carries.
    std::string panelPicture(bool savedOnly = false) const
    {
        std::string picture;
        for (const ControlDef& c : PanelControls())
            if (c.saved || !savedOnly)
                picture += (c.name + "=" + values.value(c.name).toString() + "\n").toStdString();
        return picture;
    }
};

// ---- the image ---------------------------------------------------------------------------

TEST_F(MonitorFileTest, EntriesFollowTheirOrderForEachModelAndLink)
{
    QStringList chipAndVirtual, virtualOnly;
    for (int i = 0; i < 22; ++i)
        chipAndVirtual << "13";
    for (int i = 0; i < 14; ++i)
        virtualOnly << "13";
    chipAndVirtual += virtualOnly;

    identity.ReaderType = 1;
    EXPECT_EQ(tagsOf(build()), QStringList({"F4", "F5", "F6", "12", "1B", "1D", "1C", "21", "22", "23"}) + chipAndVirtual);
    EXPECT_EQ(tagsOf(build(true)), QStringList({"F4", "F5", "F6", "12", "1D", "1C", "21", "22", "23"}) + chipAndVirtual);

    // A typed key goes in behind the read data; a register marked invalid stays out.
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkAuthKey", true);
    panels.btnEditPasswordClick("AuthKey");
    values.setText("AuthKey", QString(32, 'E'));
    table.editText(0x03, "zz");
    QStringList tags = tagsOf(build());
    EXPECT_EQ(tags.mid(3, 2), QStringList({"12", "15"}));
    EXPECT_EQ(tags.count("13"), 35);

    identity.ReaderType = 3;
    panels.ResetControls();
    EXPECT_EQ(tagsOf(build()), QStringList({"F4", "F5", "F6", "12", "1B", "1D", "1C", "21", "22", "23", "31", "33",
                                            "34", "34"}) + virtualOnly);
}

TEST_F(MonitorFileTest, HeaderEntriesAndRegisterWidths)
{
    identity.ReaderType = 3;
    values.setText("EditAntCfgPowerLevel0", "27.5");
    values.setText("EditAntCfgDwellTime0", "200");
    values.setText("EditAntCfgInvCycles0", "3");
    table.setWritten(0x81, 0x21D1);
    table.setWritten(0x8B, 0x32);
    const QByteArray image = build();
    EXPECT_EQ(image.left(2), QByteArray::fromHex("7501"));
    EXPECT_EQ(uint8_t(image[2]) << 8 | uint8_t(image[3]), image.size());
    EXPECT_EQ(image.mid(4, 2), QByteArray(2, '\0'));
    EXPECT_EQ(uint16_t(uint8_t(image[6]) << 8 | uint8_t(image[7])), xmodem(image.mid(8)));
    EXPECT_EQ(image.right(2), QByteArray(2, '\0'));

    QMap<QString, QByteArray> data;
    QList<QByteArray> antennas, registers;
    for (const MonitorEntry& e : MonitorImageEntries(image, int(image.size()))) {
        if (e.tag == 0x34)
            antennas << e.data;
        else if (e.tag == 0x13)
            registers << e.data;
        else
            data.insert(QString::number(e.tag, 16), e.data);
    }
    EXPECT_EQ(data["f4"], "Gate");
    EXPECT_EQ(data["f5"], "2024-05-06");
    EXPECT_EQ(data["f6"], "MC100");
    EXPECT_EQ(data["23"].size(), 13);
    EXPECT_EQ(data["1c"], QByteArray(1, '\0'));
    ASSERT_EQ(antennas.size(), 2);
    EXPECT_EQ(antennas[0], QByteArray::fromHex("00011300C80003"));
    // 16-bit registers keep both bytes (high first), 8-bit ones their byte.
    EXPECT_TRUE(registers.contains(QByteArray::fromHex("8121D1")));
    EXPECT_TRUE(registers.contains(QByteArray::fromHex("8B32")));

    identity.ReaderType = 1;
    table.setWritten(0x16, 0x123456);
    const QByteArray chip = build();
    bool found = false;
    for (const MonitorEntry& e : MonitorImageEntries(chip, int(chip.size())))
        found |= e.tag == 0x13 && e.data == QByteArray::fromHex("16563412");
    EXPECT_TRUE(found) << "24-bit registers: three bytes, least significant first";
}

TEST_F(MonitorFileTest, AnImageOver256BytesIsRefused)
{
    identity.ReaderType = 1;
    codes.setKnown(true);
    for (int i = 1; i <= 10; ++i)
        codes.add(8, uint16_t(i), 1);
    const MonitorImage image = BuildMonitorImage(SetCommandContext{values, state, identity, codes}, table, false,
                                                 {QString(20, 'T'), "2024-05-06", "MC100"});
    EXPECT_TRUE(image.bytes.isEmpty());
    EXPECT_TRUE(image.error.contains("an ORvis file holds 256")) << image.error.toStdString();

    EXPECT_FALSE(monitor.SaveMonitorFile(dir.filePath("big.cfg"), QString(20, 'T')));
    EXPECT_FALSE(QFile::exists(dir.filePath("big.cfg")));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.startsWith("Error: failed to save file\n\nThe configuration needs "));
}

// ---- S-records ----------------------------------------------------------------------------

TEST_F(MonitorFileTest, AFortyByteImageIsANameRecordThreeDataRecordsAndTheEnd)
{
    QByteArray image(40, '\0');
    for (int i = 0; i < 40; ++i)
        image[i] = char(i * 7);
    const QStringList lines = WriteMonitorRecords(image);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "S00800005452454C4C74");
    EXPECT_EQ(lines[1], record('1', QByteArray::fromHex("130000") + image.mid(0, 16)));
    EXPECT_EQ(lines[2], record('1', QByteArray::fromHex("130010") + image.mid(16, 16)));
    EXPECT_EQ(lines[3], record('1', QByteArray::fromHex("0B0020") + image.mid(32, 8)));
    EXPECT_EQ(lines[4], "S9030000FC");
}

TEST_F(MonitorFileTest, ParseMonitorRecordRules)
{
    const QString s1 = record('1', QByteArray::fromHex("0600107501AA"));
    ASSERT_EQ(s1.right(2), "C9");
    // Data digits may be of either case; the checksum must be written as the writer does.
    const QString lowerDigits = QString(s1).replace(8, 6, "7501aa");
    const QString lowerChecksum = QString(s1).replace(14, 2, "c9");
    struct Row
    {
        QString line;
        bool ok;
        int type;
        quint32 address;
        QByteArray data;
    };
    const QList<Row> rows = {
        {s1, true, 1, 0x10, QByteArray::fromHex("7501AA")},
        {lowerDigits, true, 1, 0x10, QByteArray::fromHex("7501AA")},
        {lowerChecksum, false, -1, 0, {}},
        {"", false, -1, 0, {}},
        {"X1030000FC", false, -1, 0, {}},
        {record('2', QByteArray::fromHex("0500001075")), true, 2, 0x10, QByteArray::fromHex("75")},
        {record('3', QByteArray::fromHex("07000000107501")), true, 3, 0x10, QByteArray::fromHex("7501")},
        {record('3', QByteArray::fromHex("07FFFFFFFF7501")), false, -1, 0, {}}, // past 2^32 - 1
        {record('7', QByteArray::fromHex("0500000000")), true, 7, 0, {}},
        {record('8', QByteArray::fromHex("04000000")), true, 8, 0, {}},
        {"S9030000FC", true, 9, 0, {}},
        {record('5', QByteArray::fromHex("030001")), false, -1, 0, {}},
        {record('0', QByteArray::fromHex("0800004F52564953")), false, -1, 0, {}}, // another name
        {"S00800005452454C4C74", true, 0, 0, {}},
        {record('1', QByteArray::fromHex("0900107501AA")), false, -1, 0, {}}, // count says more than the line holds
        {record('1', QByteArray::fromHex("020010")), false, -1, 0, {}},       // no room for the address
        {"S1050010G501AA", false, -1, 0, {}},
        {"S9030000FD", false, -1, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line.toStdString());
        const SRecord parsed = ParseMonitorRecord(r.line);
        EXPECT_EQ(parsed.ok, r.ok) << parsed.error.toStdString();
        if (!r.ok) {
            EXPECT_FALSE(parsed.error.isEmpty());
            continue;
        }
        EXPECT_EQ(parsed.type, r.type);
        EXPECT_EQ(parsed.address, r.address);
        EXPECT_EQ(parsed.data, r.data);
    }
}

// ---- opening ------------------------------------------------------------------------------

TEST_F(MonitorFileTest, SaveThenOpenGivesThePanelsBack)
{
    identity.ReaderType = 1;
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkReadEnable", true);
    values.setIndex("ReadBank", 2);
    values.setText("ReadWordLen", "6");
    values.setChecked("chkTorveQZ_Enabled", true);
    values.setIndex("EditLedCtrl80", 3);
    values.setIndex("EditOutputMsgSource", Items::MsgEpc);
    values.setText("EditOutputMsgLen", "12");
    values.setText("HoldTime", "3");
    values.setIndex("Qvalue", 5);
    codes.setKnown(true);
    codes.add(4, 0x0120, 1);
    codes.add(8, 0x0042, 1);
    const QString file = dir.filePath("gate.cfg");
    ASSERT_TRUE(monitor.SaveMonitorFile(file, "  North gate  ")) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("ORvis configuration file saved \"%1\"").arg(file));
    EXPECT_EQ(monitor.record().projectTitle, "North gate");
    EXPECT_EQ(monitor.record().date, QDate::currentDate().toString("yyyy-MM-dd"));
    // The panels as the reader would report them back.
    values.setChecked("chkDiversifyKey", true);
    table.RegistersToControls();
    const auto picture = panelPicture(true);
    const int register8B = table.value(0x8B);
    ASSERT_EQ(register8B, 30);

    panels.ResetControls();
    table.setWritten(0x8B, 1);
    EXPECT_EQ(monitor.record(), MonitorRecord{});
    prompts.shown.clear();
    const MonitorFile::OpenResult opened = monitor.OpenMonitorFile(file);
    ASSERT_TRUE(opened.ok) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("ORvis configuration file opened\n\nProject: \tNorth gate\n"
                                                          "Date:    \t%1")
                                               .arg(QDate::currentDate().toString("yyyy-MM-dd"))});
    EXPECT_EQ(panelPicture(true), picture);
    EXPECT_EQ(table.value(0x8B), register8B);
    EXPECT_FALSE(table.isModified(0x8B)); // taken like a reply of the reader
    // Taken from a file, the list is not the reader's.
    ASSERT_EQ(codes.count(), 2);
    EXPECT_FALSE(codes.known());
    EXPECT_EQ(monitor.record().formatText, "MC100");
}

TEST_F(MonitorFileTest, ALongRangeFileOpensOnAnyModel)
{
    identity.ReaderType = 3;
    values.setText("EditAntCfgDwellTime1", "450");
    values.setChecked("chkDIP3", true);
    const QString file = dir.filePath("vexa.cfg");
    ASSERT_TRUE(monitor.SaveMonitorFile(file, "Vexa"));
    identity.ReaderType = 1;
    panels.ResetControls();
    ASSERT_TRUE(monitor.OpenMonitorFile(file).ok);
    EXPECT_EQ(values.text("EditAntCfgDwellTime1"), "450");
    EXPECT_TRUE(values.checked("chkDIP3"));
}

TEST_F(MonitorFileTest, BadFilesNameTheirLineAndLeaveThePanelsAsTheyWere)
{
    const QByteArray good = makeImage({{0xF4, "Gate"}, {0x22, QByteArray(1, '\2')}, {0x13, QByteArray::fromHex("8B28")}});
    const QStringList lines = WriteMonitorRecords(good);
    ASSERT_EQ(lines.size(), 4); // 23 bytes: one data record of 16, one of 7

    // A data byte flipped with its record's checksum made to match: only the CRC sees it.
    QByteArray flipped = good;
    flipped[9] = char(flipped[9] ^ 0x01);
    const QStringList crcBroken = WriteMonitorRecords(flipped);
    QStringList lineBroken = lines;
    lineBroken[2].replace(8, 1, lineBroken[2][8] == QLatin1Char('0') ? "1" : "0");
    QStringList lower = lines;
    lower[1].replace(lower[1].size() - 2, 2, lower[1].right(2).toLower());
    QByteArray notMagic = good;
    notMagic[0] = 0x74;
    QByteArray tooLong = makeImage({{0xF4, "Gate"}}, true, 300);
    QByteArray tooShort = makeImage({}, false, 6);
    const QByteArray nothingTaken = makeImage({{0x15, QByteArray(16, 'k')}, {0xF5, QByteArray(13, 'd')}});
    QStringList pastTheEnd = WriteMonitorRecords(good);
    pastTheEnd.insert(2, record('1', QByteArray::fromHex("0B00FA") + QByteArray(8, '\0')));

    struct Row
    {
        const char* name;
        QStringList lines;
        QString says; // after "Error: invalid file\n\n" and the file name
    };
    const QList<Row> rows = {
        {"crc", crcBroken, ": CRC error"},
        {"record checksum", lineBroken, ", line 3: checksum "},
        {"lower-case checksum", lower, ", line 2: checksum "},
        {"empty line", QStringList(lines).mid(0, 3) << "" << lines[3], ", line 4: not an S-record"},
        {"truncated", lines.mid(0, 2), ": the file ends after 16 of the image's 23 bytes"},
        {"not an image", WriteMonitorRecords(notMagic), ": no configuration image"},
        {"length above 256", WriteMonitorRecords(tooLong), ": image length 300 "},
        {"length below the header", WriteMonitorRecords(tooShort), ": image length 6 "},
        {"no entry taken", WriteMonitorRecords(nothingTaken), ": no configuration entry"},
        {"record past the image", pastTheEnd, ", line 3: the record runs past the 256-byte image"},
        {"another name", QStringList{record('0', QByteArray::fromHex("0800004F52564953"))} + lines.mid(1),
         ", line 1: not the name record"},
    };
    values.setIndex("EditAntCtrl", Items::AntBoth);
    values.setText("HoldTime", "9");
    codes.add(4, 7, 1);
    monitor.record().projectTitle = "Kept";
    const auto picture = panelPicture();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        prompts.shown.clear();
        const QString file = writeLines("bad%2.cfg", r.lines); // a name with a placeholder stays as it is
        EXPECT_FALSE(monitor.OpenMonitorFile(file).ok);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].text.startsWith(QStringLiteral("Error: invalid file\n\n") + file + r.says))
            << prompts.shown[0].text.toStdString();
        EXPECT_EQ(panelPicture(), picture);
        EXPECT_EQ(codes.count(), 1);
        EXPECT_EQ(monitor.record().projectTitle, "Kept");
    }
    prompts.shown.clear();
    EXPECT_FALSE(monitor.OpenMonitorFile(dir.filePath("none.cfg")).ok);
    EXPECT_FALSE(monitor.OpenMonitorFile(dir.path()).ok);
    ASSERT_EQ(prompts.shown.size(), 2);
    for (const auto& box : prompts.shown)
        EXPECT_TRUE(box.text.startsWith("Error: failed to open file\n\n")) << box.text.toStdString();
}

TEST_F(MonitorFileTest, RecordsAndEntriesThatAreTakenOrSkipped)
{
    const QByteArray image = makeImage({{0xF4, "Gate"},
                                        {0x22, QByteArray(1, '\3')}, // no such antenna choice: skipped
                                        {0x33, QByteArray(1, char(0x05))},
                                        {0x34, QByteArray::fromHex("02000100020003")}, // antenna 2: skipped
                                        {0x13, QByteArray::fromHex("8B28")}});
    const QStringList lines = WriteMonitorRecords(image);
    // S2 / S3 records of the same bytes, an S7 and an S8 line, and a record
    // beyond the image that is no part of it.
    QStringList wide{lines[0]};
    for (int at = 0; at < image.size(); at += 16) {
        const QByteArray chunk = image.mid(at, 16);
        if (at == 0)
            wide << record('2', QByteArray(1, char(chunk.size() + 4)) + QByteArray::fromHex("0000") + char(at) + chunk);
        else
            wide << record('3', QByteArray(1, char(chunk.size() + 5)) + QByteArray::fromHex("000000") + char(at) + chunk);
    }
    wide << record('1', QByteArray::fromHex("0600FF010203")) << record('7', QByteArray::fromHex("0500000000"))
         << record('8', QByteArray::fromHex("04000000"));
    QStringList reversed = lines;
    std::reverse(reversed.begin(), reversed.end());

    struct Row
    {
        const char* name;
        QStringList lines;
        const char* eol;
    };
    for (const Row& r : {Row{"S1", lines, "\r\n"}, Row{"line feeds only", lines, "\n"}, Row{"S2 S3 S7 S8", wide, "\r\n"},
                         Row{"records out of order", reversed, "\r\n"}}) {
        SCOPED_TRACE(r.name);
        panels.ResetControls();
        values.setIndex("EditAntCtrl", Items::AntExternal);
        ASSERT_TRUE(monitor.OpenMonitorFile(writeLines("ok.cfg", r.lines, r.eol)).ok) << prompts.texts().last().toStdString();
        EXPECT_EQ(values.index("EditAntCtrl"), Items::AntInternal); // the factory picture, not 3
        EXPECT_TRUE(values.checked("chkDIP1") && values.checked("chkDIP3") && !values.checked("chkDIP2"));
        EXPECT_EQ(values.text("EditAntCfgDwellTime0"), "0");
        EXPECT_EQ(table.value(0x8B), 0x28);
        EXPECT_EQ(monitor.record().projectTitle, "Gate");
    }

    // Without an end entry the last entry, which ends at the length, is not taken.
    const QByteArray open = makeImage({{0xF4, "Gate"}, {0x13, QByteArray::fromHex("8D07")}}, false);
    table.setWritten(0x8D, 1);
    ASSERT_TRUE(monitor.OpenMonitorFile(writeLines("open.cfg", WriteMonitorRecords(open))).ok);
    EXPECT_EQ(table.value(0x8D), 1);
}

// ---- files an independent reader of S-records takes ----------------------------------------------

TEST_F(MonitorFileTest, SrecordReadsTheWrittenFileWithoutComplaint)
{
    const QString srecInfo = QStandardPaths::findExecutable("srec_info");
    const QString srecCat = QStandardPaths::findExecutable("srec_cat");
    ASSERT_FALSE(srecInfo.isEmpty() || srecCat.isEmpty()) << "srecord is installed by scripts/install-deps.sh";
    for (int type : {1, 3}) {
        SCOPED_TRACE(type);
        identity.ReaderType = uint8_t(type);
        const QString file = dir.filePath(QString("t%1.cfg").arg(type));
        ASSERT_TRUE(monitor.SaveMonitorFile(file, "Gate"));

        QProcess info;
        info.start(srecInfo, {file});
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_EQ(info.exitCode(), 0);
        EXPECT_EQ(info.readAllStandardError(), QByteArray());
        EXPECT_TRUE(info.readAllStandardOutput().contains("TRELL"));

        QProcess cat;
        cat.start(srecCat, {file, "-o", "-", "-binary"});
        ASSERT_TRUE(cat.waitForFinished(10000));
        EXPECT_EQ(cat.exitCode(), 0);
        EXPECT_EQ(cat.readAllStandardError(), QByteArray());
        const QByteArray image = cat.readAllStandardOutput();
        ASSERT_GE(image.size(), 8);
        EXPECT_EQ(image.size(), uint8_t(image[2]) << 8 | uint8_t(image[3]));
        EXPECT_EQ(uint16_t(uint8_t(image[6]) << 8 | uint8_t(image[7])), xmodem(image.mid(8)));
    }
}

TEST_F(MonitorFileTest, AFileWithATypedKeyIsTheOwnersOnlyAndAnUnwritableFolderIsReported)
{
    identity.ReaderType = 3; // the chip registers of the others leave no room for a key
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkAuthKey", true);
    panels.btnEditPasswordClick("AuthKey");
    values.setText("AuthKey", QString(32, 'E'));
    const QString file = dir.filePath("key.cfg");
    ASSERT_TRUE(monitor.SaveMonitorFile(file, "Key")) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});

    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::UnwritableFolder lock(folder);
    ASSERT_TRUE(lock.locked());
    prompts.shown.clear();
    EXPECT_FALSE(monitor.SaveMonitorFile(folder + "/x.cfg", "X"));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.startsWith("Error: failed to save file\n\n")) << prompts.shown[0].text.toStdString();
    lock.release();
    EXPECT_TRUE(QDir(folder).isEmpty());
}

} // namespace
