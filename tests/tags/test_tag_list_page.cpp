/*
 * GUI tests for the tag list page. Lines go through the page's HandleTagLine into the reporter,
 * the TagListModel and the GridList. The tests check cell texts, row bands, a current row that
 * follows the latest event, the header-click sort cycle, column visibility and widths, row height
 * and font saved through IniFile, refresh batching, the exactness of dataChanged ranges, painting
 * identical to QStyledItemDelegate, and CSV export in the shown order. The Fixture owns the
 * reporter, the page and ScriptedPrompts. ScriptedPrompts answers input prompts from a queue and
 * records every message shown. Menu commands are reached through popup-menu actions found by
 * object name.
 */
#include "QtPrinters.h"
#include "GridList.h"
#include "IniFile.h"
#include "ScriptedPrompts.h"
#include "TagEvent.h"
#include "TagListModel.h"
#include "TagListPage.h"
#include "TagReporter.h"
#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a reply line in the default OutputMessageFormat. Its status comes from SetShortStatus
// with 1 and the given RSSI byte, and the EPC bytes serve as the tag data.
QString line(const QByteArray& epc, uint8_t rssiByte)
{
    TagEventFields f;
    SetShortStatus(f, 1, rssiByte);
    f.Data = epc;
    return BuildTagEventLine(OutputMessageFormat{}, f);
}

QString cell(const TagListPage& page, int row, int column)
{
    // Reads DisplayRole text through the model, so it sees what the grid would paint.
    return page.model()->index(row, column).data().toString();
}

