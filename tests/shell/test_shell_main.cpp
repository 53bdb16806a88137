#include "ConsoleLogMenu.h"
#include "IniFile.h"
#include "ProgramVersion.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"
#include "TFormComm.h"
#include "ReaderSession.h"
#include "TFormMain.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "GridList.h"
#include "TagListPage.h"
#include "UVersionUpdate.h"

#include <QAction>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class MainWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    ReaderSession session{prompts};
    TFormComm& comm = session.Comm();
    QString settingsPath = dir.filePath("TORVE/Tessaro/Tessaro.ini");

    std::unique_ptr<TFormMain> make(const QStringList& args = {}, bool autoUpdate = false)
    {
        MainWindowOptions options;
        options.settingsPath = settingsPath;
        options.arguments = args;
        options.versionFileFolder = dir.path();
        options.autoUpdateAllowed = autoUpdate;
        return std::make_unique<TFormMain>(session, options);
    }
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

} // namespace

TEST_F(MainWindowTest, FirstStartLayoutAndSettingsWritten)
{
    auto w = make({}, true);
    // The automatic update check is armed (and stopped here: no network in tests).
    EXPECT_TRUE(w->Updater()->AutoUpdateTimer.isActive());
    w->Updater()->AutoUpdateTimer.stop();
    // Placed centred; once shown, the window system may still nudge it to
    // fit its frame on a small screen, so only the size is checked then.
    const QRect area = screenArea();
    EXPECT_EQ(w->geometry(), QRect(area.x() + (area.width() - 800) / 2, area.y() + (area.height() - 698) / 2, 800, 698));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(w->geometry().size(), QSize(800, 698));
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(w->windowTitle(), "Tessaro v" + ProgramVersion::productVersion());
    EXPECT_TRUE(w->ToolBar1->isVisible());
    EXPECT_TRUE(w->mnuViewToolbar->isChecked());
    EXPECT_FALSE(w->PanelSetup->isVisible());
    EXPECT_FALSE(w->mnuViewOptions->isChecked());
    EXPECT_EQ(w->PageControl1->currentIndex(), TFormMain::TabTagList);
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(w->TagList->grid()->isColumnHidden(column), column == 0 || column == 4 || column == 7) << column;
    const QStringList tabs = {"Tag list", "Spectrum", "RF Debug", "Console", "Registers", "Tag activity"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w->PageControl1->tabText(i), tabs[i]);
    // Basic mode shows the tag list only.
    EXPECT_TRUE(w->PageControl1->isTabVisible(TFormMain::TabTagList));
    for (int i = 1; i < 6; ++i)
        EXPECT_FALSE(w->PageControl1->isTabVisible(i)) << i;
    const int widths[4] = {240, 120, 150, 120};
    EXPECT_EQ(w->StatusPanel[1]->text(), "tRELL Sola");
    EXPECT_EQ(w->StatusPanel[2]->text(), "");
    EXPECT_EQ(w->StatusPanel[3]->text(), "Protocol: STANDARD");
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) {
        // At least the classic width, and never narrower than the text shown.
        EXPECT_GE(w->StatusPanel[i]->width(), widths[i]) << i;
        EXPECT_GE(w->StatusPanel[i]->width(),
                  w->StatusPanel[i]->fontMetrics().horizontalAdvance(w->StatusPanel[i]->text())) << i;
    }
    EXPECT_TRUE(w->mnuConnect->isEnabled());
    EXPECT_FALSE(w->mnuDisconnect->isEnabled());
    EXPECT_FALSE(w->mnuGetVersion->isEnabled());
    // The configuration files work without a reader; the firmware update offers to connect.
    for (QAction* a : {w->mnuBackup, w->mnuRestore, w->mnuSaveOrvis, w->mnuOpenOrvis, w->mnuUpdateFirmware,
                       w->tbFirmwareUpdate})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // Later work: present, disabled.
    for (QAction* a : {w->mnuUpdateR2000})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    w->close();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('|').toStdString();
    IniFile ini(settingsPath);
    EXPECT_EQ(ini.readInteger("FormMain", "width", 0), 800);
    EXPECT_EQ(ini.readInteger("FormMain", "height", 0), 698);
    EXPECT_EQ(ini.readString("FormMain", "maximized"), "0");
    EXPECT_EQ(ini.readString("FormMain", "toolbar"), "1");
    EXPECT_EQ(ini.readString("FormMain", "sidebar"), "0");
    EXPECT_EQ(ini.readString("FormMain", "hardware"), "1");
    EXPECT_TRUE(ini.valueExists("options", "comport"));
    // A first file has its sections and the window's keys in the order of a complete file.
    const QString text = readFile(settingsPath);
    const QStringList order = {"[FormMain]\r\nmaximized=0\r\nleft=", "\r\nsidebar=0\r\ntoolbar=1\r\nautoupdatecheck=1\r\nhardware=1\r\n",
                               "[GridList]", "[GridRegs]\r\ncolwidth_0=20\r\ncolwidth_1=200\r\ncolwidth_2=120\r\n",
                               "[options]", "[FormDFU1]\r\nfile=\r\n", "[FormDFU2]",
                               "[spectrum]\r\nregion=240\r\nstartfreq=860\r\nstopfreq=930\r\nstepfreq=9\r\nmaxhold=0\r\n"};
    qsizetype at = 0;
    for (const QString& part : order) {
        const qsizetype found = text.indexOf(part, at);
        EXPECT_GE(found, at) << part.toStdString() << " in\n" << text.toStdString();
        at = std::max(at, found);
    }
}

