#pragma once
// Tessaro's main window: menus, toolbar, status bar, the page control with its
// tabs and the console. It receives the reader session (the link, the
// dispatcher, the identity, registers, panels and tag reporting, built once by
// TessaroApp) and builds its pages and side-bar panels as views of it; it reads
// the settings file when it is made and writes it when it closes.
//
// Installing a page or a side-bar panel (windows of other folders):
//  - Make the widget in TFormMain::installPages() (TFormMain.cpp) over the
//    session's parts; it runs after the frame is built and before the settings
//    are read, so the signals below already reach it. Link the widget's ui
//    target to tessaro_shell_ui.
//  - A tab page: InstallPage(TabRegisters, page) puts it in place of the empty
//    page of that tab; caption, order and visibility rules stay with the window.
//  - A side-bar panel: AddSetupPanel(panel) appends it to PanelSetup (shown by
//    "Show config sidebar"), in the order of the calls.
//  - What a page may use: Session() (Link(), Dispatcher(), Identity(),
//    Registers(), Panels(), Reporter(), Startup()), Prompts() (every question
//    and message), UserModeValue(), UpdateUI().
//  - Signals: SettingsRead(ini) once the settings file is read (read your own
//    keys), SettingsWriting(ini) right before it is written (write your keys;
//    keys nobody writes stay as they were), UIUpdated() at the end of every
//    UpdateUI (refresh what you show and enable), ReaderConnected() once the
//    start-up sequence has identified the reader after a connect.
//  - Enabling and visibility of menu items, tabs and page buttons come from
//    ApplyWindowRules (WindowRules.h) by objectName. Menu items whose handler
//    is not connected yet stay disabled: connect the handler, then
//    EnableHandledItem(item).

#include "IniFile.h"
#include "MainSettings.h"
#include "PortSelector.h"
#include "PanelRules.h"
#include "UserMode.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class ConsoleLogMenu;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class PanelSession;
class ReaderSession;
class ReplyDispatcher;
class SpectrumPage;
struct ReaderIdentity;
class TagListPage;
class TagReporter;
class TFormAbout;
class TFormComm;
class TFormDFU1;
class TFormDFU2;
class TFormR2000;
class UpdateChecker;
class FileRunner;
class UserPrompts;

struct MainWindowOptions
{
    QString settingsPath;          // Tessaro.ini
    QStringList arguments;         // command line without the program name
    QString versionFileFolder;     // base of install/Tessaro_vn.txt (the current folder)
    TFormAbout* about = nullptr;   // the splash; none when null
    int splashMs = 800;            // how long the splash stays after the window is built
    bool autoUpdateAllowed = true; // tests and benchmarks keep the network out
    FileRunner* fileRunner = nullptr; // starts a downloaded installer (default: the desktop's open action)
    // The port dialog of "Connect" (installed on the link by the window).
    std::function<std::unique_ptr<PortSelector>()> portSelectorFactory;
};

