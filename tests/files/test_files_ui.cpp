// The File menu's configuration-file items in the main window: live without
// a reader, the file dialogs' questions, and the flows they start.
#include "ConfigFiles.h"
#include "ConfigFilesMenu.h"
#include "IniFile.h"
#include "PanelSession.h"
#include "ReaderSession.h"
#include "ScriptedPrompts.h"
#include "TFormMain.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FileMenuTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    ReaderSession session{prompts};
    std::unique_ptr<TFormMain> window;
    ConfigFilesMenu* menu = nullptr;
    QList<ConfigFilesMenu::FileQuestion> asked;
    QStringList answers; // file names the dialogs return, in order

    void SetUp() override
    {
        MainWindowOptions options;
        options.settingsPath = dir.filePath("Tessaro.ini");
        options.versionFileFolder = dir.path();
        options.autoUpdateAllowed = false;
        window = std::make_unique<TFormMain>(session, options);
        menu = window->findChild<ConfigFilesMenu*>();
        ASSERT_TRUE(menu);
        menu->setFileChooser([this](const ConfigFilesMenu::FileQuestion& q) {
            asked << q;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    PanelValues& values() { return session.Panels().values(); }
};

TEST_F(FileMenuTest, BackupAndRestoreFromTheMenuWithoutAReader)
{
    for (QAction* a : {window->mnuBackup, window->mnuRestore, window->mnuSaveOrvis, window->mnuOpenOrvis})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    // Cancelled dialogs do nothing.
    window->mnuBackup->trigger();
    window->mnuRestore->trigger();
    EXPECT_TRUE(prompts.shown.isEmpty());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].save);
    EXPECT_FALSE(asked[1].save);
    for (const auto& q : asked) {
        EXPECT_EQ(q.defaultSuffix, "tqr");
        EXPECT_EQ(q.filters.first(), "tRELL Configuration Files (*.tqr)");
    }

    const QString file = dir.filePath("gate.tqr");
    values().setText("HoldTime", "6");
    answers << file;
    window->mnuBackup->trigger();
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Backup saved \"%1\"").arg(file));
    EXPECT_EQ(IniFile(file).readString("relay_timing", "HoldTime"), "6");

    values().setText("HoldTime", "2");
    QObject::connect(menu, &ConfigFilesMenu::restoreFinished, menu, [&](RestoreOutcome outcome) {
        EXPECT_EQ(outcome, RestoreOutcome::Offline);
    });
    prompts.answers.clear();
    answers << file;
    const int before = prompts.shown.size();
    window->mnuRestore->trigger();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the busy cursor is gone again
    ASSERT_EQ(prompts.shown.size(), before + 1);
    EXPECT_EQ(prompts.shown.last().text, "No connection");
    EXPECT_EQ(values().text("HoldTime"), "6");
}

TEST_F(FileMenuTest, MonitorFilesFromTheSubMenu)
{
    // The title question first; cancelled, nothing else is asked.
    window->mnuSaveOrvis->trigger();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "Project title: ");
    EXPECT_TRUE(asked.isEmpty());

    const QString file = dir.filePath("Lane 4.cfg");
    prompts.inputAnswers.enqueue(QStringLiteral("Lane 4 with a title that is far too long"));
    answers << file;
    values().setText("VehicleTime", "8");
    window->mnuSaveOrvis->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].initialName, "Lane 4 with a title");
    EXPECT_EQ(asked[0].defaultSuffix, "cfg");
    EXPECT_EQ(asked[0].filters.first(), "ORvis configuration files (*.cfg)");
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("ORvis configuration file saved \"%1\"").arg(file));
    ASSERT_TRUE(QFile::exists(file));

    values().setText("VehicleTime", "1");
    answers << file;
    window->mnuOpenOrvis->trigger();
    EXPECT_TRUE(prompts.texts().last().startsWith("ORvis configuration file opened\n\nProject: \tLane 4 with a title\n"));
    EXPECT_EQ(values().text("VehicleTime"), "8.0"); // as the register shows it
}

} // namespace