TEST_F(MainWindowTest, MaximizedWindowComesBackMaximizedWithItsNormalSize)
{
    const QRect area = screenArea();
    const QRect normal(area.x() + 20, area.y() + 30, 640, 480);
    {
        auto w = make();
        w->setGeometry(normal);
        w->showMaximized();
        ASSERT_TRUE(waitUntil([&] { return w->isMaximized(); }));
        w->close();
    }
    IniFile ini(settingsPath);
    EXPECT_EQ(ini.readString("FormMain", "maximized"), "1");
    EXPECT_EQ(ini.readInteger("FormMain", "width", 0), 640);
    EXPECT_EQ(ini.readInteger("FormMain", "height", 0), 480);
    EXPECT_EQ(ini.readInteger("FormMain", "left", 0), normal.x());

    auto w = make();
    w->show();
    ASSERT_TRUE(waitUntil([&] { return w->isMaximized(); }));
    w->showNormal();
    ASSERT_TRUE(waitUntil([&] { return !w->isMaximized(); }));
    EXPECT_EQ(w->geometry().size(), normal.size());
}

TEST_F(MainWindowTest, CommandLineSwitchesApplyInOrder)
{
    struct Case
    {
        QStringList args;
        int mode;
    };
    const QList<Case> cases = {
        {{"-EXPERT"}, UserModeExpert},
        {{"/expert"}, UserModeExpert},
        {{"expert"}, UserModeBasic},
        {{"-torve"}, UserModeTorve},
        {{"-expert", "/TORVE"}, UserModeTorve},
        {{"/Torve", "-Expert"}, UserModeExpert},
        {{"-unknown", "-port"}, UserModeBasic},
    };
    for (const Case& c : cases) {
        // Each case starts without a settings file: the view choices of the
        // previous run would otherwise come back from it.
        QFile::remove(settingsPath);
        auto w = make(c.args);
        const bool raised = c.mode != UserModeBasic;
        EXPECT_EQ(w->UserModeValue(), c.mode) << c.args.join(' ').toStdString();
        EXPECT_EQ(w->mnuViewOptions->isChecked(), raised);
        EXPECT_EQ(w->PageControl1->isTabVisible(TFormMain::TabConsole), raised);
        EXPECT_EQ(w->PageControl1->isTabVisible(TFormMain::TabRegisters), c.mode == UserModeTorve);
        QAction* checked[3] = {w->mnuGuest, w->mnuExpert, w->mnuTorve};
        EXPECT_TRUE(checked[c.mode]->isChecked());
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(MainWindowTest, CreateVersionFileOptionWritesOrReports)
{
    auto w = make({"/CreateVersionFile"});
    EXPECT_EQ(readFile(dir.filePath("install/Tessaro_vn.txt")).trimmed(), ProgramVersion::fileVersion());
    EXPECT_TRUE(prompts.shown.isEmpty());
    w.reset();

    // "install" is taken by a file: the error box, and the program goes on.
    QFile::remove(dir.filePath("install/Tessaro_vn.txt"));
    QDir(dir.path()).rmdir("install");
    writeFile(dir.filePath("install"), "not a folder");
    w = make({"-createversionfile", "-expert"});
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text,
              "Error: failed to create version file " + QDir::toNativeSeparators(dir.filePath("install/Tessaro_vn.txt")));
    EXPECT_EQ(prompts.shown[0].icon, UserPrompts::Icon::Error);
    EXPECT_EQ(w->UserModeValue(), UserModeExpert);
}

TEST_F(MainWindowTest, DamagedSettingsFileGivesDefaultsAndKeepsForeignKeys)
{
    writeFile(settingsPath, "[FormMain]\r\nhardware=7\r\nwidth=abc\r\nheight=\r\ntoolbar=maybe\r\nsidebar=1\r\n"
                            "garbage line without equals\r\n"
                            "[images]\r\nimg0=logo.bmp\r\n"
                            "[spectrum]\r\nstartfreq=not a number\r\nregion=3\r\n"
                            "[text]\r\nname_reg80=Flags\r\n"
                            "[Vendor]\r\nsomething=kept\r\n");
    auto w = make();
    EXPECT_EQ(w->Identity().ReaderType, 1);
    EXPECT_EQ(w->StatusPanel[1]->text(), "tRELL Sola");
    EXPECT_EQ(w->geometry().size(), QSize(800, 698));
    EXPECT_TRUE(w->mnuViewToolbar->isChecked());
    EXPECT_TRUE(w->mnuViewOptions->isChecked());
    EXPECT_EQ(w->Settings().registerNames.value(0x80), "Flags");
    EXPECT_EQ(w->Settings().spectrumRegion, 3);
    w->close();

    const QString text = readFile(settingsPath);
    EXPECT_FALSE(text.contains("[images]"));
    EXPECT_FALSE(text.contains("logo.bmp"));
    EXPECT_TRUE(text.contains("[spectrum]\r\nstartfreq=860\r\nregion=3\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[text]\r\nname_reg80=Flags\r\n"));
    EXPECT_TRUE(text.contains("[Vendor]\r\nsomething=kept"));
    EXPECT_TRUE(text.contains("garbage line without equals"));
    IniFile ini(settingsPath);
    EXPECT_EQ(ini.readInteger("FormMain", "hardware", -1), 1);
    EXPECT_EQ(ini.readInteger("FormMain", "width", -1), 800);
}

TEST_F(MainWindowTest, StoredReaderTypeAndMenusFollowIdentity)
{
    writeFile(settingsPath, "[FormMain]\r\nhardware=3\r\n");
    auto w = make({"-torve"});
    EXPECT_EQ(w->StatusPanel[1]->text(), "tRELL Vexa");
    EXPECT_TRUE(w->mnuUpdateR2000->isVisible());
    // Registers and RF debug are for types 1 and 2 only.
    EXPECT_FALSE(w->PageControl1->isTabVisible(TFormMain::TabRegisters));
    EXPECT_FALSE(w->PageControl1->isTabVisible(TFormMain::TabRFDebug));
    w->mnuHardwareClick();
    EXPECT_TRUE(w->mnuHardwareVexa->isChecked());

    w->mnuHardwareDuna->trigger();
    EXPECT_EQ(w->Identity().ReaderType, 2);
    EXPECT_EQ(w->StatusPanel[1]->text(), "tRELL Duna");
    EXPECT_FALSE(w->mnuUpdateR2000->isVisible());
    EXPECT_TRUE(w->PageControl1->isTabVisible(TFormMain::TabRegisters));

    w->mnuProtocolOsdp->trigger();
    EXPECT_TRUE(comm.IsOsdp());
    EXPECT_EQ(w->StatusPanel[3]->text(), "Protocol: OSDP");
    EXPECT_FALSE(w->mnuSetupAddress->isEnabled()); // not connected

    w->mnuViewActivity->trigger();
    EXPECT_TRUE(w->PageControl1->isTabVisible(TFormMain::TabActivity));
    EXPECT_EQ(w->PageControl1->currentIndex(), TFormMain::TabActivity);
    w->close();
    IniFile ini(settingsPath);
    EXPECT_EQ(ini.readInteger("FormMain", "hardware", -1), 2);
    EXPECT_EQ(ini.readInteger("options", "protindex", -1), 1);
}

TEST_F(MainWindowTest, UnwritableSettingsFolderKeepsOldFile)
{
    // The settings folder cannot even be made: the program runs on defaults.
    writeFile(dir.filePath("blocker"), "a file where a folder should be");
    settingsPath = dir.filePath("blocker/TORVE/Tessaro/Tessaro.ini");
    {
        auto w = make();
        EXPECT_EQ(w->geometry().size(), QSize(800, 698));
        w->close();
    }
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.startsWith("Error: failed to write settings file "));
    prompts.shown.clear();

    // An existing file in a folder that cannot be written stays as it was.
    settingsPath = dir.filePath("ro/Tessaro.ini");
    const QByteArray old = "[FormMain]\r\nwidth=900\r\nheight=600\r\n[images]\r\na=b\r\n";
    writeFile(settingsPath, old);
    const QString folder = dir.filePath("ro");
    testsupport::UnwritableFolder lock(folder);
    if (!lock.locked())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    {
        auto w = make();
        EXPECT_EQ(w->geometry().size(), QSize(900, 600));
        w->resize(700, 500);
        w->close();
    }
    lock.release();
    EXPECT_EQ(readFile(settingsPath).toUtf8(), old);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "Error: failed to write settings file " + QDir::toNativeSeparators(settingsPath));
}

