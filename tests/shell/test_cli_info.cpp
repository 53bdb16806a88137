// tessaro-cli info against reader-sim: the identity comes from the version
// reply through the dispatcher, as in Tessaro's start-up sequence.

#include "CliRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(CliInfo, PrintsTheIdentityTheReaderReports)
{
    struct Row
    {
        QStringList sim;
        QStringList extra; // after "info"; "--osdp" goes before it
        int exitCode;
        QStringList stdoutHas;
        const char* stderrHas;
    };
    const QList<Row> rows = {
        {{}, {}, 0, {"Reader type: tRELL Sola (1)\n", "Firmware version: v2.54\n", "R2000 version: v2.07.00.00\n"}, ""},
        {{"--type", "3", "--firmware", "319", "--r2000", "020700F0"},
         {},
         0,
         {"Reader type: tRELL Vexa (3)\n", "Firmware version: v3.19\n", "R2000 version: v2.07.00.F0\n"},
         ""},
        // A zero first R2000 byte keeps the assumed module version.
        {{"--type", "4", "--firmware", "300", "--r2000", "00070000"},
         {},
         0,
         {"Reader type: ZMV7731 (4)\n", "R2000 version: v2.06.00.00\n"},
         ""},
        // The same identification over OSDP.
        {{"--osdp", "--type", "2"}, {"--osdp"}, 0, {"Reader type: tRELL Duna (2)\n", "Firmware version: v2.54\n"}, ""},
        // No answer to either version query.
        {{"--fault", "silent,code=0101"}, {}, 1, {}, "did not report its firmware version"},
        {{}, {"now"}, 2, {}, "info takes no arguments"},
    };
    for (const Row& r : rows) {
        QStringList common;
        QStringList after = r.extra;
        if (after.removeAll("--osdp") > 0)
            common << "--osdp";
        const testsupport::CliRun run = testsupport::runCliAgainstSim(r.sim, common + QStringList{"info"} + after, 15000);
        const QString& out = run.out;
        EXPECT_EQ(run.exitCode, r.exitCode) << r.sim.join(' ').toStdString() << "\n" << run.err.toStdString();
        for (const QString& has : r.stdoutHas)
            EXPECT_TRUE(out.contains(has)) << has.toStdString() << " in\n" << out.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(r.stderrHas))) << run.err.toStdString();
        if (r.exitCode != 0) {
            EXPECT_FALSE(out.contains("Reader type:"));
        }
    }
}
