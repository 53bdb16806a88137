// tessaro-cli ports: the machine's serial ports with the description, maker,
// serial number and USB ids the platform reports (what the port dialog
// lists), so that a technician finds the adapter without opening the window.

#include "CliCommand.h"
#include "SerialPortList.h"

#include <cstdio>

namespace {

QString checkPorts(const QStringList& args)
{
    return args.isEmpty() ? QString() : QStringLiteral("ports takes no arguments");
}

int runPorts(CliContext&)
{
    for (const QString& row : SerialPortTable(ListSerialPorts()))
        std::printf("%s\n", row.toLocal8Bit().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

TESSARO_CLI_COMMAND(.name = QStringLiteral("ports"), .usage = QStringLiteral("ports"), .ownsStdout = true,
                    .run = runPorts, .check = checkPorts, .needsReader = false);