TEST_F(MainWindowTest, ConsoleOverLoopbackReader)
{
    QTcpServer reader;
    ASSERT_TRUE(reader.listen(QHostAddress::LocalHost, 0));
    auto w = make({"-expert"});
    w->show();
    // v2.54 is older than the firmware built in: the update is recommended first.
    prompts.answers.enqueue(UserPrompts::Answer::No); // "Firmware update recommended. Update now?"
    prompts.answers.enqueue(UserPrompts::Answer::No); // "Read configuration settings from reader now?"

    ASSERT_TRUE(w->ConnectTo(QStringLiteral("127.0.0.1:%1").arg(reader.serverPort())));
    ASSERT_TRUE(waitUntil([&] { return reader.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = reader.nextPendingConnection();
    EXPECT_FALSE(w->mnuConnect->isEnabled());
    EXPECT_TRUE(w->mnuDisconnect->isEnabled());
    EXPECT_TRUE(w->mnuGetVersion->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return w->StatusPanel[0]->text().startsWith("Connected with 127.0.0.1:"); }));

    // The start-up sequence waits for its answers inside the link, so the
    // peer answers from its own handler, as a reader would: the version, then
    // the region register (a configured region keeps the warning page down).
    QByteArray received;
    auto answer = [&] {
        const QByteArray bytes = peer->readAll();
        received += bytes;
        if (bytes.contains("010101\r\n"))
            peer->write("0101025401\rDONE\r");
        if (bytes.contains("010489\r\n"))
            peer->write("01048900\rDONE\r");
    };
    QObject::connect(peer, &QTcpSocket::readyRead, peer, answer);
    answer();
    ASSERT_TRUE(waitUntil([&] { return prompts.answers.isEmpty(); })); // the start-up sequence has ended
    EXPECT_EQ(w->StatusPanel[2]->text(), "Firmware version: v254");
    EXPECT_EQ(w->StatusPanel[1]->text(), "tRELL Sola");
    EXPECT_EQ(prompts.texts(), QStringList({"Firmware update recommended. Update now?",
                                            "Read configuration settings from reader now?"}));
    EXPECT_FALSE(w->PageControlWarning->isVisible());

    // Console: not awaited, written at once, logged in olive with a time stamp.
    w->PageControl1->setCurrentIndex(TFormMain::TabConsole);
    w->EditCommand->setText("010A");
    w->btnSendCommand->click();
    // A second console command goes out at once, before any reply to the first.
    w->EditCommand->setText("0104");
    w->btnSendCommand->click();
    received.clear();
    ASSERT_TRUE(waitUntil([&] { return received.contains("010A\r\n0104\r\n"); }));
    EXPECT_TRUE(waitUntil([&] {
        const QString text = w->Viewer->toPlainText() + QLatin1Char('\n');
        return text.contains("\t010A\n") && text.contains("\t0104\n");
    }));
    const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\t");
    QTextBlock sent, reply;
    for (QTextBlock b = w->Viewer->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().endsWith("\t010A"))
            sent = b;
        if (b.text().endsWith("\t0101025401"))
            reply = b;
    }
    ASSERT_TRUE(sent.isValid()) << w->Viewer->toPlainText().toStdString();
    ASSERT_TRUE(reply.isValid());
    EXPECT_TRUE(stamped.match(sent.text()).hasMatch());
    auto colourOf = [](const QTextBlock& b) { return b.begin().fragment().charFormat().foreground().color(); };
    EXPECT_EQ(colourOf(sent), QColor(0x80, 0x80, 0x00));
    EXPECT_EQ(colourOf(reply), QColor(0x00, 0x80, 0x00));

    // A reader in test mode raises the warning while it repeats "TEST".
    peer->write("TEST\r");
    ASSERT_TRUE(waitUntil([&] { return w->PageControlWarning->isVisible(); }));
    EXPECT_TRUE(w->PanelWarningTestMode->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !w->PageControlWarning->isVisible(); }, 3000));

    // Clear screen: nothing on the registers page, everything on the console.
    const QString before = w->Viewer->toPlainText();
    w->SetUserMode(UserModeTorve);
    ASSERT_TRUE(w->PageControl1->isTabVisible(TFormMain::TabRegisters));
    w->PageControl1->setCurrentIndex(TFormMain::TabRegisters);
    // The page's buttons follow the window rules: usable while connected.
    auto* readRegs = w->findChild<QPushButton*>("btnReadRegs");
    ASSERT_NE(readRegs, nullptr);
    EXPECT_TRUE(readRegs->isEnabled());
    w->mnuClearScreen->trigger();
    EXPECT_EQ(w->Viewer->toPlainText(), before);
    w->PageControl1->setCurrentIndex(TFormMain::TabConsole);
    w->mnuClearScreen->trigger();
    EXPECT_TRUE(w->Viewer->toPlainText().isEmpty());

    w->mnuDisconnect->trigger();
    EXPECT_EQ(w->StatusPanel[0]->text(), "No connection");
    EXPECT_TRUE(w->mnuConnect->isEnabled());
    EXPECT_FALSE(readRegs->isEnabled());
    // The identity stays after the link is closed.
    EXPECT_EQ(w->StatusPanel[2]->text(), "Firmware version: v254");
}

