#include "HexFixtures.h"
#include "Msp430Mode.h"
#include "PtyPair.h"
#include "ScriptedPrompts.h"
#include "IniFile.h"
#include "TFormMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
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

namespace {

// The window on one end of a pty pair, the simulated reader on the other.
struct WindowOnSim
{
    explicit WindowOnSim(bool automatic) : sim(Msp430Options{}), flasher(prompts)
    {
        simOpen = pty.ok() && sim.open(pty.b);
        const auto img = hexfix::makeImage(0x2100, 0x800, 16, 0x2100);
        for (const auto& [a, v] : img.bytes)
            sim.device().setMemory(a, QByteArray(1, char(v)));
        img.save(dir.filePath("fw.hex"));
        flasher.fileName = dir.filePath("fw.hex");
        flasher.portText = pty.a;
        flasher.automatic = automatic;
        form = std::make_unique<TFormMain>(flasher, prompts, dir.filePath("borrik.ini"), QStringList{pty.a},
                                           TFlasherSettings{});
        form->show();
    }
    template <class T> T* find(const char* name) { return form->findChild<T*>(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    PtyPair pty;
    Msp430SimHost sim;
    bool simOpen = false;
    ScriptedPrompts prompts;
    TFlasher flasher;
    std::unique_ptr<TFormMain> form;
};

} // namespace

TEST(FormMain, CancelDuringTheDownloadAsksAndEndsTheRun)
{
    WindowOnSim w(false);
    ASSERT_TRUE(w.simOpen);
    bool cancelShown = false, exitShown = true;
    QObject::connect(&w.flasher, &TFlasher::progressValue, [&](int v) {
        if (v != 5)
            return;
        cancelShown = w.find<QPushButton>("btnCancel")->isVisible();
        exitShown = w.find<QPushButton>("btnExit")->isVisible();
        w.find<QPushButton>("btnCancel")->click();
    });
    w.prompts.answers << UserPrompts::Answer::Yes << UserPrompts::Answer::Yes; // overwrite, abort
    w.find<QPushButton>("btnDownload")->click();
    EXPECT_TRUE(cancelShown);
    EXPECT_FALSE(exitShown);
    EXPECT_EQ(w.prompts.texts(), (QStringList{"Overwrite current firmware version v213 ?",
                                              "Are you sure to abort the download?", "Error: download failed"}));
    EXPECT_EQ(w.form->statusBar()->currentMessage(), "Error: download failed");
    EXPECT_FALSE(w.find<QPushButton>("btnCancel")->isVisible());
    EXPECT_TRUE(w.find<QPushButton>("btnExit")->isVisible());
    EXPECT_TRUE(w.find<QPushButton>("btnDownload")->isEnabled());
    EXPECT_EQ(w.sim.device().startedAt(), -1);
}

TEST(FormMain, AutomaticModeRunsOnceAndCloses)
{
    WindowOnSim w(true);
    ASSERT_TRUE(w.simOpen);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !w.form->isVisible(); }, 30000));
    EXPECT_TRUE(w.prompts.shown.isEmpty()); // no question and no success box
    EXPECT_EQ(w.flasher.exitCode(), 1);
    EXPECT_EQ(w.sim.device().startedAt(), 0x2100);
    EXPECT_TRUE(QFile::exists(w.dir.filePath("borrik.ini")));
}

TEST(FormMain, ActivationRereadsTheImageFromDisk)
{
    Window w(true, true);
    auto* download = w.find<QPushButton>("btnDownload");
    ASSERT_TRUE(download->isEnabled());
    const QString path = w.dir.filePath("fw.hex");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(":10zz\r\n");
    f.close();
    w.form->OnApplActivate();
    EXPECT_FALSE(download->isEnabled());

    // A rebuilt image without the code record hides the code inputs.
    hexfix::makeImage(0x2100, 0x40, 16, 0x2100, false).save(path);
    w.form->OnApplActivate();
    EXPECT_TRUE(download->isEnabled());
    EXPECT_FALSE(w.find<QWidget>("PanelCustcodesInput")->isVisible());
    EXPECT_FALSE(w.find<QCheckBox>("chkCCODES")->isVisible());
}
