#pragma once
// The console's lines, also written to a file: each line as the console shows
// it (time stamp, secrets already masked), flushed at once so that nothing is
// lost when the program or the machine stops. The file never grows without
// bound: when a line would take it past the limit it becomes FILE.1 (replacing
// an older one) and a new FILE begins.

#include <QDate>
#include <QFile>
#include <QString>

class ConsoleLogFile
{
public:
    static constexpr qint64 kDefaultMaxBytes = 5 * 1024 * 1024;

    explicit ConsoleLogFile(qint64 maxBytes = kDefaultMaxBytes) : m_maxBytes(maxBytes) {}

    // Appends to `path` (made when missing). False with a reason when it
    // cannot be opened; an open file is closed first either way.
    bool open(const QString& path, QString* error = nullptr);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }

    // One line (no line break of its own). False when the write failed; the
    // file is closed then and the reason kept.
    bool append(const QString& line);
    QString errorText() const { return m_error; }

    // Where a rotated file goes.
    static QString rotatedPath(const QString& path) { return path + QStringLiteral(".1"); }

private:
    bool rotate();
    bool openFile();

    QFile m_file;
    QString m_path;
    QString m_error;
    QDate m_lastDate; // of the last line written
    qint64 m_maxBytes;
};