TEST_F(MainWindowTest, OptionsMenuAgainstOsdpReader)
{
    testsupport::SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--osdp", "--address", "3"}));

    auto w = make();
    w->mnuProtocolOsdp->trigger();
    comm.SetDeviceAddress(3);
    EXPECT_FALSE(w->mnuSetupAddress->isEnabled());
    bool identified = false;
    QObject::connect(w.get(), &TFormMain::ReaderConnected, [&] { identified = true; });
    ASSERT_TRUE(w->ConnectTo(sim.address()));
    ASSERT_TRUE(waitUntil([&] { return identified; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !comm.IsCommandPending(); }));
    EXPECT_TRUE(w->mnuSetupAddress->isEnabled());
    EXPECT_EQ(w->StatusPanel[2]->text(), "Firmware version: v254");
    EXPECT_FALSE(w->mnuProtocolStandard->isEnabled()); // not while connected
    EXPECT_TRUE(w->mnuSetupBaudrate->isEnabled());

    // The identity queries of the Options menu answer in a box.
    prompts.shown.clear();
    w->mnuGetVersion->trigger();
    w->mnuGetTemperature->trigger();
    EXPECT_EQ(prompts.texts(), QStringList({"Firmware version: tRELL Sola v254", "Reader temperature: 20.6 \u00B0C"}));

    prompts.shown.clear();
    prompts.listAnswers.enqueue(5);
    w->mnuSetupAddress->trigger();
    ASSERT_GE(prompts.shown.size(), 2) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.shown[0].text, "OSDP device address");
    EXPECT_EQ(prompts.shown[1].text, "Device address changed to 5");
    EXPECT_EQ(comm.DeviceAddress(), 5);
    w->close();
    sim.stop();
    EXPECT_EQ(IniFile(settingsPath).readInteger("options", "address", -1), 5);
}

