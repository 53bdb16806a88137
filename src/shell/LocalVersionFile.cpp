#include "LocalVersionFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString LocalVersionFilePath(const QString& folder, const QString& programBaseName)
{
    return QDir(folder).filePath(QStringLiteral("install/%1_vn.txt").arg(programBaseName));
}

bool WriteLocalVersionFile(const QString& path, const QString& fileVersion, QString* error)
{
    const QFileInfo info(path);
    bool ok = QDir().mkpath(info.absolutePath());
    if (ok) {
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.write((fileVersion + QStringLiteral("\r\n")).toUtf8()) >= 0 &&
             file.commit();
    }
    if (!ok && error)
        *error = QStringLiteral("Error: failed to create version file ") + QDir::toNativeSeparators(path);
    return ok;
}
