#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

namespace testsupport {

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString buildDir()
{
    const QString env = qEnvironmentVariable("TESSARO_BUILD_DIR");
    return env.isEmpty() ? QStringLiteral(TESSARO_BINARY_DIR) : env;
}

QString sourceDir()
{
    const QString env = qEnvironmentVariable("TESSARO_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(TESSARO_SOURCE_DIR) : env;
}

QString toolPath(const QString& name)
{
    QDirIterator it(buildDir(), {name}, QDir::Files | QDir::Executable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName() == name)
            return path;
    }
    return {};
}

UnwritableFolder::UnwritableFolder(const QString& folder) : m_folder(folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(folder + QStringLiteral("/.probe"));
    if (!probe.open(QIODevice::WriteOnly)) {
        m_locked = true;
        return;
    }
    probe.close();
    probe.remove();
    m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
    m_locked = m_immutable;
}

UnwritableFolder::~UnwritableFolder() { release(); }

void UnwritableFolder::release()
{
    if (m_immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_folder});
    m_immutable = false;
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace testsupport
