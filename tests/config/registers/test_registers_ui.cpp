// The "Registers" page, the frequency panel and the region dialog, offscreen.
#include "FrequencyPanel.h"
#include "IniFile.h"
#include "RegisterFixture.h"
#include "RegistersPage.h"
#include "TFormSelRegion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

class RegistersPageTest : public RegisterFixture
{
protected:
    RegistersPage page{table, io};

    QLineEdit* openEditor(int address)
    {
        const int row = page.rowOf(address);
        page.GridRegs->setCurrentCell(row, RegistersPage::ColValue);
        page.GridRegs->editItem(page.GridRegs->item(row, RegistersPage::ColValue));
        return page.GridRegs->findChild<QLineEdit*>("GridRegsEditor");
    }
    QString cell(int address, int column) const
    {
        return page.GridRegs->item(page.rowOf(address), column)->text();
    }
};

TEST_F(RegistersPageTest, RowsNamesAndValues)
{
    ASSERT_EQ(page.GridRegs->rowCount(), 36);
    EXPECT_EQ(page.GridRegs->columnWidth(0), 20);
    EXPECT_EQ(page.GridRegs->columnWidth(1), 200);
    EXPECT_EQ(page.GridRegs->columnWidth(2), 120);
    EXPECT_EQ(page.rowOf(0x0C), -1);
    EXPECT_EQ(cell(0x8D, 0), "8D");
    EXPECT_FALSE(page.GridRegs->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(page.GridRegs->item(0, 2)->flags() & Qt::ItemIsEditable);

    IniFile ini;
    ini.fromText("[text]\r\nname_reg15=power\r\n");
    table.loadNames(ini);
    EXPECT_EQ(cell(0x15, 1), "power");

    const uint8_t bytes[] = {0x0A, 0x00, 0x00};
    table.applyReply(0x15, bytes, 3);
    EXPECT_EQ(cell(0x15, 2), "00000A");
}

TEST_F(RegistersPageTest, TypingMarksTheEntryAndEnterOrEscapeEndsTheEditor)
{
    const int keys[] = {Qt::Key_Return, Qt::Key_Escape};
    for (int key : keys) {
        SCOPED_TRACE(key);
        QPointer<QLineEdit> edit = openEditor(0x15);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, "0A");
        EXPECT_TRUE(table.isInvalid(0x15)); // six digits expected
        EXPECT_TRUE(table.isModified(0x15));
        QTest::keyClicks(edit, "0000");
        EXPECT_FALSE(table.isInvalid(0x15));
        // Typing in the middle keeps the cursor where it is.
        edit->setCursorPosition(1);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, "B");
        EXPECT_EQ(edit->text(), "0B0000");
        EXPECT_EQ(edit->cursorPosition(), 2);
        QTest::keyClick(edit, Qt::Key(key));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(edit.isNull());
        EXPECT_EQ(cell(0x15, 2), "0B0000");
        EXPECT_EQ(table.value(0x15), 0); // the value waits for the write
        table.editText(0x15, "000000");
    }
}

TEST_F(RegistersPageTest, CellColours)
{
    const QPalette pal = page.palette();
    RegisterEntry clean;
    clean.invalid = false;
    RegisterEntry bad = clean;
    bad.invalid = true;
    bad.modified = true;
    struct Row { int address; int column; bool selected; const RegisterEntry* e; QColor bg; QColor fg; bool bold; bool frame; };
    const Row rows[] = {
        {0x01, 0, false, &clean, QColor(224, 224, 224), pal.color(QPalette::WindowText), false, false},
        {0x81, 1, false, &clean, QColor(232, 208, 232), pal.color(QPalette::WindowText), false, false},
        {0x01, 2, false, &clean, pal.color(QPalette::Base), pal.color(QPalette::Text), false, true},
        {0x81, 2, false, &clean, QColor(255, 224, 255), pal.color(QPalette::Text), false, true},
        {0x81, 2, false, &bad, QColor(Qt::red), pal.color(QPalette::HighlightedText), true, true},
        {0x01, 2, true, &clean, pal.color(QPalette::Highlight), pal.color(QPalette::HighlightedText), false, false},
        {0x01, 2, true, &bad, pal.color(QPalette::Highlight), QColor(Qt::red), true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address * 10 + r.column);
        const RegisterCellStyle s = GridRegsCellStyle(r.address, r.column, r.selected, *r.e, pal);
        EXPECT_EQ(s.background, r.bg);
        EXPECT_EQ(s.text, r.fg);
        EXPECT_EQ(s.bold, r.bold);
        EXPECT_EQ(s.frame, r.frame);
        EXPECT_EQ(s.textTop, r.column == 2 ? 1 : 2);
    }
}

