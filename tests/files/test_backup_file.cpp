// Backup and restore files (.tqr) on the reader session, against the
// in-memory reader: the file's sections and keys, the version questions, the
// restore's rules per section, bad files and readers that fail on the way.
#include "ConfigFiles.h"
#include "IniFile.h"
#include "SessionFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Answer = UserPrompts::Answer;

class BackupFileTest : public testsupport::SessionFixture
{
protected:
    BackupFile& backup = session.Files().backup();
    QTemporaryDir dir;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        backup.setProgramVersion(363);
        reader.stored["0102"] = QByteArray(11, '\0');
        reader.stored["010B"] = QByteArray(1, '\0');
        reader.stored["010D"] = QByteArray(1, '\0');
        reader.stored["0201"] = QByteArray::fromHex("0101000000000000");
        reader.stored["0202"] = QByteArray(1, '\1');
        reader.stored["0203"] = QByteArray::fromHex("00000004343030310000000000");
        panels.ResetControls();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QString writeFile(const QString& name, const QString& text) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path(name);
    }

    QString readFile(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// ---- backup ------------------------------------------------------------------------------

TEST_F(BackupFileTest, WritesEverySectionAndKeyInTheFileOrder)
{
    identity.FirmwareVersion = 0x2A5;
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkAuthKey", true);
    panels.btnEditPasswordClick("AuthKey");
    values.setText("AuthKey", QString(32, 'C'));
    panels.btnEditPasswordClick("AccessPwd");
    values.setText("AccessPwd", "89ABCDEF");
    values.setText("HoldTime", "2");
    codes.setKnown(true);
    codes.add(4, 123, 1);
    codes.add(8, 0x0042, 1);

    ASSERT_TRUE(backup.BackupSettings(path("a.tqr")));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Backup saved \"%1\"").arg(path("a.tqr"))});

    IniFile ini(path("a.tqr"));
    EXPECT_EQ(ini.sections(), (QStringList{"version", "readdata", "torveqz", "relay_timing", "ledctrl", "output",
                                           "outputextra", "outputmsg", "readrange", "antenna", "transceiver",
                                           "custcodes", "registers"}));
    const QList<QPair<QString, QStringList>> keys = {
        {"version", {"tessaro", "firmware", "hardware"}},
        {"readdata",
         {"ReadData", "chkSelectEnable", "SelectMode", "SelectBank", "SelectPointer", "SelectMask", "chkAccessPwd",
          "chkKillPwd", "chkAuthKey", "chkDiversifyKey", "chkReadEnable", "ReadBank", "ReadWordAddr", "ReadWordLen"}},
        {"torveqz",
         {"chkTorveQZ_Enabled", "chkTorveQZ_Decimal", "chkTorveQZ_AddCustCode", "chkTorveQZ_ChkCustCode",
          "chkTorveQZ_OtherFormats", "chkDIP8", "chkDIP7", "chkDIP6", "chkDIP5", "chkDIP4", "chkDIP3", "chkDIP2",
          "chkDIP1"}},
        {"relay_timing", {"HoldTime", "VehicleTime", "chkAutoRelay", "Offtime", "chkRandomOff"}},
        {"ledctrl",
         {"EditLedCtrlMode", "EditLedCtrlDirect", "EditLedCtrl80", "EditLedCtrl01", "EditLedCtrl02", "EditLedCtrl40"}},
        {"output",
         {"chkSerialDump", "chkSerialRepeat", "chkRepeatHoldtime", "chkEnableVehicles", "EditIFSelect",
          "chkVexaFlagsClkDbl"}},
        {"outputextra",
         {"EditOutputExtraSelect", "EditOutputExtraSource", "EditOutputExtraAlign", "EditOutputExtraLen",
          "EditOutputExtraOffset", "chkOutputExtraConstEnable", "EditOutputExtraCLen", "EditOutputExtraCVal",
          "EditOutputExtraCPos", "chkWiegandAddParity", "chkWiegandOverrule", "chkMagstripeAddSSL",
          "chkMagstripeAddPPA", "chkMagstripeBin2Bcd"}},
        {"outputmsg",
         {"EditOutputMsgSource", "EditOutputMsgAlign", "EditOutputMsgLen", "EditOutputMsgOffset",
          "EditOutputMsgPrefix", "EditOutputMsgSuffix", "chkOutputMsgAddCRLF", "chkOutputMsgAddAntno",
          "chkOutputMsgAddLen", "chkOutputMsgAddStat", "chkOutputMsgAddPC", "chkOutputMsgDeister"}},
        {"readrange", {"SliderSqLevel", "EditSqLevel", "SliderTxLevel", "SliderTxLevelVX"}},
        {"antenna",
         {"EditAntCtrl", "EditAntCfgPowerLevel0", "EditAntCfgDwellTime0", "EditAntCfgInvCycles0",
          "EditAntCfgPowerLevel1", "EditAntCfgDwellTime1", "EditAntCfgInvCycles1"}},
        {"transceiver",
         {"Qvalue", "Qmax", "Linkspeed", "Decoding", "TxPw", "TxOne", "TxSession", "Tari", "RxPreamble", "DivRatio",
          "chkTargetSL"}},
        {"custcodes", {"custcode_1", "custcode_2"}},
    };
    for (const auto& [section, expected] : keys)
        EXPECT_EQ(ini.keys(section), expected) << section.toStdString();
    QStringList registerKeys;
    for (int a : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x10, 0x11, 0x12,
                  0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19})
        registerKeys << QStringLiteral("reg_0x%1").arg(a, 2, 16, QLatin1Char('0')).toUpper().replace("REG_0X", "reg_0x");
    for (const char* k : {"reg_0x80", "reg_0x81", "reg_0x82", "reg_0x83", "reg_0x84", "reg_0x85", "reg_0x86",
                          "reg_0x87", "reg_0x88", "reg_0x89", "reg_0x8A", "reg_0x8B", "reg_0x8C", "reg_0x8D"})
        registerKeys << k;
    EXPECT_EQ(ini.keys("registers"), registerKeys);

    EXPECT_EQ(ini.readString("version", "tessaro"), "363");
    EXPECT_EQ(ini.readString("version", "firmware"), "2A5");
    EXPECT_EQ(ini.readString("version", "hardware"), "1");
    EXPECT_EQ(ini.readString("readdata", "ReadData"), "3");
    EXPECT_EQ(ini.readString("readdata", "chkAuthKey"), "1");
    EXPECT_EQ(ini.readString("readdata", "SelectBank"), "0");
    EXPECT_EQ(ini.readString("custcodes", "custcode_1"), "262267");
    // The registers are brought up to date from the controls: hold time in tenths.
    EXPECT_EQ(ini.readString("registers", "reg_0x8B"), "20");
    // Secrets are never written, neither as keys nor as values.
    const QString text = readFile("a.tqr");
    EXPECT_FALSE(text.contains("\nAuthKey=") || text.contains("\nAccessPwd=") || text.contains("\nKillPwd="));
    EXPECT_FALSE(text.contains("89ABCDEF") || text.contains(QString(32, 'C')));
    EXPECT_TRUE(text.startsWith("[version]\r\ntessaro=363\r\n"));
}

