#include "HexFixtures.h"
#include "ScriptedPrompts.h"
#include "IniFile.h"
#include "TFormMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Window
{
    explicit Window(bool withImage, bool codesPanel = false) : flasher(prompts)
    {
        const auto img = hexfix::makeImage(0x2100, 0x40, 16);
        img.save(dir.filePath("fw.hex"));
        if (withImage)
            flasher.fileName = dir.filePath("fw.hex");
        flasher.codesPanel = codesPanel;
        settingsPath = dir.filePath("borrik.ini");
        form = std::make_unique<TFormMain>(flasher, prompts, settingsPath, QStringList{"/dev/ttyS0"}, TFlasherSettings{});
        form->show();
    }
    template <class T> T* find(const char* name) { return form->findChild<T*>(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    TFlasher flasher;
    QString settingsPath;
    std::unique_ptr<TFormMain> form;
};

} // namespace

TEST(FormMain, ControlStatesFollowImageAndCodesPanel)
{
    Window none(false);
    EXPECT_FALSE(none.find<QPushButton>("btnDownload")->isEnabled());
    EXPECT_FALSE(none.find<QWidget>("PanelCustcodes")->isVisible());
    EXPECT_TRUE(none.find<QWidget>("Bevel1")->isVisible());
    EXPECT_FALSE(none.find<QPushButton>("btnCancel")->isVisible());
    EXPECT_TRUE(none.find<QPushButton>("btnExit")->isVisible());

    Window with(true, true);
    EXPECT_TRUE(with.find<QPushButton>("btnDownload")->isEnabled());
    EXPECT_TRUE(with.find<QWidget>("PanelCustcodes")->isVisible());
    EXPECT_TRUE(with.find<QWidget>("PanelCustcodesInput")->isVisible()); // image has the 0xFFA0 record
    EXPECT_TRUE(with.find<QCheckBox>("chkCCODES")->isVisible());
    EXPECT_FALSE(with.find<QWidget>("Bevel1")->isVisible());
}

TEST(FormMain, DebugPanelOpensOnlyWithShiftAndCtrl)
{
    Window w(false);
    auto* logo = w.find<QLabel>("Logo");
    QTest::mouseDClick(logo, Qt::LeftButton);
    EXPECT_FALSE(w.form->debugPanelShown());
    QTest::mouseDClick(logo, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(w.form->debugPanelShown());
    QTest::mouseDClick(logo, Qt::LeftButton);
    EXPECT_FALSE(w.form->debugPanelShown());
}

TEST(FormMain, CodeEditsAreRangeChecked)
{
    Window w(true, true);
    w.find<QLineEdit>("EditCF")->setText("0");
    EXPECT_FALSE(w.form->EditCustCodeExit(w.find<QLineEdit>("EditCF")));
    EXPECT_EQ(w.prompts.texts(), QStringList{"CF-code out of range (1 - 999)"});
    w.find<QLineEdit>("EditCF")->setText("");
    w.find<QLineEdit>("EditDF")->setText("4567");
    EXPECT_TRUE(w.form->EditCustCodeExit(w.find<QLineEdit>("EditDF")));
    EXPECT_EQ(w.flasher.codes, (TCustCodes{0, 4567, 0}));
}

TEST(FormMain, ClosingWritesSettingsOrSaysWhyNot)
{
    {
        Window w(true);
        w.form->close();
        IniFile ini(w.settingsPath);
        EXPECT_EQ(ini.readString("settings", "file"), w.dir.filePath("fw.hex"));
        EXPECT_EQ(ini.readString("settings", "baudrate"), "9600");
    }
    {
        Window w(false);
        QFile blocker(w.dir.filePath("blocker"));
        blocker.open(QIODevice::WriteOnly);
        const QString bad = w.dir.filePath("blocker/borrik.ini");
        auto form = std::make_unique<TFormMain>(w.flasher, w.prompts, bad, QStringList{}, TFlasherSettings{});
        form->close();
        EXPECT_EQ(w.prompts.texts(), QStringList{"Unable to write to " + bad});
    }
}
