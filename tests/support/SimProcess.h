#pragma once
// reader-sim in a child process for tests; killed with the object.

#include "TestSupport.h"

#include <QProcess>
#include <QStringList>

namespace testsupport {

class SimProcess
{
public:
    ~SimProcess() { stop(); }
    // For --tcp-server 0 waits for "LISTENING <port>".
    bool start(const QStringList& args)
    {
        const QString path = toolPath(QStringLiteral("reader-sim"));
        if (path.isEmpty())
            return false;
        proc.setProgram(path);
        proc.setArguments(args);
        proc.setProcessChannelMode(qEnvironmentVariableIsSet("LINKTEST_SIM_LOG") ? QProcess::ForwardedErrorChannel
                                                                                 : QProcess::SeparateChannels);
        proc.start();
        if (!proc.waitForStarted(5000))
            return false;
        if (!args.contains(QStringLiteral("--tcp-server")))
            return true;
        if (!waitUntil([&] { return proc.canReadLine() || proc.state() != QProcess::Running; }, 5000))
            return false;
        const QByteArray line = proc.readLine().trimmed();
        if (!line.startsWith("LISTENING "))
            return false;
        port = static_cast<quint16>(line.mid(10).toUInt());
        return port != 0;
    }
    // The port name a program connects to after --tcp-server.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    void control(const QString& line) { proc.write((line + QLatin1Char('\n')).toLatin1()); }
    void stop()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(3000);
        }
    }
    QProcess proc;
    quint16 port = 0;
};

} // namespace testsupport
