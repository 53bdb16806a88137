// tessaro-cli tags against reader-sim: every output-message layout and tag
// kind the stand-in reader sends ends up in the printed list as the grid shows it.

#include "CliRun.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;

CliRun runCli(const QStringList& simArgs, const QStringList& cliArgs, const QStringList& common = {})
{
    return testsupport::runCliAgainstSim(simArgs, common + cliArgs);
}

// The line of one tag without its count (which depends on timing).
QString withoutCount(const QString& line)
{
    return line.section(QLatin1Char('\t'), 1);
}

const QString kEpc = QStringLiteral("E200 3412 AB00 0000 0000 0000");
const QString kHeader = QStringLiteral("Count\tPC\tEPC number\tCustom read data\tDescription\tRSSI\tAntenna");

} // namespace

TEST(CliTags, EveryLayoutReadsBack)
{
    struct Row
    {
        const char* what;
        QStringList sim;    // beyond --tag-rate and --tag-distinct 1
        QStringList common; // tessaro-cli options before the command
        QString tag;        // PC to antenna
    };
    const QList<Row> rows = {
        {"start format", {}, {}, "3000\t" + kEpc + "\t\tEPC Class 1 Gen 2\t10\t0"},
        // antenna byte, long-range status (its antenna wins), prefix and suffix
        {"long-range status",
         {"--output-format", "200000013C000000013E000000", "--tag-status", "long"},
         {},
         "3000\t" + kEpc + "\t\tEPC Class 1 Gen 2\t250\t0"},
        // antenna byte, no status, no PC
        {"antenna byte", {"--output-format", "2A000004343030310000000000"}, {}, "\t" + kEpc + "\t\tEPC Class 1 Gen 2\t0\t1"},
        // no length byte: everything after the PC is the number, no custom data
        {"no length",
         {"--output-format", "01000004343030310000000000", "--tags", "custom"},
         {},
         "3000\tE280 1160 2000 0000 0000 0000\t\tEPC Class 1 Gen 2\t10\t0"},
        // partial output of the custom read data: no PC
        {"partial custom data",
         {"--output-format", "40040004343030310000000000", "--tags", "custom"},
         {},
         "\t1122 3344\t1122 3344 0000 0000\tEPC Class 1 Gen 2\t10\t0"},
        {"OSDP", {"--osdp"}, {"--osdp"}, "3000\t" + kEpc + "\t\tEPC Class 1 Gen 2\t10\t0"},
    };
    for (const Row& r : rows) {
        const CliRun run = runCli(QStringList{"--tag-rate", "50", "--tag-distinct", "1"} + r.sim,
                               {"tags", "--seconds", "1"}, r.common);
        EXPECT_EQ(run.exitCode, 0) << r.what << "\n" << run.err.toStdString();
        ASSERT_EQ(run.lines.size(), 2) << r.what << "\n" << run.lines.join('\n').toStdString();
        EXPECT_EQ(run.lines[0], kHeader);
        EXPECT_EQ(withoutCount(run.lines[1]), r.tag) << r.what;
        EXPECT_GT(run.lines[1].section('\t', 0, 0).toInt(), 5) << r.what;
        EXPECT_FALSE(run.err.contains(QLatin1String("Warning"))) << r.what << "\n" << run.err.toStdString();
    }
}

TEST(CliTags, EveryTagKindDecodes)
{
    // With as many distinct serials as kinds, kind i always carries serial i.
    const QList<QPair<QString, QString>> kinds = {
        {"epc", "EPC Class 1 Gen 2"},
        {"gdti", "EPC Class 1 Gen 2 (GDTI-96)"},
        {"sgtin", "EPC Class 1 Gen 2 (SGTIN-96)"},
        {"std", "TORVE UHF STD - 000003"},
        {"vehicle", "TORVE UHF VEHICLE STD - 000004"},
        {"qzclear", "TORVE UHF QZ 000005"},
        {"qz", "TORVE UHF QZ CF007 - 00006"},
        {"qzlong", "TORVE UHF QZ  - 0A0B0C0D0E0F00000007"},
        {"qzbad1", "TORVE UHF QZ failed to decode (invalid parity)"},
        {"qzbad2", "TORVE UHF QZ failed to decode (invalid crc)"},
        {"wiegand26", "TORVE UHF WIEGAND26 - 010 / 00010"},
        {"wiegand37", "TORVE UHF WIEGAND37 - 0000011 (000 / 000011)"},
        {"wiegandx", "TORVE UHF WIEGAND26 - 012 / 00012"},
        {"magstripe", "TORVE UHF MAGSTRIPE - 00000013"},
        {"custom", "EPC Class 1 Gen 2"},
        // the QZ blocks take turns: CF, DF, GF customer codes
        {"qz", "TORVE UHF QZ CF016 - 00015"},
        {"qz", "TORVE UHF QZ DF0026 - 0016"},
        {"qz", "TORVE UHF QZ GF017 - 000017"},
    };
    QStringList names;
    for (const auto& k : kinds)
        names << k.first;
    // 200 events a second in bursts of 10 lines
    const CliRun run = runCli({"--tag-rate", "200", "--tag-burst", "10", "--tags", names.join(','), "--tag-distinct",
                            QString::number(kinds.size())},
                           {"tags", "--seconds", "1", "--csv"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), kinds.size() + 1) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines[0], QStringLiteral("No.,Count,PC,EPC number,Custom read data,Description,RSSI,Antenna"));
    // the list keeps first-seen order, which is the order of the kinds
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(run.lines[i + 1].section(',', 5, 5), kinds[i].second) << kinds[i].first.toStdString();
    EXPECT_EQ(run.lines[15].section(',', 4, 4), QStringLiteral("1122 3344 0000 000E"));
}

TEST(CliTags, BadCommandLinesAndLostLinks)
{
    for (const QStringList& args : {QStringList{"tags"}, QStringList{"tags", "--seconds", "x"},
                                    QStringList{"tags", "--seconds", "-1"}, QStringList{"tags", "--seconds", "1", "--tsv"}}) {
        const CliRun run = runCli({}, args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.lines.isEmpty());
    }
    // A reader that does not know the format command: the start format is
    // assumed and said so; a reader that drops the link: exit 1.
    const CliRun silent = runCli({"--tag-rate", "50", "--tag-distinct", "1", "--fault", "fail,code=0203"},
                              {"tags", "--seconds", "1"});
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_TRUE(silent.err.contains(QLatin1String("did not report its output message format"))) << silent.err.toStdString();
    ASSERT_EQ(silent.lines.size(), 2);
    EXPECT_TRUE(silent.lines[1].contains(kEpc));

    const CliRun dropped = runCli({"--tag-rate", "50", "--fault", "disconnect,code=0203"}, {"tags", "--seconds", "1"});
    EXPECT_EQ(dropped.exitCode, 1);
    EXPECT_TRUE(dropped.err.contains(QLatin1String("Error: connection lost"))) << dropped.err.toStdString();
}