// The standard dialect is a choice of the Protocol menu, kept in the settings;
// the window connects to a conforming device with it.
TEST_F(MainWindowTest, ConnectsToAConformingOsdpDevice)
{
    testsupport::SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--osdp-standard", "--address", "3"}));

    auto w = make();
    w->mnuProtocolOsdpStandard->trigger();
    EXPECT_TRUE(comm.IsOsdpStandard());
    w->mnuProtocolClick();
    EXPECT_TRUE(w->mnuProtocolOsdpStandard->isChecked());
    EXPECT_FALSE(w->mnuProtocolOsdp->isChecked());
    EXPECT_EQ(w->StatusPanel[3]->text(), "Protocol: OSDP");
    comm.SetDeviceAddress(3);
    bool identified = false;
    QObject::connect(w.get(), &TFormMain::ReaderConnected, [&] { identified = true; });
    ASSERT_TRUE(w->ConnectTo(sim.address()));
    ASSERT_TRUE(waitUntil([&] { return identified; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !comm.IsCommandPending(); }));
    EXPECT_EQ(w->StatusPanel[2]->text(), "Firmware version: v254");
    EXPECT_FALSE(w->mnuProtocolOsdpStandard->isEnabled()); // not while connected

    prompts.shown.clear();
    w->mnuGetTemperature->trigger();
    EXPECT_EQ(prompts.texts(), QStringList({"Reader temperature: 20.6 \u00B0C"}));
    w->close();
    sim.stop();
    EXPECT_TRUE(IniFile(settingsPath).readBool("options", "osdpstandard", false));

    // Read back; back to the maker's OSDP, the key goes again.
    w.reset();
    comm.SetOsdpDialect(osdp::Dialect::Maker);
    auto again = make();
    EXPECT_TRUE(comm.IsOsdpStandard());
    again->mnuProtocolOsdp->trigger();
    EXPECT_FALSE(comm.IsOsdpStandard());
    again->close();
    EXPECT_FALSE(IniFile(settingsPath).valueExists("options", "osdpstandard"));
}

