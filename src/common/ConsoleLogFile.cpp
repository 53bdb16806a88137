#include "ConsoleLogFile.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

bool ConsoleLogFile::open(const QString& path, QString* error)
{
    close();
    m_path = path;
    m_error.clear();
    m_lastDate = QDate();
    if (path.isEmpty())
        m_error = QStringLiteral("no file name");
    else if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        m_error = QStringLiteral("cannot create the folder of %1").arg(QDir::toNativeSeparators(path));
    else
        openFile();
    if (error)
        *error = m_error;
    return m_file.isOpen();
}

bool ConsoleLogFile::openFile()
{
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

void ConsoleLogFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

bool ConsoleLogFile::append(const QString& line)
{
    if (!m_file.isOpen())
        return false;
    // The console's time stamps carry no date: a date line starts each day
    // and each file.
    QByteArray bytes;
    const QDate today = QDate::currentDate();
    if (today != m_lastDate)
        bytes = QStringLiteral("---- %1 ----\n").arg(today.toString(Qt::ISODate)).toUtf8();
    bytes += line.toUtf8() + '\n';

    if (m_file.size() > 0 && m_file.size() + bytes.size() > m_maxBytes) {
        if (!rotate())
            return false;
        if (!bytes.startsWith("---- "))
            bytes.prepend(QStringLiteral("---- %1 ----\n").arg(today.toString(Qt::ISODate)).toUtf8());
    }
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        m_error = m_file.errorString();
        m_file.close();
        return false;
    }
    m_lastDate = today;
    return true;
}

bool ConsoleLogFile::rotate()
{
    m_file.close();
    const QString old = rotatedPath(m_path);
    QFile::remove(old);
    // Where the file cannot be renamed it is started again, so that it stays
    // bounded all the same.
    if (!QFile::rename(m_path, old) && !QFile::resize(m_path, 0)) {
        m_error = QStringLiteral("cannot rotate %1").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    return openFile();
}
