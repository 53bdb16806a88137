#include "ChartFiles.h"

#include <QBuffer>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace {

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

bool SaveWidgetPng(QWidget* widget, const QString& path, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!widget || !widget->grab().save(&buffer, "PNG")) {
        if (error)
            *error = QStringLiteral("the picture could not be made");
        return false;
    }
    return writeAtomically(path, bytes, error);
}

bool SaveTextFile(const QString& path, const QString& text, QString* error)
{
    return writeAtomically(path, text.toUtf8(), error);
}