// Options > "Reconnect automatically": a reader that goes away is connected
// again when it is back, without a box, identified anew; Disconnect stays
// live meanwhile; the choice is kept in the settings only while it is on.
TEST_F(MainWindowTest, ReconnectsALostReaderWhenAskedTo)
{
    testsupport::SimProcess first;
    ASSERT_TRUE(first.start({"--tcp-server", "0"}));
    auto w = make();
    w->mnuReconnect->trigger();
    EXPECT_TRUE(comm.AutoReconnect());
    int identified = 0;
    QObject::connect(w.get(), &TFormMain::ReaderConnected, [&] { ++identified; });
    ASSERT_TRUE(w->ConnectTo(first.address()));
    ASSERT_TRUE(waitUntil([&] { return identified == 1; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !comm.IsCommandPending(); }));
    prompts.shown.clear();

    first.stop();
    ASSERT_TRUE(waitUntil([&] { return comm.Reconnecting(); }, 5000));
    w->UpdateUI();
    EXPECT_TRUE(w->mnuDisconnect->isEnabled());
    testsupport::SimProcess second;
    ASSERT_TRUE(second.start({"--tcp-server", QString::number(first.port)}));
    ASSERT_TRUE(waitUntil([&] { return identified == 2; }, 8000));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(w->StatusPanel[2]->text(), "Firmware version: v254");
    w->close();
    EXPECT_TRUE(IniFile(settingsPath).readBool("options", "reconnect", false));

    w.reset();
    comm.SetAutoReconnect(false);
    auto again = make();
    EXPECT_TRUE(comm.AutoReconnect());
    again->mnuReconnect->trigger(); // off
    EXPECT_FALSE(comm.AutoReconnect());
    again->close();
    EXPECT_FALSE(IniFile(settingsPath).valueExists("options", "reconnect"));
}

TEST_F(MainWindowTest, UpdateCheckUsesTheServerOfTheSettings)
{
    // Answers every request with the version file's text.
    QTcpServer http;
    ASSERT_TRUE(http.listen(QHostAddress::LocalHost, 0));
    QByteArray version = ProgramVersion::productVersion().toLatin1() + "\r\n";
    QList<QByteArray> paths;
    QObject::connect(&http, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = http.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
                const QByteArray request = s->readAll();
                paths << request.split(' ').value(1);
                s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(version.size())
                         + "\r\nConnection: close\r\n\r\n" + version);
                s->disconnectFromHost();
            });
        }
    });
    writeFile(settingsPath, "[update]\r\nserver=http://127.0.0.1:" + QByteArray::number(http.serverPort()) + "\r\n");
    auto w = make();

    w->mnuCheckUpdate->trigger();
    EXPECT_EQ(prompts.texts(), QStringList({"Software is up to date"}));
    EXPECT_EQ(paths, QList<QByteArray>({"/uploads/Software/Tessaro_vn.txt"}));

    prompts.shown.clear();
    const int next = UpdateChecker::VersionNumber(ProgramVersion::productVersion()) + 1;
    version = QByteArray::number(next / 100) + "." + QByteArray::number(next % 100);
    prompts.answers.enqueue(UserPrompts::Answer::No);
    w->mnuCheckUpdate->trigger();
    EXPECT_EQ(prompts.texts(), QStringList({"Software update available.\nDo you want to download and install it?"}));
    w->close();
    EXPECT_TRUE(readFile(settingsPath).contains("[update]\r\nserver=http://127.0.0.1:"));
}