void clickHeader(GridList* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    // Clicks the middle of the section in header-viewport coordinates. sectionViewportPosition
    // accounts for scrolling and for moved or hidden sections.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QAction* item(const TagListPage& page, const QString& name)
{
    // Finds the action by its objectName among the popup menu's children.
    return page.popupMenu()->findChild<QAction*>(name);
}

struct Fixture
{
    // The reporter is declared before the page because the page is built with its address. Members
    // are destroyed in reverse order, so the page goes first.
    TagReporter reporter;
    TagListPage page{&reporter};
    ScriptedPrompts prompts;
    // Most cases look at each event's effect: no refresh interval.
    explicit Fixture(int refreshMs = 0)
    {
        page.model()->setRefreshInterval(refreshMs);
        page.setPrompts(&prompts);
        page.resize(900, 400);
        page.show();
        // Header clicks and viewport grabs need a laid-out, exposed window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // RSSI bytes 0x22, 0x88, 0x55 give 4, 16, 10
    void threeTags()
    {
        page.HandleTagLine(line(QByteArray::fromHex("E2000001"), 0x22));
        page.HandleTagLine(line(QByteArray::fromHex("E2000002"), 0x88));
        page.HandleTagLine(line(QByteArray::fromHex("E2000003"), 0x55));
    }
};

QStringList column(const TagListPage& page, int c)
{
    QStringList texts;
    for (int row = 0; row < page.model()->rowCount(); ++row)
        texts << cell(page, row, c);
    return texts;
}

} // namespace

TEST(TagListPage, EventsShowInTheGrid)
{
    Fixture f;
    f.threeTags();
    // Tag 2 is seen again, so only its count rises to 2.
    f.page.HandleTagLine(line(QByteArray::fromHex("E2000002"), 0x88));
    ASSERT_EQ(f.page.model()->rowCount(), 3);
    EXPECT_EQ(column(f.page, kColCount), (QStringList{"1", "2", "1"}));
    EXPECT_EQ(cell(f.page, 1, kColEpc), QStringLiteral("E200 0002 "));
    EXPECT_EQ(cell(f.page, 1, kColPc), QStringLiteral("3000"));
    EXPECT_EQ(cell(f.page, 1, kColDescription), QStringLiteral("EPC Class 1 Gen 2"));
    EXPECT_EQ(f.page.model()->headerData(kColEpc, Qt::Horizontal).toString(), QStringLiteral("EPC number"));
    // bands on every second row
    EXPECT_FALSE(f.page.model()->index(0, 1).data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(f.page.model()->index(1, 1).data(Qt::BackgroundRole).isValid());
    // the updated tag's row is selected
    EXPECT_EQ(f.page.grid()->currentIndex().row(), 1);

    // the 101st tag drops the first and shows as row 100
    for (int i = 4; i <= 101; ++i)
        f.page.HandleTagLine(line(QByteArray::fromHex("E200") + QByteArray::number(i).rightJustified(4, '0'), 0x88));
    // 98 more new tags make 101 in all, so tag 1 was dropped.
    ASSERT_EQ(f.page.model()->rowCount(), 100);
    EXPECT_EQ(cell(f.page, 0, kColEpc), QStringLiteral("E200 0002 "));
    // The last tag, i = 101, has ASCII digits "0101", which show as 3031 3031. Its No. is row 99
    // plus one.
    EXPECT_EQ(cell(f.page, 99, kColEpc), QStringLiteral("E200 3031 3031 "));
    EXPECT_EQ(cell(f.page, 99, kColNumber), QStringLiteral("100"));
    EXPECT_EQ(f.page.grid()->currentIndex().row(), 99);
}

TEST(TagListPage, HeaderClicksCycleTheSort)
{
    Fixture f;
    f.threeTags();
    GridList* grid = f.page.grid();
    clickHeader(grid, kColRssi);
    // RSSI values are 4, 16, 10 for tags 1 to 3. The first click sorts descending and the second
    // sorts ascending.
    EXPECT_EQ(column(f.page, kColRssi), (QStringList{"16", "10", "4"}));
    clickHeader(grid, kColRssi);
    EXPECT_EQ(column(f.page, kColRssi), (QStringList{"4", "10", "16"}));
    // sorted rows follow new events
    f.page.HandleTagLine(line(QByteArray::fromHex("E2000004"), 0x44)); // RSSI 8
    EXPECT_EQ(column(f.page, kColRssi), (QStringList{"4", "8", "10", "16"}));
    clickHeader(grid, kColRssi);
    // A third click turns sorting off, and rows return to arrival order: tags 1 to 4 with RSSI 4,
    // 16, 10, 8.
    EXPECT_EQ(f.page.model()->sortColumn(), -1);
    EXPECT_EQ(column(f.page, kColRssi), (QStringList{"4", "16", "10", "8"}));
    // another column starts descending; the filler column does nothing
    clickHeader(grid, kColEpc);
    // A new column starts descending, so the No. column runs 4 to 1.
    EXPECT_EQ(column(f.page, kColNumber), (QStringList{"4", "3", "2", "1"}));
    clickHeader(grid, kColFiller);
    EXPECT_EQ(f.page.model()->sortColumn(), int(kColEpc));
    // clearing keeps the sort settings
    item(f.page, "mnuClearTaglist")->trigger();
    EXPECT_EQ(f.page.model()->rowCount(), 0);
    EXPECT_EQ(f.page.model()->sortColumn(), int(kColEpc));
    f.threeTags();
    // The kept EPC sort applies at once to tags added after the clear.
    EXPECT_EQ(column(f.page, kColNumber), (QStringList{"3", "2", "1"}));
}

TEST(TagListPage, ColumnsAndSettingsSurviveARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tessaro.ini");
    {
        Fixture f;
        GridList* grid = f.page.grid();
        // start: No., Custom read data and Antenna hidden
        for (int c = 0; c < 8; ++c) {
            // Emitting aboutToShow is what updates the check marks. Columns 0 (No.), 4 (custom
            // data) and 7 (antenna) start hidden.
            f.page.popupMenu()->aboutToShow();
            EXPECT_EQ(item(f.page, QStringLiteral("mnuShowHideColumn_%1").arg(c))->isChecked(), c != 0 && c != 4 && c != 7)
                << c;
        }
        item(f.page, "mnuShowHideColumn_3")->trigger(); // hide EPC number
        item(f.page, "mnuShowHideColumn_4")->trigger(); // show custom read data: never shown, so 50
        EXPECT_TRUE(grid->isColumnHidden(3));
        EXPECT_EQ(grid->columnWidthSetting(4), 50);
        EXPECT_EQ(grid->columnWidth(4), 50);
        grid->horizontalHeader()->resizeSection(5, 123);
        // The queued "37" answers the row-height prompt raised by the next trigger.
        f.prompts.inputAnswers.enqueue(QStringLiteral("37"));
        item(f.page, "mnuRowHeight")->trigger();
        EXPECT_EQ(grid->defaultRowHeight(), 37);

        IniFile ini(path);
        f.page.saveSettings(ini);
        ASSERT_TRUE(ini.save());
        // The test expects the stored keys to run one below the grid column: colwidth_2 is the
        // hidden EPC column 3 and holds -1, and colwidth_3 is column 4 at 50. The No. column uses
        // "colwidth_N".
        EXPECT_EQ(ini.readInteger("GridList", "colwidth_2", 0), -1);
        EXPECT_EQ(ini.readInteger("GridList", "colwidth_3", 0), 50);
        EXPECT_EQ(ini.readInteger("GridList", "colwidth_4", 0), 123);
        EXPECT_EQ(ini.readInteger("GridList", "colwidth_N", 0), -1);
        EXPECT_FALSE(ini.valueExists("GridList", "colwidth_7")); // the filler is not stored
        EXPECT_EQ(ini.readString("GridList", "fontname", ""), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(ini.readInteger("GridList", "fontsize", 0), 8);
    }
    {
        // A fresh page reads back the file written by the first block.
        Fixture f;
        f.page.loadSettings(IniFile(path));
        GridList* grid = f.page.grid();
        EXPECT_TRUE(grid->isColumnHidden(3));
        EXPECT_FALSE(grid->isColumnHidden(4));
        EXPECT_EQ(grid->columnWidth(5), 123);
        EXPECT_EQ(grid->defaultRowHeight(), 37);
        f.page.popupMenu()->aboutToShow();
        EXPECT_FALSE(item(f.page, "mnuShowHideColumn_3")->isChecked());
        EXPECT_TRUE(item(f.page, "mnuShowHideColumn_4")->isChecked());
        // showing restores 50 (never shown since the start), hiding again remembers the width
        item(f.page, "mnuShowHideColumn_3")->trigger();
        // Column 3 was never shown since the start, so it gets 50 rather than a stored width.
        EXPECT_EQ(grid->columnWidth(3), 50);
        grid->horizontalHeader()->resizeSection(3, 180);
        item(f.page, "mnuShowHideColumn_3")->trigger();
        item(f.page, "mnuShowHideColumn_3")->trigger();
        // Hiding a column keeps its current width, and showing it again restores that width.
        EXPECT_EQ(grid->columnWidth(3), 180);
    }
}

TEST(TagListPage, RowHeightAndFont)
{
    Fixture f;
    GridList* grid = f.page.grid();
    // A new page starts at the minimum row height for its font.
    const int start = grid->defaultRowHeight();
    EXPECT_EQ(start, grid->minimumRowHeight());
    // Text, zero, negative, oversized and empty answers all leave the height unchanged.
    for (const char* bad : {"abc", "0", "-5", "100000", ""}) {
        f.prompts.inputAnswers.enqueue(QString::fromLatin1(bad));
        item(f.page, "mnuRowHeight")->trigger();
        EXPECT_EQ(grid->defaultRowHeight(), start) << bad;
    }
    EXPECT_EQ(f.prompts.shown.last().text, QStringLiteral("Row height: "));
    item(f.page, "mnuRowHeight")->trigger(); // cancelled
    EXPECT_EQ(grid->defaultRowHeight(), start);

    QFont big = grid->font();
    // Tripling the point size must raise the row height to the new font's minimum.
    big.setPointSize(big.pointSize() * 3);
    f.page.setFontChooser([big](const QFont&) { return std::optional<QFont>(big); });
    item(f.page, "mnuChangeFont")->trigger();
    EXPECT_EQ(grid->font().pointSize(), big.pointSize());
    EXPECT_GT(grid->defaultRowHeight(), start);
    EXPECT_EQ(grid->defaultRowHeight(), grid->minimumRowHeight());

    // a stored row height below the font's minimum is raised to it
    IniFile ini;
    // Values written to an unsaved IniFile are loaded as if they came from disk.
    ini.writeInteger("GridList", "rowheight", 3);
    ini.writeInteger("GridList", "fontsize", big.pointSize());
    f.page.loadSettings(ini);
    EXPECT_EQ(grid->defaultRowHeight(), grid->minimumRowHeight());
}

TEST(TagListPage, BurstsRefreshOncePerInterval)
{
    // This Fixture uses the default refresh interval instead of 0.
    Fixture f(TagListModel::kDefaultRefreshMs);
    const int before = f.page.model()->refreshCount();
    for (int i = 0; i < 50; ++i)
        f.page.HandleTagLine(line(QByteArray::fromHex("E200") + QByteArray::number(i).rightJustified(4, '0'), 0x88));
    // the first event shows at once, the rest with the next refresh
    EXPECT_EQ(f.page.model()->rowCount(), 1);
    // The first event refreshes at once, so the refresh count rises by exactly one.
    EXPECT_EQ(f.page.model()->refreshCount(), before + 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return f.page.model()->rowCount() == 50; }, 2000));
    // The other 49 events arrive together in a single second refresh, which also moves the current
    // row to the last tag.
    EXPECT_EQ(f.page.model()->refreshCount(), before + 2);
    EXPECT_EQ(f.page.grid()->currentIndex().row(), 49);
}

TEST(TagListPage, ARefreshAnnouncesTheCellsThatChanged)
{
    // The grid repaints what the model announces: every cell whose text
    // changed must be inside a change; in list order nothing else is, except
    // when a full list moves up and everything may be repainted.
    Fixture f;
    f.threeTags();
    TagListModel* model = f.page.model();
    // Takes a snapshot of every cell's text, row by row.
    auto texts = [&] {
        QList<QStringList> rows(model->rowCount());
        for (int row = 0; row < model->rowCount(); ++row)
            for (int c = 0; c < kTagColumnCount; ++c)
                rows[row] << cell(f.page, row, c);
        return rows;
    };
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QList<QStringList> shown = texts();
    // With exact set, a cell must be inside a dataChanged range only if its text changed. Without
    // it, only the changed cells are checked, so a list that moves up may announce more. Rows
    // appended in the step are not in the old snapshot and are not checked. modelReset must never
    // fire.
    auto step = [&](const char* what, const QStringList& lines, bool exact) {
        changes.clear();
        for (const QString& l : lines)
            f.page.HandleTagLine(l);
        const QList<QStringList> now = texts();
        QSet<QPair<int, int>> covered;
        for (const QList<QVariant>& signal : std::as_const(changes)) {
            const auto from = signal[0].value<QModelIndex>();
            const auto to = signal[1].value<QModelIndex>();
            for (int row = from.row(); row <= to.row(); ++row)
                for (int c = from.column(); c <= to.column(); ++c)
                    covered.insert({row, c});
        }
        for (int row = 0; row < shown.size(); ++row) {
            for (int c = 0; c < kTagColumnCount; ++c) {
                const bool changed = shown[row][c] != now[row][c];
                if (changed || exact) {
                    EXPECT_EQ(covered.contains({row, c}), changed) << what << ": row " << row << ", column " << c;
                }
            }
        }
        EXPECT_EQ(resets.count(), 0) << what;
        shown = now;
    };
    auto numbered = [](int i, uint8_t rssiByte) {
        return line(QByteArray::fromHex("E200") + QByteArray::number(i).rightJustified(4, '0'), rssiByte);
    };

    // Tag 2 again changes only its count cell.
    step("seen again", {line(QByteArray::fromHex("E2000002"), 0x88)}, true);
    // Tag 1 again with RSSI byte 0x88 changes both its count and RSSI cells.
    step("seen again, other RSSI", {line(QByteArray::fromHex("E2000001"), 0x88)}, true);
    step("a new tag", {line(QByteArray::fromHex("E2000004"), 0x22)}, true);
    QStringList fill;
    for (int i = 5; i <= 100; ++i)
        fill << numbered(i, 0x88);
    // 96 new tags bring the list to exactly 100 rows.
    step("filled", fill, true);
    ASSERT_EQ(model->rowCount(), 100);
    // The 101st tag moves every row up, so almost every cell's text changes, and the check is not
    // exact.
    step("the 101st tag", {numbered(101, 0x55)}, false);
    // In a full list, repeated tags update in place, so the check is exact again.
    step("seen again in a full list", {numbered(50, 0x22), numbered(60, 0x22)}, true);
}

TEST(TagListPage, CellsLookAsTheStyleDrawsThem)
{
    // The grid draws plain cells itself: what it shows must be what the
    // style would show, selected row, bands, alignment and cut texts alike.
    Fixture f;
    f.threeTags();
    // This 16-byte number is too wide for the 120-pixel EPC column set below, so its text is cut.
    f.page.HandleTagLine(line(QByteArray::fromHex("E20000020000000000000000AABBCCDD"), 0x55)); // cut in its column
    f.page.HandleTagLine(line(QByteArray::fromHex("E2000002"), 0x88));                         // selects row 1
    GridList* grid = f.page.grid();
    grid->setColumnWidthSetting(kColEpc, 120);
    ASSERT_EQ(grid->currentIndex().row(), 1);
    const QImage own = grid->viewport()->grab().toImage();
    QAbstractItemDelegate* mine = grid->itemDelegate();
    QStyledItemDelegate styled;
    // setItemDelegate does not take ownership, and styled lives only in this scope. The page's own
    // delegate is put back before styled is destroyed.
    grid->setItemDelegate(&styled);
    const QImage byStyle = grid->viewport()->grab().toImage();
    grid->setItemDelegate(mine);
    ASSERT_FALSE(own.isNull());
    // The two grabs must match pixel for pixel.
    EXPECT_EQ(own, byStyle);
}

TEST(TagListPage, ExportWritesTheShownOrder)
{
    // with the refresh interval in force, so the export cannot trail the list
    Fixture f(TagListModel::kDefaultRefreshMs);
    f.threeTags();
    // flush shows the three tags before the header click sorts them by RSSI, descending.
    f.page.model()->flush();
    clickHeader(f.page.grid(), kColRssi);
    // RSSI 8 and 6, arriving within the interval: not shown yet
    f.page.HandleTagLine(line(QByteArray::fromHex("E2000004"), 0x44));
    f.page.HandleTagLine(line(QByteArray::fromHex("E2000005"), 0x33));
    QTemporaryDir dir;
    const QString path = dir.filePath("tags.csv");
    f.page.setExportPathChooser([path] { return path; });
    // The export must include the two pending tags in sorted position: RSSI 16, 10, 8, 6, 4 gives
    // tag 2 first and tag 1 last.
    item(f.page, "mnuExportTaglist")->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // One header line plus five tags.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("No.,Count,PC,EPC number,Custom read data,Description,RSSI,Antenna"));
    EXPECT_EQ(lines[1], QStringLiteral("2,1,3000,E200 0002,,EPC Class 1 Gen 2,16,1"));
    EXPECT_TRUE(lines[2].startsWith("3,1,"));
    EXPECT_TRUE(lines[5].startsWith("1,1,3000,E200 0001,"));
    // A successful export shows no prompt.
    EXPECT_TRUE(f.prompts.shown.isEmpty());

    // a path that cannot be written gives an error box and no file
    const QString bad = dir.filePath("no/such/folder/tags.csv");
    f.page.setExportPathChooser([bad] { return bad; });
    item(f.page, "mnuExportTaglist")->trigger();
    // The failure shows exactly one prompt, an error box whose text starts with "Error: ".
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].text.startsWith("Error: "));
    EXPECT_EQ(f.prompts.shown[0].icon, UserPrompts::Icon::Error);
}