TEST_F(BackupFileTest, ALongRangeBackupHoldsTheVirtualRegistersOnlyAndAnUnknownCodeListNot)
{
    identity.ReaderType = 3;
    codes.add(4, 123, 3); // present but not read from the reader
    ASSERT_TRUE(backup.BackupSettings(path("v.tqr")));
    IniFile ini(path("v.tqr"));
    EXPECT_FALSE(ini.sectionExists("custcodes"));
    const QStringList keys = ini.keys("registers");
    ASSERT_EQ(keys.size(), 14);
    EXPECT_EQ(keys.first(), "reg_0x80");
    EXPECT_EQ(keys.last(), "reg_0x8D");
    EXPECT_EQ(ini.readString("version", "hardware"), "3");
}

TEST_F(BackupFileTest, OverAnEarlierBackupItsOwnSectionsAreNewAndOtherSectionsStay)
{
    writeFile("old.tqr", "; cloned for gate 4\r\n[version]\r\ntessaro=300\r\nold=1\r\n[commands]\r\nc1=0106\r\n"
                         "[custcodes]\r\ncustcode_1=262267\r\ncustcode_2=524354\r\n"
                         "[registers]\r\nreg_0x00=5\r\n");
    identity.ReaderType = 3;
    ASSERT_TRUE(backup.BackupSettings(path("old.tqr")));
    IniFile ini(path("old.tqr"));
    EXPECT_TRUE(readFile("old.tqr").startsWith("; cloned for gate 4\r\n[version]\r\ntessaro=363\r\n"));
    EXPECT_FALSE(ini.valueExists("version", "old"));
    EXPECT_EQ(ini.readString("commands", "c1"), "0106");
    // No stale codes or chip registers of the reader backed up before.
    EXPECT_FALSE(ini.sectionExists("custcodes"));
    EXPECT_FALSE(ini.valueExists("registers", "reg_0x00"));
    EXPECT_EQ(ini.sections().indexOf("commands"), 1);
}

