#pragma once
// A connected pair of pseudo-terminals made by socat, removed on destruction.
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

class PtyPair
{
public:
    PtyPair()
    {
        a = m_dir.filePath(QStringLiteral("a"));
        b = m_dir.filePath(QStringLiteral("b"));
        start();
    }
    ~PtyPair() { stop(); }
    // socat at the two paths (again after stop: the device is back).
    bool start()
    {
        m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + a,
                                               QStringLiteral("pty,raw,echo=0,link=") + b});
        m_ok = m_socat.waitForStarted(3000) && testsupport::waitUntil([this] {
                   return QFileInfo::exists(a) && QFileInfo::exists(b);
               }, 5000);
        return m_ok;
    }
    // Ends socat: both ends and their names go away, as when an adapter is
    // pulled (a killed socat would leave its links behind).
    void stop()
    {
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.terminate();
            if (!m_socat.waitForFinished(2000))
                m_socat.kill();
            m_socat.waitForFinished(1000);
        }
        QFile::remove(a);
        QFile::remove(b);
    }
    bool ok() const { return m_ok; }
    QString a, b; // symlinks to the two ends

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    bool m_ok = false;
};