TEST_F(RegistersPageTest, ButtonsReadAndWriteTheReader)
{
    ASSERT_TRUE(connectReader());
    page.btnReadRegs->click();
    EXPECT_EQ(reader.texts().mid(reader.texts().size() - 2), QStringList({"010F", "0104"}));
    EXPECT_EQ(cell(0x81, 2), "21D1");
    table.editText(0x8B, "40");
    page.btnWriteRegs->click();
    EXPECT_TRUE(reader.texts().contains("01038B40"));
    EXPECT_EQ(cell(0x8B, 2), "40");
    EXPECT_FALSE(table.isModified(0x8B));
}

TEST_F(RegistersPageTest, ShowingThePageReadsWhenMarked)
{
    ASSERT_TRUE(connectReader());
    table.setReadPending(true);
    page.show();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !table.readPending(); }, 5000));
    EXPECT_EQ(reader.count("0104"), 1);
    page.hide();
    page.show(); // no mark: no read
    EXPECT_EQ(reader.count("0104"), 1);
}

TEST_F(RegistersPageTest, FrequencyPanelFollowsTheRegion)
{
    FrequencyPanel panel(regions, io);
    regions.setUserMode(UserModeExpert);
    panel.applyRules(true);
    regions.ApplyStoredRegion(240);
    EXPECT_EQ(panel.EditRegion->currentText(), "NONE");
    EXPECT_FALSE(panel.EditRegion->isEnabled());
    EXPECT_FALSE(panel.btnSetFrequency->isEnabled());

    ASSERT_TRUE(connectReader());
    EXPECT_TRUE(regions.ReadChannelList());
    const uint8_t etsi[] = {0x00};
    table.applyReply(0x89, etsi, 1);
    panel.applyRules(true);
    EXPECT_EQ(panel.EditRegion->itemText(0), "ETSI countries");
    EXPECT_EQ(panel.EditRegion->currentIndex(), 0);
    EXPECT_TRUE(panel.EditRegion->isEnabled());
    EXPECT_EQ(panel.FrequencyChannel->count(), 4);
    EXPECT_TRUE(panel.chkHop->isEnabled());

    // Without hopping, the chosen channel goes into register 0x81.
    panel.chkHop->setChecked(false);
    EXPECT_FALSE(panel.PanelFrequencyChannel->isHidden());
    panel.FrequencyChannel->setCurrentIndex(2);
    panel.btnSetFrequency->click();
    EXPECT_TRUE(reader.texts().contains("010381" + QString::number(8669, 16).toUpper().rightJustified(4, '0')));
    panel.chkHop->setChecked(true);
    EXPECT_TRUE(panel.PanelFrequencyChannel->isHidden());
}

TEST_F(RegistersPageTest, WarningPanelShowsWhileNoRegion)
{
    QWidget host;
    auto* warning = new RegionWarningPanel(regions, &host);
    host.show();
    regions.ApplyStoredRegion(240);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), "The reader's frequency region is not (yet) configured! Click here to setup now.");
    regions.ApplyStoredRegion(3);
    EXPECT_FALSE(warning->isVisible());
}

// ---- region dialog ---------------------------------------------------------------

class RegionDialogTest : public ::testing::Test
{
protected:
    int readerType = 2;
    TFormSelRegion dialog{BuiltInRegions(), [this] { return readerType; }};

    QStringList items(int column) const
    {
        QStringList r;
        for (int i = 0; i < dialog.ListRegion[size_t(column - 1)]->count(); ++i)
            r << dialog.ListRegion[size_t(column - 1)]->item(i)->text();
        return r;
    }
    int rowOf(int column, const QString& text) const
    {
        return items(column).indexOf(text);
    }
};