TEST_F(BackupFileTest, AnUnwritableFolderLeavesNoFileAndSaysSo)
{
    const QString folder = path("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::UnwritableFolder lock(folder);
    ASSERT_TRUE(lock.locked());
    EXPECT_FALSE(backup.BackupSettings(folder + "/b.tqr"));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.startsWith("Error: failed to save file\n\n")) << prompts.shown[0].text.toStdString();
    EXPECT_TRUE(prompts.shown[0].text.contains("b.tqr"));
    lock.release();
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// ---- restore: the worked examples ----------------------------------------------------------------

// What a row looks at after its restore.
struct Seen
{
    PanelValues& values;
    CustomerCodeList& codes;
    RegisterTable& table;
    FakeReader& reader;
};

struct RestoreRow
{
    const char* name;
    QString file;
    bool connect;
    int readerType;
    int firmware;
    QList<Answer> answers;
    QStringList boxes;                 // the boxes shown, in order (prefixes)
    RestoreOutcome outcome;
    QStringList sent;                  // commands sent during the restore (prefixes), when connected
    std::function<void(const Seen&)> check = {};
};

class RestoreExamples : public BackupFileTest, public ::testing::WithParamInterface<RestoreRow>
{
};

const QString kNewer = "This backup file is created with a newer version of TESSARO. Please upgrade the software.";
const QString kOlderFirmware = "The connected reader has an older firmware version. Please upgrade the reader firmware.";
const QString kType = "The connected reader type does not match with the backup.";

TEST_P(RestoreExamples, Row)
{
    const RestoreRow& r = GetParam();
    reader.readerType = r.readerType;
    reader.firmware = r.firmware;
    if (r.connect) {
        ASSERT_TRUE(connectReader());
    }
    identity.ReaderType = uint8_t(r.readerType);
    identity.FirmwareVersion = r.firmware;
    values.setText("HoldTime", "7");
    table.setWritten(0x8D, 3);
    prompts.shown.clear();
    for (Answer a : r.answers)
        prompts.answers.enqueue(a);
    const int before = reader.received.size();

    EXPECT_EQ(backup.RestoreSettings(writeFile("r.tqr", r.file)), r.outcome);

    const QStringList shown = prompts.texts();
    ASSERT_EQ(shown.size(), r.boxes.size()) << shown.join(" | ").toStdString();
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i].startsWith(r.boxes[i])) << shown[i].toStdString();
    const QStringList sent = reader.sentSince(before);
    ASSERT_EQ(sent.size(), r.sent.size()) << sent.join(" ").toStdString();
    for (int i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(sent[i].startsWith(r.sent[i])) << sent[i].toStdString();
    if (r.check)
        r.check(Seen{values, codes, table, reader});
}

