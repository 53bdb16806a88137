#pragma once
// Real peers for the link tests: reader-sim as a process, a socat pty pair,
// and a bare TCP peer under the test's control.

#include "ScriptedPrompts.h"
#include "SimProcess.h"
#include "CliRun.h"
#include "TestSupport.h"
#include "TFormComm.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace linktest {

using Sim = testsupport::SimProcess;

// Two connected ptys made by socat.
class PtyPair
{
public:
    ~PtyPair() { stop(); }
    bool start()
    {
        if (!dir.isValid())
            return false;
        a = dir.filePath(QStringLiteral("a"));
        b = dir.filePath(QStringLiteral("b"));
        proc.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=%1").arg(a),
                                             QStringLiteral("pty,raw,echo=0,link=%1").arg(b)});
        if (!proc.waitForStarted(5000))
            return false;
        return testsupport::waitUntil([&] { return QFile::exists(a) && QFile::exists(b); }, 5000);
    }
    // As when an adapter is pulled: the device and its name are gone. (A
    // killed socat leaves its links behind, pointing at pty numbers that
    // another process may get next.)
    void stop()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(3000);
        }
        if (!a.isEmpty())
            QFile::remove(a);
        if (!b.isEmpty())
            QFile::remove(b);
    }
    QTemporaryDir dir;
    QProcess proc;
    QString a, b;
};

// A bare reader on loopback: the test sees every byte and answers by hand or
// through onLine (STANDARD text lines without their line end).
class RawPeer : public QObject
{
public:
    RawPeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this] {
                const QByteArray bytes = socket->readAll();
                received += bytes;
                if (onBytes)
                    onBytes(bytes);
                pending += bytes;
                int end;
                while ((end = pending.indexOf("\r\n")) >= 0) {
                    const QByteArray line = pending.left(end);
                    pending.remove(0, end + 2);
                    lines << QString::fromLatin1(line);
                    if (onLine)
                        onLine(QString::fromLatin1(line));
                }
            });
        });
    }
    QString portName() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
    void send(const QByteArray& bytes)
    {
        socket->write(bytes);
        socket->flush();
    }
    QTcpServer server;
    QPointer<QTcpSocket> socket;
    QByteArray received, pending;
    QStringList lines;
    std::function<void(const QString&)> onLine;
    std::function<void(const QByteArray&)> onBytes; // each chunk as it arrives
};

// Connects `comm` through a preset port choice. The start-up sequence is
// suppressed unless `startup` is set.
inline bool connectTo(TFormComm& comm, const QString& port, int protocol = kProtocolStandard, int address = 0,
                      bool quiet = true, bool startup = false, int baud = 9600)
{
    if (!comm.ConnectTo(port, baud, protocol, address, quiet))
        return false;
    if (!startup)
        comm.SetStartupSuppressed(true);
    return testsupport::waitUntil([&] { return comm.IsConnected(); }, 5000);
}

// Records what the link gives the dispatcher and the console, while keeping
// the link's own steering (BasicDispatch).
struct Recorder
{
    QStringList dispatched;
    QStringList console; // text without the time prefix
    QList<quint32> colours;
    void attach(TFormComm& comm)
    {
        comm.SetReplyDispatcher([this, &comm](const QString& line) {
            dispatched << line;
            comm.BasicDispatch(line);
        });
        QObject::connect(&comm, &TFormComm::ConsoleLine, &comm, [this](const QString& line, quint32 rgb) {
            console << line.section(QLatin1Char('\t'), 1);
            colours << rgb;
        });
    }
};

// Replaces the scripted answers.
inline void setAnswers(ScriptedPrompts& p, std::initializer_list<UserPrompts::Answer> answers)
{
    p.answers.clear();
    for (auto a : answers)
        p.answers.enqueue(a);
}
inline void setListAnswers(ScriptedPrompts& p, std::initializer_list<int> answers)
{
    p.listAnswers.clear();
    for (int a : answers)
        p.listAnswers.enqueue(a);
}

// Runs the built tessaro-cli once a row: exit code, and a piece of stdout and of
// stderr each row expects (empty matches anything).
struct CliRow
{
    QStringList args;
    int exitCode;
    const char* stdoutHas;
    const char* stderrHas;
};

inline void expectCliRuns(const QList<CliRow>& rows)
{
    for (const CliRow& r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const testsupport::CliRun run = testsupport::runCli(r.args, 15000);
        EXPECT_EQ(run.exitCode, r.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QLatin1String(r.stdoutHas))) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(r.stderrHas))) << run.err.toStdString();
    }
}

} // namespace linktest