class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    enum Tab { TabTagList = 0, TabSpectrum, TabRFDebug, TabConsole, TabRegisters, TabActivity };

    TFormMain(ReaderSession& session, const MainWindowOptions& options, QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- operations the other parts use ----
    void UpdateUI();
    void ConsoleLog(const QString& text, quint32 rgb);
    void SetUserMode(int mode);
    int UserModeValue() const { return m_userMode; }
    ReaderSession& Session() { return m_session; }
    ReaderIdentity& Identity();
    TFormComm& Comm() { return m_comm; }
    UserPrompts& Prompts() { return m_prompts; }
    ReplyDispatcher& Dispatcher();
    TagReporter& Reporter();
    UpdateChecker* Updater() { return m_updater.get(); }
    const MainSettings& Settings() const { return m_settings; }
    IniFile& SettingsFile() { return m_ini; }
    ConsoleLogMenu& ConsoleLogging() { return *m_consoleLog; }
    // Writes the settings file (once; closing the window does it). False with
    // the reason when the file could not be written; the old file then stays.
    bool SaveSettings(QString* error = nullptr);

    // Puts `page` (the window takes it) in place of the empty page of `tab`.
    void InstallPage(Tab tab, QWidget* page);
    // Appends a configuration panel to the side bar (the window takes it).
    void AddSetupPanel(QWidget* panel);
    // Menu and toolbar items whose handler is not connected yet (Backup,
    // Restore, the monitor files, the firmware updates) stay disabled whatever
    // the rules say until the part that handles them calls this after
    // connecting its handler.
    void EnableHandledItem(QAction* item);

    // The port dialog of "Connect".
    void SetPortSelectorFactory(std::function<std::unique_ptr<PortSelector>()> factory);

    // Connects to `portName` with the current baud rate, protocol and address,
    // without asking (the command line's port option).
    bool ConnectTo(const QString& portName);

    // ---- handlers ----
    void mnuConnectClick();
    void mnuDisconnectClick();
    void mnuViewToolbarClick();
    void mnuViewOptionsClick();
    void mnuViewActivityClick();
    void mnuClearScreenClick();
    void btnSendCommandClick();
    void mnuHelpAboutClick();
    void mnuExitClick();
    void mnuHardwareClick();
    void OnHardwareSelect(int type);
    void mnuProtocolClick();
    void OnProtocolSelect(int index);
    void OnUserModeChanged(int mode);
    void mnuGetVersionClick();
    void mnuGetTemperatureClick();
    void mnuSetupAddressClick();
    void mnuCheckUpdateClick();
    // "Update firmware" and the toolbar's "Launch firmware update tool".
    void mnuFirmwareUpdateClick();
    void TimeoutDFUWait4Version();
    // Opens the update that fits the reader (only while the link is open).
    void StartFirmwareUpdate(bool autoStart);
    // "Update R2000 firmware".
    void mnuR2000UpdateClick();

    // ---- controls (named as the other parts and the tests know them) ----
    QMenu* mnuFile;
    QAction* mnuConnect;
    QAction* mnuDisconnect;
    QAction* mnuBackup;
    QAction* mnuRestore;
    QMenu* mnuOrda;
    QAction* mnuSaveOrvis;
    QAction* mnuOpenOrvis;
    QAction* mnuExit;
    QMenu* mnuView;
    QAction* mnuViewToolbar;
    QAction* mnuViewOptions;
    QAction* mnuViewActivity;
    QAction* mnuClearScreen;
    QMenu* mnuOptions;
    QAction* mnuCheckUpdate;
    QMenu* mnuUsermode;
    QAction* mnuGuest;
    QAction* mnuExpert;
    QAction* mnuTorve;
    QMenu* mnuHardware;
    QAction* mnuHardwareDuna;
    QAction* mnuHardwareSola;
    QAction* mnuHardwareVexa;
    QMenu* mnuProtocol;
    QAction* mnuProtocolStandard;
    QAction* mnuProtocolOsdp;
    QAction* mnuProtocolOsdpStandard;
    QAction* mnuReconnect;
    QAction* mnuGetVersion;
    QAction* mnuGetTemperature;
    QAction* mnuSetupBaudrate;
    QAction* mnuSetupAddress;
    QAction* mnuUpdateFirmware;
    QAction* mnuUpdateR2000;
    QAction* mnuFactoryReset;
    QAction* mnuLogToFile;
    QMenu* mnuHelp;
    QAction* mnuHelpAbout;

    QToolBar* ToolBar1;
    QToolButton* tbUsermode;
    QToolButton* tbHardware;
    QToolButton* tbProtocol;
    QAction* tbTxPower;
    QAction* tbFirmwareUpdate;

    QLabel* StatusPanel[4];

    QSplitter* Splitter1;
    QWidget* PanelSetup;
    QTabWidget* PageControlWarning;
    QLabel* PanelWarningTestMode;
    QTabWidget* PageControl1;
    QWidget* TabPages[6];
    TagListPage* TagList;
    QPlainTextEdit* Viewer;
    QLineEdit* EditCommand;
    QPushButton* btnSendCommand;
    TFormDFU1* FormDFU1;
    TFormDFU2* FormDFU2;
    TFormR2000* FormR2000;
    QTimer* DFUWait4Version; // one shot: the version of a connection made for an update

signals:
    void SettingsRead(const IniFile& ini);
    void SettingsWriting(IniFile& ini);
    void UIUpdated();
    void ReaderConnected();

protected:
    QMenu* createPopupMenu() override { return nullptr; } // toolbar visibility follows the View menu only
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildPages();
    void installPages();
    void wireLink();
    void ReadSettings();
    void applyCommandLine();
    void AppendConsoleLine(const QString& line, quint32 rgb);
    void FlushConsole();
    void doUpdateUI();
    void applyRuledItem(const QString& name, bool visible, bool enabled);

    ReaderSession& m_session;
    TFormComm& m_comm;
    UserPrompts& m_prompts;
    MainWindowOptions m_options;
    QPointer<TFormAbout> m_about;
    QVBoxLayout* m_setupLayout = nullptr;
    QHash<QString, QPointer<QObject>> m_ruledItems; // controls the window rules name, once looked up
    QPointer<SpectrumPage> m_spectrumPage; // its axes follow the rules

    std::unique_ptr<FileRunner> m_ownRunner;
    std::unique_ptr<UpdateChecker> m_updater;

    IniFile m_ini;
    ConsoleLogMenu* m_consoleLog = nullptr; // Options > "Log console to file ..."
    MainSettings m_settings;
    // Console lines wait here for the next flush: one edit of the viewer per
    // frame instead of one per line; a viewer not shown takes them, and
    // scrolls to the newest, when it is shown.
    struct ConsoleLine
    {
        QString text;
        quint32 rgb;
    };
    QList<ConsoleLine> m_consolePending;
    QTimer* m_consoleFlush = nullptr;
    bool m_consoleFollow = false; // the viewer has not yet scrolled to its newest line

    bool m_settingsSaved = false;
    int m_userMode = UserModeBasic;
    NonReentrantRunner m_updateRunner{[this] { doUpdateUI(); }};
};