const QString kV363 = "[version]\r\ntessaro=363\r\nfirmware=254\r\nhardware=1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Restore, RestoreExamples,
    ::testing::Values(
        RestoreRow{"SameVersionSilent", kV363 + "[relay_timing]\r\nHoldTime=3\r\n", false, 1, 0x254, {},
                   {"No connection"}, RestoreOutcome::Offline, {},
                   [](const Seen& t) { EXPECT_EQ(t.values.text("HoldTime"), "3"); }},
        RestoreRow{"NewerProgramAbortAppliesNothing", "[version]\r\ntessaro=364\r\n[relay_timing]\r\nHoldTime=3\r\n",
                   false, 1, 0x254, {Answer::Abort}, {kNewer}, RestoreOutcome::Stopped, {},
                   [](const Seen& t) { EXPECT_EQ(t.values.text("HoldTime"), "7"); }},
        RestoreRow{"NewerProgramIgnoreGoesOn", "[version]\r\ntessaro=364\r\n[relay_timing]\r\nHoldTime=3\r\n", false, 1,
                   0x254, {Answer::Ignore}, {kNewer, "No connection"}, RestoreOutcome::Offline, {},
                   [](const Seen& t) { EXPECT_EQ(t.values.text("HoldTime"), "3"); }},
        RestoreRow{"OlderTypeIntoNewerTypeSilent", "[version]\r\ntessaro=363\r\nhardware=1\r\n", false, 3, 0x330, {},
                   {"No connection"}, RestoreOutcome::Offline, {}},
        RestoreRow{"NewerTypeIntoOlderTypeAsks", "[version]\r\ntessaro=363\r\nhardware=3\r\n", false, 1, 0x330,
                   {Answer::Abort}, {kType}, RestoreOutcome::Stopped, {}},
        RestoreRow{"NewerFirmwareAsks", "[version]\r\ntessaro=363\r\nfirmware=2A0\r\n", false, 1, 0x254,
                   {Answer::Abort}, {kOlderFirmware}, RestoreOutcome::Stopped, {}},
        RestoreRow{"CommandsOnlyAreSentInOrderThenDone",
                   kV363 + "[commands]\r\nfirst=0106\r\nx=0104\r\nx=010A\r\n", true, 1, 0x254, {}, {"Done"},
                   RestoreOutcome::Done, {"0106", "0104", "010A"}},
        RestoreRow{"WithoutReadDataOnlyTheNamedValuesChange", kV363 + "[output]\r\nchkSerialDump=0\r\n", true, 1, 0x254,
                   {}, {"Done"}, RestoreOutcome::Done, {},
                   [](const Seen& t) {
                       EXPECT_EQ(t.values.text("HoldTime"), "7");
                       EXPECT_FALSE(t.values.checked("chkSerialDump"));
                   }},
        RestoreRow{"CustomerCodesAtOrBelowZeroAreIgnored",
                   kV363 + "[custcodes]\r\ncustcode_1=0\r\ncustcode_2=-5\r\ncustcode_3=262267\r\n", false, 1, 0x254,
                   {}, {"No connection"}, RestoreOutcome::Offline, {},
                   [](const Seen& t) {
                       ASSERT_EQ(t.codes.count(), 1);
                       EXPECT_EQ(t.codes.entry(0), (CustomerCode{4, 123}));
                   }},
        RestoreRow{"RegisterWithTheSameValueStaysClean", kV363 + "[registers]\r\nreg_0x8D=3\r\n", false, 1, 0x254, {},
                   {"No connection"}, RestoreOutcome::Offline, {},
                   [](const Seen& t) {
                       EXPECT_EQ(t.table.value(0x8D), 3);
                       EXPECT_FALSE(t.table.isModified(0x8D));
                   }},
        RestoreRow{"RegisterWithAnotherValueIsMarked", kV363 + "[registers]\r\nreg_0x8D=$0C\r\nreg_0x8b=20\r\n", false,
                   1, 0x254, {}, {"No connection"}, RestoreOutcome::Offline, {},
                   [](const Seen& t) {
                       EXPECT_EQ(t.table.value(0x8D), 12);
                       EXPECT_TRUE(t.table.isModified(0x8D));
                       EXPECT_EQ(t.table.value(0x8B), 20);
                   }},
        RestoreRow{"SecretsWrittenByHandAreApplied",
                   kV363 + "[readdata]\r\nReadData=3\r\nchkAuthKey=1\r\nAuthKey=" + QString(32, 'D') + "\r\n", true,
                   1, 0x999, {}, {"Restore successfully completed"}, RestoreOutcome::Restored,
                   {"0102", "0155" + QString(32, 'D'), "010B", "010D", "020C", "0201", "0202", "0203"},
                   [](const Seen& t) { EXPECT_EQ(t.reader.aesKey, QByteArray(16, char(0xDD))); }},
        RestoreRow{"ReadDataInAnyCaseRebuildsEverything", kV363 + "[ReadData]\r\nreaddata=2\r\n", false, 1, 0x254,
                   {}, {"No connection"}, RestoreOutcome::Offline, {},
                   [](const Seen& t) {
                       EXPECT_EQ(t.values.text("HoldTime"), "1"); // the factory picture first
                       EXPECT_EQ(t.values.index("ReadData"), Items::TorveTwofold);
                   }},
        RestoreRow{"OnlyLowerCaseCommandsAreCommands", kV363 + "[Commands]\r\nc=0106\r\n", true, 1, 0x254, {},
                   {"Done"}, RestoreOutcome::Done, {}},
        RestoreRow{"UnknownSectionsAndKeysAreSkipped",
                   kV363 + "[gate]\r\nname=north\r\n[output]\r\nchkNothing=1\r\nchkSerialRepeat=0\r\n", false, 1,
                   0x254, {}, {"No connection"}, RestoreOutcome::Offline, {},
                   [](const Seen& t) { EXPECT_FALSE(t.values.checked("chkSerialRepeat")); }},
        RestoreRow{"DuplicateKeysAndSectionsTheFirstWins",
                   kV363 + "[relay_timing]\r\nHoldTime=3\r\nHOLDTIME=4\r\n[relay_timing]\r\nHoldTime=5\r\n", false, 1,
                   0x254, {}, {"No connection"}, RestoreOutcome::Offline, {},
                   [](const Seen& t) { EXPECT_EQ(t.values.text("HoldTime"), "3"); }}),
    [](const ::testing::TestParamInfo<RestoreRow>& info) { return std::string(info.param.name); });