TEST_F(MainWindowTest, WholeReaderItemsAgainstALongRangeReader)
{
    testsupport::SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--type", "3", "--firmware", "319"}));

    auto w = make();
    bool identified = false;
    QObject::connect(w.get(), &TFormMain::ReaderConnected, [&] { identified = true; });
    ASSERT_TRUE(w->ConnectTo(sim.address()));
    ASSERT_TRUE(waitUntil([&] { return identified; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !comm.IsCommandPending(); }));
    EXPECT_EQ(w->StatusPanel[1]->text(), "tRELL Vexa");

    // The module update from the first firmware that passes images on.
    EXPECT_TRUE(w->mnuUpdateR2000->isVisible());
    EXPECT_TRUE(w->mnuUpdateR2000->isEnabled());

    // TX power toggles register 0x80 on the reader, and the toolbar shows it.
    ASSERT_TRUE(w->tbTxPower->isEnabled());
    const bool offBefore = w->tbTxPower->property("powerOff").toBool();
    w->tbTxPower->trigger();
    EXPECT_EQ(comm.LastCommandText().left(6), "010380");
    EXPECT_NE(w->tbTxPower->property("powerOff").toBool(), offBefore);

    // Factory defaults ask first while a reader is there.
    prompts.shown.clear();
    prompts.answers.enqueue(UserPrompts::Answer::No);
    w->mnuFactoryReset->trigger();
    EXPECT_EQ(prompts.texts(), QStringList({"Reset reader settings to factory defaults?"}));
    EXPECT_EQ(comm.LastCommandText().left(6), "010380");
    w->close();
    sim.stop();
}

TEST_F(MainWindowTest, ConsoleShowsEveryLineInOrderAndColourUpToItsCap)
{
    // Lines reach the viewer in batches, and a viewer not shown takes them
    // when it is shown: nothing may be lost, reordered or recoloured.
    constexpr int kCap = 20000;
    const quint32 colours[3] = {0x008000, 0x808000, 0xFF00FF};
    auto w = make({"-expert"});
    for (int i = 0; i < kCap + 5; ++i)
        w->ConsoleLog(QStringLiteral("line %1").arg(i), colours[i % 3]);
    w->show();
    w->PageControl1->setCurrentIndex(TFormMain::TabConsole);
    ASSERT_TRUE(w->Viewer->isVisible());

    QTextDocument* doc = w->Viewer->document();
    auto colourOf = [](const QTextBlock& b) { return b.begin().fragment().charFormat().foreground().color(); };
    auto expectLines = [&](int first, int last) {
        ASSERT_EQ(doc->blockCount(), last - first + 1);
        const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\tline (\\d+)$");
        int i = first;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i) {
            const QRegularExpressionMatch m = stamped.match(b.text());
            ASSERT_TRUE(m.hasMatch()) << b.text().toStdString();
            ASSERT_EQ(m.captured(1).toInt(), i);
            ASSERT_EQ(colourOf(b), QColor::fromRgb(QRgb(colours[i % 3]))) << i;
        }
    };
    // The oldest five went to the cap; the viewer follows the newest line.
    expectLines(5, kCap + 4);
    QScrollBar* bar = w->Viewer->verticalScrollBar();
    EXPECT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

    // Shown: new lines follow within a moment, still under the cap.
    for (int i = kCap + 5; i < kCap + 8; ++i)
        w->ConsoleLog(QStringLiteral("line %1").arg(i), colours[i % 3]);
    ASSERT_TRUE(waitUntil([&] { return doc->lastBlock().text().endsWith("\tline 20007"); }));
    expectLines(8, kCap + 7);
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));

    // Hidden behind another page: kept, and there once the console is back.
    w->PageControl1->setCurrentIndex(TFormMain::TabTagList);
    ASSERT_FALSE(w->Viewer->isVisible());
    for (int i = kCap + 8; i < kCap + 10; ++i)
        w->ConsoleLog(QStringLiteral("line %1").arg(i), colours[i % 3]);
    w->PageControl1->setCurrentIndex(TFormMain::TabConsole);
    expectLines(10, kCap + 9);

    // Clearing also drops what has not reached the viewer yet.
    w->ConsoleLog(QStringLiteral("late"), colours[0]);
    w->mnuClearScreen->trigger();
    QTest::qWait(100);
    EXPECT_TRUE(w->Viewer->toPlainText().isEmpty());
    w->ConsoleLog(QStringLiteral("after"), colours[1]);
    ASSERT_TRUE(waitUntil([&] { return doc->blockCount() == 1 && doc->firstBlock().text().endsWith("\tafter"); }));
    w->close();
}