TEST_F(RegionDialogTest, PictureThenCountryWithBack)
{
    dialog.prepare(240);
    EXPECT_EQ(dialog.step(), 0);
    EXPECT_FALSE(dialog.PanelTitle->isHidden());
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    EXPECT_TRUE(dialog.btnBack->isHidden());
    EXPECT_FALSE(dialog.Column[2]->isHidden());
    EXPECT_EQ(dialog.windowTitle(), "Select frequency region");

    dialog.pictureClick(3);
    EXPECT_EQ(dialog.step(), 3);
    EXPECT_TRUE(dialog.Column[0]->isHidden());
    EXPECT_TRUE(dialog.Column[1]->isHidden());
    EXPECT_EQ(items(3), QStringList({"Brazil", "China, Singapore, Thailand", "Australia", "Korea", "New Zealand",
                                     "Japan", "Malaysia", "Taiwan", "Philippines"}));
    EXPECT_FALSE(dialog.btnBack->isHidden());
    EXPECT_TRUE(dialog.btnCancel->isHidden());
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    dialog.listClick(3, 1);
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    EXPECT_EQ(dialog.chosenIndex(), 3);

    dialog.btnBackClick();
    EXPECT_EQ(dialog.step(), 0);
    EXPECT_TRUE(dialog.ListRegion[2]->selectedItems().isEmpty());
    dialog.pictureClick(1);
    dialog.listClick(1, rowOf(1, "Russia 1F"));
    EXPECT_EQ(dialog.chosenIndex(), 15);
}

TEST_F(RegionDialogTest, CombinedHardwareOffersBothListsAndHints)
{
    readerType = 1;
    dialog.prepare(242); // "NONE" chosen in group 2: straight to the country step
    EXPECT_EQ(dialog.step(), 2);
    EXPECT_TRUE(dialog.btnBack->isHidden());
    EXPECT_FALSE(dialog.btnCancel->isHidden());
    EXPECT_TRUE(dialog.PanelTitle->isHidden());
    EXPECT_FALSE(dialog.Column[1]->isHidden());
    EXPECT_FALSE(dialog.Column[2]->isHidden());
    EXPECT_EQ(dialog.lblColumnTitle[1]->text(), "Region 2");
    EXPECT_TRUE(dialog.lblWarning->text().startsWith("It is important"));
    EXPECT_EQ(items(2), QStringList({"FCC countries", "Israel"}));
    EXPECT_TRUE(dialog.ListRegion[1]->item(0)->toolTip().startsWith("FCC countries: \nArgentina"));
    EXPECT_TRUE(dialog.ListRegion[1]->item(1)->toolTip().isEmpty());

    // A click in one list clears the other.
    dialog.listClick(2, 1);
    dialog.listClick(3, 0);
    EXPECT_TRUE(dialog.ListRegion[1]->selectedItems().isEmpty());
    EXPECT_EQ(dialog.chosenIndex(), 2);

    dialog.showStep(0);
    EXPECT_EQ(dialog.lblColumnTitle[1]->text(), "Region 2 & 3");
}

TEST_F(RegionDialogTest, SelectRegionReturnsTheChoiceOrLeavesTheIndex)
{
    int index = 241;
    // A double click acts as OK; the second timer keeps a failure from hanging.
    QTimer::singleShot(0, &dialog, [this] {
        QListWidgetItem* item = dialog.ListRegion[0]->item(rowOf(1, "Russia 1F"));
        emit dialog.ListRegion[0]->itemDoubleClicked(item);
    });
    QTimer::singleShot(3000, &dialog, &QDialog::reject);
    EXPECT_TRUE(dialog.SelectRegion(index));
    EXPECT_EQ(index, 15);

    index = 241;
    QTimer::singleShot(0, &dialog, [this] { dialog.btnCancel->click(); });
    EXPECT_FALSE(dialog.SelectRegion(index));
    EXPECT_EQ(index, 241);
}

} // namespace