// ---- restore: bad files ------------------------------------------------------------------------

TEST_F(BackupFileTest, ABadFileNamesItsLineAndLeavesThePanelsAsTheyWere)
{
    struct Row
    {
        const char* file;
        const char* says; // after "Invalid backup file format\n\n" and the file name
    };
    const QList<Row> rows = {
        {"[relay_timing]\r\nHoldTime=3\r\n", ": no \"tessaro\" value in section [version]"},
        {"[version]\r\ntessaro=3.63\r\n", ", line 2: \"3.63\" is not a program version"},
        {"[version]\r\ntessaro=0\r\n", ", line 2: \"0\" is not a program version"},
        {"[version]\r\ntessaro=363\r\nhardware=Vexa\r\n", ", line 3: \"Vexa\" is not a hexadecimal number"},
        {"[version]\r\ntessaro=363\r\n[readdata]\r\nReadData=2\r\n[relay_timing]\r\nchkAutoRelay=yes\r\n",
         ", line 6: the value of \"chkAutoRelay\" is not a number: \"yes\""},
        {"[version]\r\ntessaro=363\r\n[registers]\r\nreg_0x8D=ten\r\n",
         ", line 4: the value of \"reg_0x8D\" is not a number: \"ten\""},
        {"[version]\r\ntessaro=363\r\n[registers]\r\nreg_0x8D=300\r\n", ", line 4: 300 does not fit register 0x8D"},
        {"[version]\r\ntessaro=363\r\n[custcodes]\r\ncustcode_1=4x\r\n",
         ", line 4: the value of \"custcode_1\" is not a number: \"4x\""},
    };
    ASSERT_TRUE(connectReader());
    values.setText("HoldTime", "7");
    codes.add(4, 5, 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        prompts.shown.clear();
        const int before = reader.received.size();
        const QString file = writeFile("bad.tqr", r.file);
        EXPECT_EQ(backup.RestoreSettings(file), RestoreOutcome::Invalid);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Invalid backup file format\n\n") + file + r.says);
        EXPECT_EQ(prompts.shown[0].icon, UserPrompts::Icon::Error);
        EXPECT_EQ(values.text("HoldTime"), "7");
        EXPECT_EQ(codes.count(), 1);
        EXPECT_EQ(reader.received.size(), before);
    }
    prompts.shown.clear();
    EXPECT_EQ(backup.RestoreSettings(path("missing.tqr")), RestoreOutcome::Invalid);
    EXPECT_EQ(backup.RestoreSettings(dir.path()), RestoreOutcome::Invalid);
    ASSERT_EQ(prompts.shown.size(), 2);
    for (const auto& box : prompts.shown)
        EXPECT_TRUE(box.text.startsWith("Error: failed to open file\n\n")) << box.text.toStdString();
}