TEST_F(MainWindowTest, TagsOfTheReaderReachTheTagList)
{
    testsupport::SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--tag-rate", "20"}));

    auto w = make();
    ASSERT_TRUE(w->ConnectTo(sim.address()));
    QAbstractItemModel* rows = w->TagList->grid()->model();
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(waitUntil([&] { return rows->rowCount() > 0; }, 5000));
    w->close();
    sim.stop();
}

// Options > "Log console to file ...": the file gets the console's lines as
// the console shows them (secrets masked), the choice is kept in the settings
// after every key that was there, and logging resumes at the next start.
TEST_F(MainWindowTest, ConsoleLinesGoToTheLogFileAsShown)
{
    testsupport::SimProcess sim;
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--firmware", "300"})); // up to date: no recommendation
    const QString logPath = dir.filePath("logs/console.log");
    const QString passwords = "1122334455667788", key = "00112233445566778899AABBCCDDEEFF";
    QStringList console;
    {
        auto w = make();
        QStringList offered;
        w->ConsoleLogging().setPathChooser([&](const QString& current) {
            offered << current;
            return offered.size() == 1 ? QString() : logPath; // cancelled first
        });
        w->mnuLogToFile->trigger();
        EXPECT_FALSE(w->mnuLogToFile->isChecked());
        w->mnuLogToFile->trigger();
        EXPECT_TRUE(w->mnuLogToFile->isChecked());
        EXPECT_EQ(offered.value(0), dir.filePath("TORVE/Tessaro/Tessaro.log"));

        bool identified = false;
        QObject::connect(w.get(), &TFormMain::ReaderConnected, [&] { identified = true; });
        ASSERT_TRUE(w->ConnectTo(sim.address()));
        ASSERT_TRUE(waitUntil([&] { return identified; }, 5000));
        ASSERT_TRUE(waitUntil([&] { return !comm.IsCommandPending(); }));
        comm.SendCommand("0102B0010002000000000000000000" + passwords, 1000, false);
        comm.SendCommand("0155" + key, 1000, false);
        // The console takes its lines when it is shown.
        w->SetUserMode(UserModeExpert);
        w->show();
        w->PageControl1->setCurrentIndex(TFormMain::TabConsole);
        console = w->Viewer->toPlainText().split('\n');
        w->close();
    }
    QStringList logged = readFile(logPath).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.takeFirst().startsWith("---- ")); // the date
    EXPECT_EQ(logged, console);
    const QString all = logged.join('\n');
    EXPECT_TRUE(all.contains("\t0102B001000200000000000000" + QString(20, '*'))) << all.toStdString();
    EXPECT_TRUE(all.contains("\t0155" + QString(32, '*'))) << all.toStdString();
    EXPECT_FALSE(all.contains(passwords));
    EXPECT_FALSE(all.contains(key));
    const QString settings = readFile(settingsPath);
    EXPECT_TRUE(settings.endsWith("[logging]\r\nenabled=1\r\nfile=" + logPath + "\r\n")) << settings.toStdString();
    EXPECT_LT(settings.indexOf("[update]"), settings.indexOf("[logging]"));

    // The next start logs again, into the same file; unticking stops it.
    {
        auto w = make();
        EXPECT_TRUE(w->mnuLogToFile->isChecked());
        w->ConsoleLog("after restart", 0);
        w->mnuLogToFile->trigger();
        EXPECT_FALSE(w->mnuLogToFile->isChecked());
        w->ConsoleLog("not logged", 0);
        w->close();
    }
    const QString text = readFile(logPath);
    EXPECT_TRUE(text.contains("\tafter restart\n"));
    EXPECT_FALSE(text.contains("not logged"));
    EXPECT_TRUE(readFile(settingsPath).endsWith("[logging]\r\nenabled=0\r\nfile=" + logPath + "\r\n"));
    EXPECT_EQ(prompts.texts(), QStringList({"Read configuration settings from reader now?"})); // the start-up's only box
}

// A user who never logs keeps a settings file without the logging keys.
TEST_F(MainWindowTest, NoLoggingKeysUntilLoggingIsUsed)
{
    make()->close();
    EXPECT_FALSE(readFile(settingsPath).contains("[logging]"));
}
