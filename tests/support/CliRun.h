#pragma once
// tessaro-cli as a binary, as a script runs it: its exit status, what it
// printed, and reader-sim beside it on loopback TCP for a run against a reader.

#include "SimProcess.h"
#include "TestSupport.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

struct CliRun
{
    int exitCode = -1;
    QString out;       // stdout as printed
    QStringList lines; // its non-empty lines
    QString err;
};

// A run that does not end within timeoutMs is killed and fails the test.
inline CliRun runCli(const QStringList& args, int timeoutMs = 20000)
{
    CliRun run;
    QProcess p;
    p.start(toolPath(QStringLiteral("tessaro-cli")), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(3000);
        ADD_FAILURE() << "tessaro-cli did not finish: " << args.join(' ').toStdString();
        return run;
    }
    run.exitCode = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// tessaro-cli --port ADDRESS cliArgs... against a fresh
// `reader-sim --tcp-server 0 simArgs...`.
inline CliRun runCliAgainstSim(const QStringList& simArgs, const QStringList& cliArgs, int timeoutMs = 20000)
{
    SimProcess sim;
    if (!sim.start(QStringList{QStringLiteral("--tcp-server"), QStringLiteral("0")} + simArgs)) {
        ADD_FAILURE() << "reader-sim did not start: " << simArgs.join(' ').toStdString();
        return {};
    }
    return runCli(QStringList{QStringLiteral("--port"), sim.address()} + cliArgs, timeoutMs);
}

} // namespace testsupport