// ---- restore: a reader that fails on the way ----------------------------------------------------

TEST_F(BackupFileTest, AFailedStepIsNeverReportedAsSuccess)
{
    ASSERT_TRUE(connectReader());
    ASSERT_TRUE(backup.BackupSettings(path("good.tqr")));
    struct Row
    {
        const char* failing;
        Answer answer;
        const char* lastSent;   // Abort: the restore ends here
        const char* alsoSent;   // Ignore: the restore goes on past it
    };
    const QList<Row> rows = {
        {"0201", Answer::Abort, "0201", nullptr},
        {"0201", Answer::Ignore, nullptr, "0203"},
        {"0106", Answer::Abort, "0106", nullptr},  // a command of the file
        {"0106", Answer::Ignore, nullptr, "0102"},
    };
    IniFile ini(path("good.tqr"));
    ini.writeString("commands", "relay", "0106");
    ASSERT_TRUE(ini.save());
    // The commands come last in the file, so write them before the panels for these rows.
    const QString text = readFile("good.tqr");
    const QString commandsFirst = "[version]\r\ntessaro=363\r\n[commands]\r\nrelay=0106\r\n" + text;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.failing) + (r.answer == Answer::Abort ? " Abort" : " Ignore"));
        reader.failing = {r.failing};
        prompts.shown.clear();
        prompts.answers.clear();
        prompts.answers.enqueue(r.answer);
        const int before = reader.received.size();
        EXPECT_EQ(backup.RestoreSettings(writeFile("f.tqr", commandsFirst)), RestoreOutcome::WriteFailed);
        const QStringList sent = reader.sentSince(before);
        ASSERT_FALSE(sent.isEmpty());
        if (r.lastSent) {
            EXPECT_TRUE(sent.last().startsWith(r.lastSent)) << sent.join(" ").toStdString();
        }
        if (r.alsoSent) {
            EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const QString& s) { return s.startsWith(r.alsoSent); }))
                << sent.join(" ").toStdString();
        }
        for (const QString& box : prompts.texts()) {
            EXPECT_NE(box, "Restore successfully completed");
            EXPECT_NE(box, "Done");
        }
    }
    // The same file on a reader that fails nothing restores completely.
    reader.failing.clear();
    prompts.shown.clear();
    EXPECT_EQ(backup.RestoreSettings(path("f.tqr")), RestoreOutcome::Restored);
    EXPECT_EQ(prompts.texts(), QStringList{"Restore successfully completed"});
}

TEST_F(BackupFileTest, BackupThenRestoreGivesThePanelsBack)
{
    ASSERT_TRUE(connectReader());
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkSelectEnable", true);
    values.setText("SelectMask", "3A");
    values.setText("HoldTime", "4");
    values.setIndex("Qvalue", Items::kQvalueAuto);
    values.setIndex("EditLedCtrl80", 5);
    codes.setKnown(true);
    codes.add(6, 0x0120, 1);
    // Written once, the panels show what the reader reports back.
    table.ControlsToRegister(-1);
    ASSERT_TRUE(panels.WriteAllSettings());
    ASSERT_TRUE(backup.BackupSettings(path("p.tqr")));
    QMap<QString, QVariant> saved;
    for (const ControlDef& c : PanelControls())
        if (c.saved)
            saved.insert(c.name, values.value(c.name));
    // Another reader, as the program has read it.
    reader.registers[0x8B] = 0;
    reader.customerCodes.clear();
    ASSERT_TRUE(io.RefreshRegisters(true));

    panels.ResetControls();
    EXPECT_EQ(backup.RestoreSettings(path("p.tqr")), RestoreOutcome::Restored) << prompts.texts().join(" | ").toStdString();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        EXPECT_EQ(values.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_EQ(reader.registers[0x8B], 40);
    EXPECT_EQ(reader.customerCodes, (QList<QPair<int, int>>{{6, 0x0120}}));
}

} // namespace
