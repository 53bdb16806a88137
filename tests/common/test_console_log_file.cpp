// The console's log file: lines as given, each on disk at once, a date line
// per day and file, rotation to FILE.1 at the size limit.
#include "ConsoleLogFile.h"
#include "TestSupport.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString dateLine() { return QStringLiteral("---- %1 ----").arg(QDate::currentDate().toString(Qt::ISODate)); }

} // namespace

TEST(ConsoleLogFile, AppendsLinesFlushedAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("logs/console.log"); // the folder is made
    {
        QFile old(dir.filePath("keep.log"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier run\n");
    }
    ConsoleLogFile log;
    ASSERT_TRUE(log.open(path));
    ASSERT_TRUE(log.append("10:00:00.000\t0101"));
    // On disk while the file is still open.
    EXPECT_EQ(linesOf(path), QStringList({dateLine(), "10:00:00.000\t0101"}));
    ASSERT_TRUE(log.append(QString::fromUtf8("10:00:00.010\t01010254 \u00B5")));
    EXPECT_EQ(linesOf(path).last(), QString::fromUtf8("10:00:00.010\t01010254 \u00B5"));

    // Another file: appended to, what it held stays.
    ASSERT_TRUE(log.open(dir.filePath("keep.log")));
    ASSERT_TRUE(log.append("10:00:01.000\tDONE"));
    EXPECT_EQ(linesOf(dir.filePath("keep.log")), QStringList({"earlier run", dateLine(), "10:00:01.000\tDONE"}));
    log.close();
    EXPECT_FALSE(log.append("after close"));
}

TEST(ConsoleLogFile, RotatesAtTheLimitKeepingOneOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("console.log");
    const qint64 limit = 200;
    ConsoleLogFile log(limit);
    ASSERT_TRUE(log.open(path));
    QStringList written;
    for (int i = 0; i < 40; ++i) {
        written << QStringLiteral("10:00:00.%1\tline %2").arg(i, 3, 10, QLatin1Char('0')).arg(i);
        ASSERT_TRUE(log.append(written.last())) << i;
        EXPECT_LE(QFile(path).size(), limit) << i;
    }
    ASSERT_TRUE(QFile::exists(path + ".1"));
    EXPECT_FALSE(QFile::exists(path + ".2"));
    const QStringList current = linesOf(path), previous = linesOf(path + ".1");
    // Each file starts with its date; together they end with the newest lines, in order.
    EXPECT_EQ(current.first(), dateLine());
    EXPECT_EQ(previous.first(), dateLine());
    const QStringList kept = previous.mid(1) + current.mid(1);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept, written.mid(written.size() - kept.size()));
    EXPECT_GT(kept.size(), 5);
}

TEST(ConsoleLogFile, UnwritablePlaceIsReported)
{
    QTemporaryDir dir;
    testsupport::UnwritableFolder locked(dir.path());
    if (!locked.locked())
        GTEST_SKIP() << "cannot lock a folder here";
    ConsoleLogFile log;
    QString error;
    EXPECT_FALSE(log.open(dir.filePath("console.log"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(log.isOpen());
    EXPECT_FALSE(log.append("x"));
}
