/*
 * Builds and runs the main window of the reader program: menus, a toolbar that reuses the menu
 * actions and submenus, four status panels, and a splitter holding a scrolling set-up column
 * beside a warning strip and six tab pages. installPages replaces placeholder tabs with pages that
 * view the ReaderSession's parts and connects them to the window's SettingsRead, SettingsWriting
 * and UIUpdated signals, so the construction order (build, install, wire, then ReadSettings)
 * decides who receives the first settings. Every state change ends in UpdateUI, which gathers
 * WindowRuleInputs, turns them into a WindowView through ApplyWindowRules and applies it by object
 * name before emitting UIUpdated. Console lines from the link are queued and written to the viewer
 * in timed batches.
 */
#include "TFormMain.h"
#include "ReaderModel.h"

#include "ActivityPage.h"
#include "RfDebug.h"
#include "RfDebugPage.h"
#include "SpectrumPage.h"
#include "SpectrumSweep.h"
#include "TagActivity.h"

#include "ConsoleLogMenu.h"
#include "CommandLine.h"
#include "ConfigFilesMenu.h"
#include "LocalVersionFile.h"
#include "ProgramVersion.h"
#include "FrequencyPanel.h"
#include "PanelController.h"
#include "PanelSession.h"
#include "PanelSetup.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "RegisterSession.h"
#include "RegistersPage.h"
#include "StartupSequence.h"
#include "TFormSelRegion.h"
#include "ReplyDispatcher.h"
#include "TFormAbout.h"
#include "TFormComm.h"
#include "TFormDFU1.h"
#include "TFormDFU2.h"
#include "TFormR2000.h"
#include "TagListPage.h"
#include "TagReporter.h"
#include "UTools.h"
#include "UVersionUpdate.h"
#include "WindowRules.h"
#include "UserPrompts.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {
// Minimum widths of the four status panels: link status (set by wireLink), reader type, firmware
// and protocol (set by doUpdateUI).
constexpr int kStatusWidths[4] = {240, 120, 150, 120};
// The console is a trace: old lines go once it holds this many.
constexpr int kConsoleMaxLines = 20000;
// Received lines reach the viewer at most this long after they were logged;
// a reader reporting tags sends a line every few ms.
constexpr int kConsoleFlushMs = 40;

// The object name matters: doUpdateUI finds actions by name through findChild, so a rule naming an
// item reaches it only if this name matches. An empty shortcut is not set, leaving the action
// without one.
QAction* addItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// Items whose handler is not connected stay visible but disabled, whatever
// the rules say, until their handler is (EnableHandledItem).
constexpr const char* kAwaitsHandler = "tessaroAwaitsHandler";

// The property is read by applyRuledItem, which keeps the action disabled while it is true.
// Clearing it does not enable the action; that waits for the next rule pass or an explicit
// setEnabled.
void markAwaitingHandler(QAction* action, bool awaiting)
{
    action->setProperty(kAwaitsHandler, awaiting);
    if (awaiting)
        action->setEnabled(false);
}

// Used for items whose slot is connected later in installPages; until then they are disabled
// whatever the rules say.
QAction* addUnhandledItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = addItem(menu, name, text);
    markAwaitingHandler(action, true);
    return action;
}
} // namespace

// The steps run in order: the menus exist before the toolbar reuses their actions and submenus,
// the placeholder tabs exist before installPages replaces them, and the pages' signal connections
// exist before ReadSettings emits SettingsRead.
TFormMain::TFormMain(ReaderSession& session, const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_comm(session.Comm())
    , m_prompts(session.Prompts())
    , m_options(options)
    , m_about(options.about)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(ProgramVersion::productName() + QStringLiteral(" v") + ProgramVersion::productVersion());

    // Without a runner from the caller the window owns one, and m_options points at it so the
    // updater always gets a valid reference.
    if (!m_options.fileRunner) {
        m_ownRunner = std::make_unique<ShellFileRunner>();
        m_options.fileRunner = m_ownRunner.get();
    }
    m_updater = std::make_unique<UpdateChecker>(m_prompts, *m_options.fileRunner);
    m_updater->setProgramVersion(ProgramVersion::fileVersion());
    m_updater->setProgramName(ProgramVersion::programBaseName());
    // Queued, so the window closes only after the updater's own slot has returned.
    connect(m_updater.get(), &UpdateChecker::quitRequested, this, &QWidget::close, Qt::QueuedConnection);

    buildMenus();
    buildToolBar();
    buildStatusBar();
    buildPages();
    installPages();
    wireLink();

    // The splash is shown before settings and geometry are loaded, so it is up while the rest of
    // start-up runs.
    if (m_about)
        m_about->ShowSplash();

    ReadSettings();
    PageControl1->setCurrentIndex(TabTagList);

    // The hide timer is started only for a visible splash; a splash closed already needs none.
    if (m_about && m_about->isVisible())
        QTimer::singleShot(m_options.splashMs, m_about.data(), &TFormAbout::HideSplash);

    // After the settings, so a user mode given on the command line replaces the stored view; a
    // port option only queues its connect. The update timer runs only if both the stored setting
    // and the caller's options allow it.
    applyCommandLine();
    if (m_settings.autoUpdateCheck && m_options.autoUpdateAllowed)
        m_updater->StartAutoUpdateTimer();
    UpdateUI();
}

// SaveSettings here is skipped when closeEvent already saved, even if that save failed, because
// SaveSettings sets the flag first.
TFormMain::~TFormMain()
{
    // The window may go without being closed (the program ends otherwise).
    if (!m_settingsSaved)
        SaveSettings();
    // The session outlives the window: nothing of it may call back into it.
    m_session.Registers().regions().setChooser(nullptr);
    // These hooks were set in installPages with this window captured, so they are cleared before
    // the window is gone.
    m_session.Panels().controller().setCustomerCodeEditor({});
    m_session.Startup().parts().startFirmwareUpdate = {};
    m_comm.disconnect(this);
    m_session.disconnect(this);
    m_session.Dispatcher().disconnect(this);
}

// Forwarders to the session's parts; the window holds no copies.
ReaderIdentity& TFormMain::Identity() { return m_session.Identity(); }
ReplyDispatcher& TFormMain::Dispatcher() { return m_session.Dispatcher(); }
TagReporter& TFormMain::Reporter() { return m_session.Reporter(); }

// ---- building the window ------------------------------------------------------------

void TFormMain::buildMenus()
{
    // The ampersand gives the menu its Alt mnemonic.
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuConnect = addItem(mnuFile, "mnuConnect", QStringLiteral("Connect"), QKeySequence(Qt::Key_F2));
    mnuDisconnect = addItem(mnuFile, "mnuDisconnect", QStringLiteral("Disconnect"), QKeySequence(Qt::SHIFT | Qt::Key_F2));
    mnuFile->addSeparator();
    // Backup, restore and the ORvis items stay disabled until installPages hands them to
    // ConfigFilesMenu and EnableHandledItem clears their mark.
    mnuBackup = addUnhandledItem(mnuFile, "mnuBackup", QStringLiteral("Backup   (receive + save-file)"));
    mnuRestore = addUnhandledItem(mnuFile, "mnuRestore", QStringLiteral("Restore   (open-file + send)"));
    mnuOrda = mnuFile->addMenu(QStringLiteral("Torve ORDA"));
    mnuOrda->setObjectName(QStringLiteral("mnuOrda"));
    mnuSaveOrvis = addUnhandledItem(mnuOrda, "mnuSaveOrvis", QStringLiteral("Save ORvis config file"));
    mnuOpenOrvis = addUnhandledItem(mnuOrda, "mnuOpenOrvis", QStringLiteral("Open ORvis config file"));
    mnuFile->addSeparator();
    mnuExit = addItem(mnuFile, "mnuExit", QStringLiteral("Exit"));
    connect(mnuConnect, &QAction::triggered, this, &TFormMain::mnuConnectClick);
    connect(mnuDisconnect, &QAction::triggered, this, &TFormMain::mnuDisconnectClick);
    connect(mnuExit, &QAction::triggered, this, &TFormMain::mnuExitClick);

    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    // Checked by default; ReadSettings then sets it from the stored settings.
    mnuViewToolbar = addItem(mnuView, "mnuViewToolbar", QStringLiteral("Show toolbar"));
    mnuViewToolbar->setCheckable(true);
    mnuViewToolbar->setChecked(true);
    mnuViewOptions = addItem(mnuView, "mnuViewOptions", QStringLiteral("Show config sidebar"), QKeySequence(Qt::Key_F11));
    mnuViewOptions->setCheckable(true);
    mnuViewActivity = addItem(mnuView, "mnuViewActivity", QStringLiteral("Show activity graph"));
    mnuViewActivity->setCheckable(true);
    mnuView->addSeparator();
    mnuClearScreen = addItem(mnuView, "mnuClearScreen", QStringLiteral("Clear screen"),
                             QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The check mark toggles before the handler runs.
    connect(mnuViewToolbar, &QAction::triggered, this, &TFormMain::mnuViewToolbarClick);
    // Each view toggle only re-runs the rules, which read the check marks in doUpdateUI.
    connect(mnuViewOptions, &QAction::triggered, this, &TFormMain::mnuViewOptionsClick);
    connect(mnuViewActivity, &QAction::triggered, this, &TFormMain::mnuViewActivityClick);
    connect(mnuClearScreen, &QAction::triggered, this, &TFormMain::mnuClearScreenClick);

    mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuCheckUpdate = addItem(mnuOptions, "mnuCheckUpdate", QStringLiteral("Check for software update"));
    connect(mnuCheckUpdate, &QAction::triggered, this, &TFormMain::mnuCheckUpdateClick);
    mnuOptions->addSeparator();

    // The group makes the three modes exclusive. Each item's data is its tag in list order (Basic
    // 0, Expert 1, Torve 2), and SetUserMode uses the tag as an index into the same order, so F9
    // gives tag 1 and checks Expert.
    mnuUsermode = mnuOptions->addMenu(QStringLiteral("Usermode"));
    mnuUsermode->setObjectName(QStringLiteral("mnuUsermode"));
    auto* modes = new QActionGroup(this);
    mnuGuest = addItem(mnuUsermode, "mnuGuest", QStringLiteral("Basic"));
    mnuExpert = addItem(mnuUsermode, "mnuExpert", QStringLiteral("Expert"), QKeySequence(Qt::Key_F9));
    mnuTorve = addItem(mnuUsermode, "mnuTorve", QStringLiteral("Torve"));
    int tag = 0;
    for (QAction* a : {mnuGuest, mnuExpert, mnuTorve}) {
        a->setCheckable(true);
        a->setData(tag++);
        modes->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { OnUserModeChanged(a->data().toInt()); });
    }
    // Basic is the start-up check; applyCommandLine can move it.
    mnuGuest->setChecked(true);

    mnuHardware = mnuOptions->addMenu(QStringLiteral("Reader model"));
    mnuHardware->setObjectName(QStringLiteral("mnuHardware"));
    auto* models = new QActionGroup(this);
    // ExclusiveOptional lets the group have no checked item, which mnuHardwareClick relies on when
    // the reader type matches no item.
    models->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    mnuHardwareDuna = addItem(mnuHardware, "mnuHardwareDuna", QStringLiteral("tRELL Duna"));
    mnuHardwareSola = addItem(mnuHardware, "mnuHardwareSola", QStringLiteral("tRELL Sola"));
    mnuHardwareVexa = addItem(mnuHardware, "mnuHardwareVexa", QStringLiteral("tRELL Vexa"));
    // Each item's data is the reader type handed to OnHardwareSelect.
    mnuHardwareDuna->setData(int(kReaderDuna));
    mnuHardwareSola->setData(int(kReaderSola));
    mnuHardwareVexa->setData(int(kReaderVexa));
    for (QAction* a : {mnuHardwareDuna, mnuHardwareSola, mnuHardwareVexa}) {
        a->setCheckable(true);
        models->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { OnHardwareSelect(a->data().toInt()); });
    }
    // The checks are synced from the session's identity each time the menu opens, since the reader
    // type may change when a reader identifies itself.
    connect(mnuHardware, &QMenu::aboutToShow, this, &TFormMain::mnuHardwareClick);

    mnuProtocol = mnuOptions->addMenu(QStringLiteral("Protocol"));
    mnuProtocol->setObjectName(QStringLiteral("mnuProtocol"));
    auto* protocols = new QActionGroup(this);
    mnuProtocolStandard = addItem(mnuProtocol, "mnuProtocolStandard", QStringLiteral("STANDARD"));
    mnuProtocolOsdp = addItem(mnuProtocol, "mnuProtocolOsdp", QStringLiteral("OSDP"));
    // OSDP as the standard has it, for conforming devices (the maker's
    // readers take the plain OSDP item).
    mnuProtocolOsdpStandard = addItem(mnuProtocol, "mnuProtocolOsdpStandard", QStringLiteral("OSDP (standard sequence)"));
    // OnProtocolSelect tells the items apart by these values; the third is a menu value rather
    // than a protocol of its own.
    mnuProtocolStandard->setData(kProtocolStandard);
    mnuProtocolOsdp->setData(kProtocolOsdp);
    mnuProtocolOsdpStandard->setData(kProtocolOsdpStandardItem);
    for (QAction* a : {mnuProtocolStandard, mnuProtocolOsdp, mnuProtocolOsdpStandard}) {
        a->setCheckable(true);
        protocols->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { OnProtocolSelect(a->data().toInt()); });
    }
    // As with the reader model, the checks are rebuilt from the link's state whenever the menu
    // opens.
    connect(mnuProtocol, &QMenu::aboutToShow, this, &TFormMain::mnuProtocolClick);
    // Unattended sites: a lost link (adapter pulled, reader restarted) is
    // opened again without a click.
    mnuReconnect = addItem(mnuOptions, "mnuReconnect", QStringLiteral("Reconnect automatically"));
    mnuReconnect->setCheckable(true);
    // Bound to toggled rather than triggered, so the setChecked calls that sync the check from the
    // link also pass the value back to SetAutoReconnect.
    connect(mnuReconnect, &QAction::toggled, this, [this](bool on) { m_comm.SetAutoReconnect(on); });
    // Re-synced on every open, since the link's setting may also come from the stored settings.
    connect(mnuOptions, &QMenu::aboutToShow, this, [this] { mnuReconnect->setChecked(m_comm.AutoReconnect()); });

    mnuOptions->addSeparator();
    mnuGetVersion = addItem(mnuOptions, "mnuGetVersion", QStringLiteral("Get firmware version"));
    mnuGetTemperature = addItem(mnuOptions, "mnuGetTemperature", QStringLiteral("Get reader temperature"));
    connect(mnuGetVersion, &QAction::triggered, this, &TFormMain::mnuGetVersionClick);
    connect(mnuGetTemperature, &QAction::triggered, this, &TFormMain::mnuGetTemperatureClick);
    mnuOptions->addSeparator();
    // Connected in installPages, which clears its mark there.
    mnuSetupBaudrate = addUnhandledItem(mnuOptions, "mnuSetupBaudrate", QStringLiteral("Setup baudrate"));
    mnuSetupAddress = addItem(mnuOptions, "mnuSetupAddress", QStringLiteral("Setup OSDP device address"));
    connect(mnuSetupAddress, &QAction::triggered, this, &TFormMain::mnuSetupAddressClick);
    mnuOptions->addSeparator();
    mnuUpdateFirmware = addUnhandledItem(mnuOptions, "mnuUpdateFirmware", QStringLiteral("Update firmware"));
    mnuUpdateR2000 = addUnhandledItem(mnuOptions, "mnuUpdateR2000", QStringLiteral("Update R2000 firmware"));
    mnuOptions->addSeparator();
    mnuFactoryReset = addUnhandledItem(mnuOptions, "mnuFactoryReset", QStringLiteral("Reset to factory defaults"));
    mnuOptions->addSeparator();
    // The console log file goes next to the settings file, or into the home folder when no
    // settings path is given.
    const QString settingsFolder = m_options.settingsPath.isEmpty() ? QDir::homePath()
                                                                    : QFileInfo(m_options.settingsPath).absolutePath();
    m_consoleLog = new ConsoleLogMenu(mnuOptions, this, m_prompts, settingsFolder + QStringLiteral("/Tessaro.log"));
    // The log item is owned by ConsoleLogMenu; this pointer only names it for the window.
    mnuLogToFile = m_consoleLog->item();

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpAbout = addItem(mnuHelp, "mnuHelpAbout", QStringLiteral("About"));
    connect(mnuHelpAbout, &QAction::triggered, this, &TFormMain::mnuHelpAboutClick);
}

void TFormMain::buildToolBar()
{
    // Fixed toolbar; its visibility follows the View item through doUpdateUI.
    ToolBar1 = new QToolBar(QStringLiteral("Toolbar"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    QStyle* s = style();
    // The toolbar shows the same connect and disconnect actions as the File menu, so a rule that
    // disables one disables both.
    mnuConnect->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    mnuDisconnect->setIcon(s->standardIcon(QStyle::SP_MediaStop));
    ToolBar1->addAction(mnuConnect);
    ToolBar1->addAction(mnuDisconnect);
    ToolBar1->addSeparator();

    // Each drop-down opens the very menu of the Options menu on a click (InstantPopup), so that
    // menu's aboutToShow sync also runs when it is opened from the toolbar.
    auto dropDown = [this](const char* name, const QString& text, QMenu* menu, QStyle::StandardPixmap icon) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setIcon(style()->standardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(menu);
        ToolBar1->addWidget(button);
        return button;
    };
    tbUsermode = dropDown("tbUsermode", QStringLiteral("Usermode"), mnuUsermode, QStyle::SP_FileDialogDetailedView);
    tbHardware = dropDown("tbHardware", QStringLiteral("Reader model"), mnuHardware, QStyle::SP_ComputerIcon);
    tbProtocol = dropDown("tbProtocol", QStringLiteral("Protocol"), mnuProtocol, QStyle::SP_DriveNetIcon);
    ToolBar1->addSeparator();

    // Starts with the "on" icon; doUpdateUI swaps it when the rules report power off.
    tbTxPower = ToolBar1->addAction(s->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("TX power on / off"));
    tbTxPower->setObjectName(QStringLiteral("tbTxPower"));
    // Both buttons stay disabled until installPages connects them.
    markAwaitingHandler(tbTxPower, true);
    tbFirmwareUpdate =
        ToolBar1->addAction(s->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Launch firmware update tool"));
    tbFirmwareUpdate->setObjectName(QStringLiteral("tbFirmwareUpdate"));
    markAwaitingHandler(tbFirmwareUpdate, true);
}

void TFormMain::buildStatusBar()
{
    // Panel i is reached by index elsewhere, so the order of creation fixes each panel's meaning.
    for (int i = 0; i < 4; ++i) {
        StatusPanel[i] = new QLabel(this);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The classic widths are the least; a wider font must not cut a text.
        StatusPanel[i]->setMinimumWidth(kStatusWidths[i]);
        statusBar()->addWidget(StatusPanel[i]);
    }
    statusBar()->setSizeGripEnabled(true);
}

void TFormMain::buildPages()
{
    // Panes cannot be collapsed to zero by dragging; hiding the set-up column goes through
    // setVisible in doUpdateUI.
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);

    // The configuration panels (AddSetupPanel) stack here; the column
    // scrolls when they are taller than the window.
    auto* setupScroll = new QScrollArea(Splitter1);
    // The column follows the viewport width and scrolls only vertically.
    setupScroll->setWidgetResizable(true);
    setupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // PanelSetup is the scroll area itself, so hiding it hides the whole column with its scroll
    // bar.
    PanelSetup = setupScroll;
    PanelSetup->setObjectName(QStringLiteral("PanelSetup"));
    PanelSetup->setMinimumWidth(220);
    auto* setupColumn = new QWidget;
    setupColumn->setObjectName(QStringLiteral("PanelSetupColumn"));
    m_setupLayout = new QVBoxLayout(setupColumn);
    m_setupLayout->setContentsMargins(2, 2, 2, 2);
    // This stretch is kept last: AddSetupPanel inserts each panel just before it, which packs the
    // panels at the top.
    m_setupLayout->addStretch();
    setupScroll->setWidget(setupColumn);

    auto* right = new QWidget(Splitter1);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);

    // The warning strip is a one-tab widget over the pages, hidden until the rules report
    // warningPageShown; the region warning panel is added to the same page in installPages.
    PageControlWarning = new QTabWidget(right);
    PageControlWarning->setObjectName(QStringLiteral("PageControlWarning"));
    PanelWarningTestMode = new QLabel(QStringLiteral("TESTMODE is enabled !"));
    PanelWarningTestMode->setObjectName(QStringLiteral("PanelWarningTestMode"));
    PanelWarningTestMode->setAlignment(Qt::AlignCenter);
    PanelWarningTestMode->setStyleSheet(QStringLiteral("QLabel { background: #ffd23f; font-weight: bold; padding: 4px; }"));
    auto* warningPage = new QWidget;
    auto* warningLayout = new QVBoxLayout(warningPage);
    warningLayout->setContentsMargins(2, 2, 2, 2);
    warningLayout->addWidget(PanelWarningTestMode);
    PageControlWarning->addTab(warningPage, QStringLiteral("Warning:"));
    PageControlWarning->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Both start hidden; doUpdateUI shows the test-mode label and the strip separately.
    PanelWarningTestMode->setVisible(false);
    PageControlWarning->setVisible(false);
    rightLayout->addWidget(PageControlWarning);

    // Stretch 1 gives the pages all the height the warning strip does not take.
    PageControl1 = new QTabWidget(right);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    rightLayout->addWidget(PageControl1, 1);

    // The tag list is the window's own page; InstallPage never replaces it.
    TagList = new TagListPage(&m_session.Reporter());
    TagList->setPrompts(&m_prompts);
    TabPages[TabTagList] = TagList;

    // Names and captions are in tab-index order (TabTagList first, TabActivity last), the range
    // InstallPage checks.
    const char* names[6] = {"TabTagList", "TabSpectrum", "TabRFDebug", "TabConsole", "TabRegisters", "TabActivity"};
    const QString captions[6] = {QStringLiteral("Tag list"), QStringLiteral("Spectrum"), QStringLiteral("RF Debug"),
                                 QStringLiteral("Console"), QStringLiteral("Registers"), QStringLiteral("Tag activity")};
    // Plain placeholders for tabs 1 to 5; installPages replaces each except the console, which is
    // filled below.
    for (int i = 1; i < 6; ++i)
        TabPages[i] = new QWidget;
    for (int i = 0; i < 6; ++i) {
        // InstallPage gives these names to a replacement page that has none.
        TabPages[i]->setObjectName(QLatin1String(names[i]));
        PageControl1->addTab(TabPages[i], captions[i]);
    }

    // Console: the trace of the link and a command line.
    auto* console = new QVBoxLayout(TabPages[TabConsole]);
    console->setContentsMargins(2, 2, 2, 2);
    // The console viewer shows the link's trace; lines reach it only through FlushConsole.
    Viewer = new QPlainTextEdit(TabPages[TabConsole]);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->setReadOnly(true);
    Viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    Viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The document drops its oldest lines beyond kConsoleMaxLines, so the trace cannot grow
    // without limit.
    Viewer->setMaximumBlockCount(kConsoleMaxLines);
    Viewer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setBold(true);
    Viewer->setFont(mono);
    // The filter lets eventFilter flush queued lines when the viewer is shown.
    Viewer->installEventFilter(this);
    console->addWidget(Viewer, 1);
    // Single shot, restarted by AppendConsoleLine only when idle, so a flood of lines gives at
    // most one flush every kConsoleFlushMs.
    m_consoleFlush = new QTimer(this);
    m_consoleFlush->setSingleShot(true);
    m_consoleFlush->setInterval(kConsoleFlushMs);
    connect(m_consoleFlush, &QTimer::timeout, this, &TFormMain::FlushConsole);
    auto* commandRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Command"), TabPages[TabConsole]);
    label->setObjectName(QStringLiteral("lblCommand"));
    EditCommand = new QLineEdit(TabPages[TabConsole]);
    EditCommand->setObjectName(QStringLiteral("EditCommand"));
    btnSendCommand = new QPushButton(QStringLiteral("Send"), TabPages[TabConsole]);
    btnSendCommand->setObjectName(QStringLiteral("btnSendCommand"));
    commandRow->addWidget(label);
    commandRow->addWidget(EditCommand, 1);
    commandRow->addWidget(btnSendCommand);
    console->addLayout(commandRow);
    connect(btnSendCommand, &QPushButton::clicked, this, &TFormMain::btnSendCommandClick);
    // Return in the command field sends just as the button does.
    connect(EditCommand, &QLineEdit::returnPressed, this, &TFormMain::btnSendCommandClick);

    Splitter1->addWidget(PanelSetup);
    Splitter1->addWidget(right);
    // The set-up column keeps its width when the window grows; the pages take the rest.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({260, 540});
    setCentralWidget(Splitter1);
}

void TFormMain::installPages()
{
    // Views of the session's parts; pages of other folders are made here too
    // (see TFormMain.h).

    // RF diagnostics. The sweep reads its settings before the stored region
    // is applied, which may fit its range.
    SpectrumSweep& sweep = m_session.Sweep();
    // Both are captured by reference in the tab-change lambda below; they are session parts and
    // outlive the window.
    RfDebug& rfDebug = m_session.RFDebug();
    m_spectrumPage = new SpectrumPage(sweep, m_prompts);
    InstallPage(TabSpectrum, m_spectrumPage);
    InstallPage(TabRFDebug, new RfDebugPage(rfDebug));
    InstallPage(TabActivity, new ActivityPage(m_session.Activity()));
    // Connected before the constructor calls ReadSettings, so the sweep receives the first
    // SettingsRead.
    connect(this, &TFormMain::SettingsRead, &sweep, &SpectrumSweep::loadSettings);
    connect(this, &TFormMain::SettingsWriting, &sweep, &SpectrumSweep::saveSettings);
    // Changing to the tag list stops a running sweep and RF debug stream.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this, &sweep, &rfDebug](int index) {
        // Only a change to the tag list while connected does anything. A sweep and an RF debug
        // stream are stopped independently, each only if running.
        if (index != TabTagList || !m_comm.IsConnected())
            return;
        if (sweep.running())
            sweep.btnSweepStopClick();
        if (rfDebug.running())
            rfDebug.btnRFDebugStopClick();
        UpdateUI();
    });

    // Registers and regions: the "Registers" page, the region dialog of the
    // set-up and the region warning.
    RegisterSession& registers = m_session.Registers();
    ReaderIdentity& identity = m_session.Identity();
    // The dialog gets a function, not a value, so it reads the reader type current when it runs.
    auto* regionDialog = new TFormSelRegion(registers.regions().regions(),
                                            [&identity] { return int(identity.ReaderType); }, this);
    // The session keeps this dialog as its chooser; the destructor clears it.
    registers.regions().setChooser(regionDialog);
    auto* registersPage = new RegistersPage(registers.table(), registers.io());
    InstallPage(TabRegisters, registersPage);
    // On each settings read, the first three register grid columns take their stored widths.
    connect(this, &TFormMain::SettingsRead, registersPage, [this, registersPage] {
        for (int i = 0; i < 3; ++i)
            registersPage->GridRegs->setColumnWidth(i, m_settings.gridRegsColWidth[size_t(i)]);
    });
    // The region warning goes into the layout of the warning page, under the test-mode label; it
    // is added only if that layout is a box layout.
    if (auto* warnings = qobject_cast<QBoxLayout*>(PanelWarningTestMode->parentWidget()->layout()))
        warnings->addWidget(new RegionWarningPanel(registers.regions()));
    connect(this, &TFormMain::SettingsRead, &registers, &RegisterSession::loadSettings);
    // After every rule pass the regions get the window's user mode, and only when it differs from
    // theirs.
    connect(this, &TFormMain::UIUpdated, &registers, [this, &registers] {
        if (registers.regions().userMode() != m_userMode)
            registers.regions().setUserMode(m_userMode);
    });

    // The configuration side bar over the session's panel values, with the
    // frequency panel docked in its place.
    PanelSession& panels = m_session.Panels();
    // The global-scope qualifier picks the set-up panel type over this class's member of the same
    // name.
    auto* sidebar = new ::PanelSetup(panels, m_session.Link(), m_prompts);
    auto* frequency = new FrequencyPanel(registers.regions(), registers.io());
    auto* frequencyInner = new QWidget;
    frequencyInner->setObjectName(QStringLiteral("PanelFrequency2"));
    auto* frequencyBox = new QVBoxLayout(frequencyInner);
    frequencyBox->setContentsMargins(0, 0, 0, 0);
    frequencyBox->addWidget(frequency);
    sidebar->dockPanel(QStringLiteral("CPanelFrequency"), QStringLiteral("Frequency"), frequencyInner);
    sidebar->setUpdateUi([this] { UpdateUI(); });
    // The sidebar calls this whenever it applies its rules, so each pass reads the link, identity
    // and regions afresh.
    sidebar->setRuleInputs([this, &registers, &identity] {
        PanelRuleInputs in;
        in.userMode = m_userMode;
        in.connected = m_comm.IsOpen();
        in.osdp = m_comm.IsOsdp();
        in.readerType = identity.ReaderType;
        in.firmware = identity.FirmwareVersion;
        in.regionConfigured = registers.regions().regionConfigured();
        return in;
    });
    // After every window rule pass the sidebar and the frequency panel apply their own rules to
    // the same link state.
    connect(this, &TFormMain::UIUpdated, sidebar, [this, sidebar, frequency] {
        sidebar->applyRules();
        frequency->applyRules(m_comm.IsOpen());
    });
    // Clears the rule cache, so the sidebar's controls are looked up again on the next pass.
    AddSetupPanel(sidebar);

    // Backup and restore files and the monitor files of the File menu.
    auto* configFiles = new ConfigFilesMenu(m_session.Files(), m_prompts, this);
    configFiles->setUpdateUi([this] { UpdateUI(); });
    configFiles->attach({mnuBackup, mnuRestore, mnuSaveOrvis, mnuOpenOrvis});
    // Each call clears the item's mark and runs a rule pass, which enables the item when the rules
    // allow.
    for (QAction* item : {mnuBackup, mnuRestore, mnuSaveOrvis, mnuOpenOrvis})
        EnableHandledItem(item);

    // The whole-reader operations of the Options menu and the toolbar.
    PanelController* controller = &panels.controller();
    // These handlers drive the panel controller and refresh the window, since the operations
    // change panel values the rules read.
    connect(mnuSetupBaudrate, &QAction::triggered, this, [this, controller] {
        controller->mnuChangeBaudrateClick();
        UpdateUI();
    });
    connect(mnuFactoryReset, &QAction::triggered, this, [this, controller] {
        controller->mnuResetRegsClick();
        UpdateUI();
    });
    connect(tbTxPower, &QAction::triggered, this, [this, controller] {
        controller->btnPowerToggleClick();
        UpdateUI();
    });
    // Marks are cleared but the items stay disabled; the lines at the end of this method enable
    // two of them directly.
    for (QAction* item : {mnuSetupBaudrate, mnuFactoryReset, tbTxPower})
        markAwaitingHandler(item, false);

    // The reader firmware update: its dialog, its settings key, the menu item
    // and the toolbar button, and the start-up sequence's recommendation.
    FormDFU1 = new TFormDFU1(m_session, this);
    connect(this, &TFormMain::SettingsRead, FormDFU1, &TFormDFU1::ReadSettings);
    connect(this, &TFormMain::SettingsWriting, FormDFU1, &TFormDFU1::WriteSettings);
    // The long-range model's: its firmware (.tfw) and its R2000 module.
    FormDFU2 = new TFormDFU2(m_session, this);
    connect(this, &TFormMain::SettingsRead, FormDFU2, &TFormDFU2::ReadSettings);
    connect(this, &TFormMain::SettingsWriting, FormDFU2, &TFormDFU2::WriteSettings);
    FormR2000 = new TFormR2000(m_session, this);
    connect(mnuUpdateR2000, &QAction::triggered, this, &TFormMain::mnuR2000UpdateClick);
    EnableHandledItem(mnuUpdateR2000); // the window rules say when it is live
    // One-second single shot used by mnuFirmwareUpdateClick to wait for the version after
    // connecting.
    DFUWait4Version = new QTimer(this);
    DFUWait4Version->setObjectName(QStringLiteral("DFUWait4Version"));
    DFUWait4Version->setInterval(1000);
    DFUWait4Version->setSingleShot(true);
    connect(DFUWait4Version, &QTimer::timeout, this, &TFormMain::TimeoutDFUWait4Version);
    // Lets the start-up sequence open the update dialog; cleared in the destructor.
    m_session.Startup().parts().startFirmwareUpdate = [this](bool autoStart) { StartFirmwareUpdate(autoStart); };
    connect(mnuUpdateFirmware, &QAction::triggered, this, &TFormMain::mnuFirmwareUpdateClick);
    connect(tbFirmwareUpdate, &QAction::triggered, this, &TFormMain::mnuFirmwareUpdateClick);
    tbFirmwareUpdate->setToolTip(QStringLiteral("Update firmware"));
    // Usable without a link too: they offer to connect.
    for (QAction* item : {mnuUpdateFirmware, tbFirmwareUpdate}) {
        // Cleared and enabled directly here.
        markAwaitingHandler(item, false);
        item->setEnabled(true);
    }
    // Usable without a reader too: the reset then only resets the controls,
    // the toggle does nothing.
    mnuFactoryReset->setEnabled(true);
    tbTxPower->setEnabled(true);
}

// Only the spectrum, RF debug, registers and activity tabs can be replaced; a null page or other
// tab is ignored. The new page takes the old caption and place, and the old page's object name if
// it has none. For example, InstallPage(TabSpectrum, page) leaves a page named "TabSpectrum" under
// the caption "Spectrum".
void TFormMain::InstallPage(Tab tab, QWidget* page)
{
    // The tag list and the console are this window's own.
    if (!page || tab == TabTagList || tab == TabConsole || tab < 0 || tab > TabActivity)
        return;
    const QString caption = PageControl1->tabText(tab);
    const bool current = PageControl1->currentIndex() == tab;
    if (page->objectName().isEmpty())
        page->setObjectName(TabPages[tab]->objectName());
    QWidget* old = TabPages[tab];
    // The cache also holds names that were not found, stored as null, so it must be cleared both
    // for pointers into the page about to be deleted and for controls the new page brings.
    m_ruledItems.clear(); // the rules' controls may live on it
    PageControl1->removeTab(tab);
    PageControl1->insertTab(tab, page, caption);
    TabPages[tab] = page;
    // Deleted only after the tab is removed and the cache is cleared, so no pointer to it is left.
    delete old;
    // Removing the current tab moves the selection elsewhere; it is put back when the replaced tab
    // was current.
    if (current)
        PageControl1->setCurrentIndex(tab);
    UpdateUI();
}

// The cache is cleared for the same reason as in InstallPage: names of this panel's controls may
// have been cached as not found. A null panel only clears the cache.
void TFormMain::AddSetupPanel(QWidget* panel)
{
    m_ruledItems.clear(); // the rules' controls may live in it
    if (panel)
        m_setupLayout->insertWidget(m_setupLayout->count() - 1, panel); // above the closing stretch
}

void TFormMain::wireLink()
{
    // A port selector given by the caller reaches the link before any connect.
    if (m_options.portSelectorFactory)
        m_comm.SetPortSelectorFactory(m_options.portSelectorFactory);
    // Each line goes both to the viewer's queue and to the log file menu.
    connect(&m_comm, &TFormComm::ConsoleLine, this, &TFormMain::AppendConsoleLine);
    connect(&m_comm, &TFormComm::ConsoleLine, m_consoleLog, &ConsoleLogMenu::appendLine);
    connect(&m_comm, &TFormComm::StatusChanged, StatusPanel[0], &QLabel::setText);
    connect(&m_session, &ReaderSession::UpdateUIRequested, this, &TFormMain::UpdateUI);
    connect(&m_session, &ReaderSession::ReaderIdentified, this, &TFormMain::ReaderConnected);
    // The status signal fires on changes only; this sets the text the link has now.
    StatusPanel[0]->setText(m_comm.StatusText());
}

// ---- settings -----------------------------------------------------------------------

void TFormMain::ReadSettings()
{
    // An empty path means no settings file: defaults are used and SaveSettings later writes
    // nothing.
    m_ini.setPath(m_options.settingsPath);
    if (!m_options.settingsPath.isEmpty()) {
        // The folder is created so that the file can be written on exit even on a first run.
        QDir().mkpath(QFileInfo(m_options.settingsPath).absolutePath());
        // An unreadable file leaves the defaults; it is not overwritten unless
        // the program can write it at the end.
        m_ini.load();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 by 768 area stands in for the screen's available area.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    m_settings = ReadMainSettings(m_ini, area);

    // The normal geometry is set before maximizing, so a restore returns to the stored size.
    setGeometry(m_settings.normalGeometry);
    if (m_settings.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    mnuViewToolbar->setChecked(m_settings.toolbar);
    mnuViewOptions->setChecked(m_settings.sidebar);
    // Only a stored type the identity accepts replaces the current reader type.
    m_session.Identity().setReaderTypeIfKnown(m_settings.hardware);

    m_comm.LoadSettings(m_ini);
    mnuReconnect->setChecked(m_comm.AutoReconnect());
    UpdateSettings update;
    update.load(m_ini);
    m_updater->setSettings(update);
    TagList->loadSettings(m_ini);
    m_consoleLog->load(m_ini);
    // Emitted after the window's own parts have loaded, so the pages connected in installPages
    // read the same file.
    emit SettingsRead(m_ini);
    UpdateUI();
}

// The flag is set first, so neither closeEvent nor the destructor saves again, even when this
// write fails.
bool TFormMain::SaveSettings(QString* error)
{
    m_settingsSaved = true;
    m_settings.maximized = isMaximized();
    // When maximized, minimized or full screen the restored geometry is stored, not the
    // screen-filling one.
    m_settings.normalGeometry = (isMaximized() || isMinimized() || isFullScreen()) ? normalGeometry() : geometry();
    m_settings.sidebar = mnuViewOptions->isChecked();
    m_settings.toolbar = mnuViewToolbar->isChecked();
    m_settings.hardware = m_session.Identity().ReaderType;
    // In the order of a complete file, so that a first file has its sections in that order.
    WriteMainSettings(m_ini, m_settings);
    TagList->saveSettings(m_ini);
    WriteMissingGridRegsKeys(m_ini);
    m_comm.SaveSettings(m_ini);
    WriteMissingLaterKeys(m_ini);
    // "region" of [spectrum] is written after the section exists, so that a
    // first file keeps the order of a complete one; so are the pages' keys.
    m_session.Registers().saveSettings(m_ini);
    emit SettingsWriting(m_ini);
    m_updater->settings().save(m_ini);
    m_consoleLog->save(m_ini);
    // Without a path every section is still filled in memory, but nothing is written, which counts
    // as success.
    if (m_ini.path().isEmpty())
        return true;
    QString reason;
    // On failure the caller gets a message naming the file with native separators.
    if (m_ini.save(&reason))
        return true;
    if (error)
        *error = QStringLiteral("Error: failed to write settings file ") + QDir::toNativeSeparators(m_ini.path());
    return false;
}

void TFormMain::applyCommandLine()
{
    // Options are applied in the order given, so the last user-mode option wins.
    for (const CommandLineOption& option : ParseCommandLine(m_options.arguments)) {
        switch (option.kind) {
        case CommandLineOption::Kind::Torve: SetUserMode(UserModeTorve); break;
        case CommandLineOption::Kind::Expert: SetUserMode(UserModeExpert); break;
        // The version file goes to the given folder, or the current directory when none is set; a
        // write failure is reported as an error prompt.
        case CommandLineOption::Kind::CreateVersionFile: {
            const QString folder = m_options.versionFileFolder.isEmpty() ? QDir::currentPath()
                                                                         : m_options.versionFileFolder;
            QString error;
            if (!WriteLocalVersionFile(LocalVersionFilePath(folder, ProgramVersion::programBaseName()),
                                       ProgramVersion::fileVersion(), &error))
                m_prompts.error(error);
            break;
        }
        case CommandLineOption::Kind::Port: {
            // Once the window is up and the event loop runs.
            const QString port = option.value;
            // Deferred to the event loop, so the connect runs after the window is built and shown.
            QTimer::singleShot(0, this, [this, port] { ConnectTo(port); });
            break;
        }
        }
    }
}

// ---- the window's life --------------------------------------------------------------

void TFormMain::showEvent(QShowEvent* event)
{
    // The main window is shown after the splash, so the splash is raised again to stay on top.
    QMainWindow::showEvent(event);
    if (m_about && m_about->isVisible())
        m_about->raise();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // The link is closed before saving; a failed save shows an error but the window still closes.
    m_comm.Disconnect(true);
    QString error;
    if (!m_settingsSaved && !SaveSettings(&error))
        m_prompts.error(error);
    event->accept();
}

// ---- UpdateUI -----------------------------------------------------------------------

void TFormMain::UpdateUI()
{
    // Its own changes may ask for it again: at most one more pass afterwards
    // instead of nesting.
    m_updateRunner.run();
}

// One rule pass: the state is read into WindowRuleInputs, ApplyWindowRules turns it into a
// WindowView, and the view is applied to the status bar, the spectrum axes, every named item and
// the panels.
void TFormMain::doUpdateUI()
{
    WindowRuleInputs in;
    in.userMode = m_userMode;
    in.connected = m_comm.IsOpen();
    in.reconnecting = m_comm.Reconnecting();
    in.osdp = m_comm.IsOsdp();
    in.identity = m_session.Identity();
    in.showToolbar = mnuViewToolbar->isChecked();
    in.showSidebar = mnuViewOptions->isChecked();
    in.showActivity = mnuViewActivity->isChecked();
    in.testModeWarning = m_session.Dispatcher().testModeWarning();
    in.txPowerOn = m_session.Panels().values().checked(QStringLiteral("chkRunPower"));
    in.regionWarning = m_session.Registers().regions().regionWarningVisible();
    in.sweepRunning = m_session.Sweep().running();
    in.sweepFrequenciesValid = m_session.Sweep().frequenciesValid();
    in.rfDebugRunning = m_session.RFDebug().running();
    const WindowView view = ApplyWindowRules(in);

    // Panels 1 to 3 are the rules' texts; panel 0 belongs to the link.
    StatusPanel[3]->setText(view.statusProtocol);
    StatusPanel[2]->setText(view.statusFirmware);
    StatusPanel[1]->setText(view.statusReaderType);
    // Null until installPages creates the spectrum page.
    if (m_spectrumPage)
        m_spectrumPage->ApplyAxes(view.spectrum.leftMaximum, view.spectrum.rightMinimum, view.spectrum.rightMaximum,
                                  view.spectrum.rightShown);
    // Each named item the view lists is applied; names that match nothing are cached as absent and
    // skipped.
    for (auto it = view.items.cbegin(); it != view.items.cend(); ++it)
        applyRuledItem(it.key(), it.value().visible, it.value().enabled);
    PanelSetup->setVisible(view.sidebarShown);
    ToolBar1->setVisible(view.toolbarShown);
    // The icon is swapped only when the power state changes, tracked in a dynamic property that
    // starts out absent and so reads false, matching the initial icon.
    const bool powerOff = view.powerImage == kPowerImageOff;
    if (tbTxPower->property("powerOff").toBool() != powerOff) {
        tbTxPower->setProperty("powerOff", powerOff);
        tbTxPower->setIcon(style()->standardIcon(powerOff ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
    }
    PanelWarningTestMode->setVisible(in.testModeWarning);
    PageControlWarning->setVisible(view.warningPageShown);
    // Emitted last, so the pages' listeners run their own rules after the window's view is in
    // place.
    emit UIUpdated();
}

// Names in RuledTabs stand for tabs: list index i hides or shows tab i + 1, so the tag list at tab
// 0 is never hidden this way.
void TFormMain::applyRuledItem(const QString& name, bool visible, bool enabled)
{
    // Tabs by their place, whatever their pages call themselves.
    if (const qsizetype tab = RuledTabs().indexOf(name); tab >= 0) {
        PageControl1->setTabVisible(int(tab) + 1, visible);
        return;
    }
    // Controls of pages that are not installed yet are simply not there.
    auto found = m_ruledItems.constFind(name);
    // A miss is stored too, even as null, so each name is searched once until InstallPage or
    // AddSetupPanel clears the cache. Actions are searched before widgets.
    if (found == m_ruledItems.cend()) {
        QObject* item = findChild<QAction*>(name);
        if (!item)
            item = findChild<QWidget*>(name);
        found = m_ruledItems.insert(name, item);
    }
    if (auto* action = qobject_cast<QAction*>(found->data())) {
        action->setVisible(visible);
        // An item still awaiting its handler stays disabled whatever the rules allow.
        action->setEnabled(enabled && !action->property(kAwaitsHandler).toBool());
    } else if (auto* widget = qobject_cast<QWidget*>(found->data())) {
        // A page decides itself where its controls show; the rules enable them.
        widget->setEnabled(enabled);
    }
}

// Clears the awaiting mark and re-runs the rules, which then decide whether the item is enabled; a
// null item is ignored.
void TFormMain::EnableHandledItem(QAction* item)
{
    if (!item)
        return;
    markAwaitingHandler(item, false);
    UpdateUI();
}

// ---- console ------------------------------------------------------------------------

void TFormMain::ConsoleLog(const QString& text, quint32 rgb) { m_comm.ConsoleLog(text, rgb); }

// The queue keeps at most kConsoleMaxLines lines, dropping the oldest. A timer already running is
// not restarted, so a steady stream still flushes every kConsoleFlushMs.
void TFormMain::AppendConsoleLine(const QString& line, quint32 rgb)
{
    m_consolePending.append({line, rgb});
    // More than the viewer keeps would push every older line out anyway.
    if (m_consolePending.size() > kConsoleMaxLines)
        m_consolePending.removeFirst();
    // A viewer not shown takes its lines when it is shown.
    if (Viewer->isVisible() && !m_consoleFlush->isActive())
        m_consoleFlush->start();
}

// Also called from eventFilter, so the timer is stopped first to avoid a second, empty flush.
void TFormMain::FlushConsole()
{
    m_consoleFlush->stop();
    if (!m_consolePending.isEmpty()) {
        // The queue is taken whole and left empty.
        const QList<ConsoleLine> lines = std::exchange(m_consolePending, {});
        // One edit for the whole batch: the viewer lays out only the lines it
        // paints, and the line cap is applied once.
        QTextCursor cursor(Viewer->document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        // The first line into an empty document needs no new block, which avoids an empty line at
        // the top.
        bool first = Viewer->document()->isEmpty();
        QTextCharFormat format;
        for (const ConsoleLine& line : lines) {
            if (!first)
                cursor.insertBlock();
            first = false;
            // Each line keeps its own colour from the link.
            format.setForeground(QColor::fromRgb(QRgb(line.rgb)));
            cursor.insertText(line.text, format);
        }
        cursor.endEditBlock();
        // Set whenever lines were added; the scroll below happens only while the viewer is
        // visible, otherwise the flag waits for the next flush.
        m_consoleFollow = true;
    }
    // ViewerChange: follow the newest line.
    if (m_consoleFollow && Viewer->isVisible()) {
        m_consoleFollow = false;
        QTextCursor end(Viewer->document());
        end.movePosition(QTextCursor::End);
        Viewer->setTextCursor(end);
        Viewer->ensureCursorVisible();
    }
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // A viewer shown again takes everything queued while it was hidden and scrolls to the newest
    // line.
    if (watched == Viewer && event->type() == QEvent::Show)
        FlushConsole();
    return QMainWindow::eventFilter(watched, event);
}

// The command field's text is sent as it stands; the field is not cleared.
void TFormMain::btnSendCommandClick()
{
    // Not awaited: the replies show up in the console as they arrive.
    m_comm.SendCommand(EditCommand->text(), 0, true);
}

// ---- handlers -----------------------------------------------------------------------

void TFormMain::mnuConnectClick()
{
    // Every connect or disconnect is followed by a rule pass, since the rules read the link's
    // state.
    m_comm.Connect(false);
    UpdateUI();
}

void TFormMain::mnuDisconnectClick()
{
    m_comm.Disconnect(false);
    UpdateUI();
}

// Kept in the options as well, so the factory stays with the window.
void TFormMain::SetPortSelectorFactory(std::function<std::unique_ptr<PortSelector>()> factory)
{
    m_options.portSelectorFactory = std::move(factory);
    m_comm.SetPortSelectorFactory(m_options.portSelectorFactory);
}

// Connects to the named port with the link's current baud rate, protocol and device address.
bool TFormMain::ConnectTo(const QString& portName)
{
    const bool ok = m_comm.ConnectTo(portName, m_comm.BaudRate(), m_comm.GetProtocol(), m_comm.DeviceAddress(), false);
    UpdateUI();
    return ok;
}

void TFormMain::mnuViewToolbarClick() { UpdateUI(); }

void TFormMain::mnuViewOptionsClick() { UpdateUI(); }

// Showing the activity graph also switches to its tab; hiding it leaves the current tab.
void TFormMain::mnuViewActivityClick()
{
    UpdateUI();
    if (mnuViewActivity->isChecked())
        PageControl1->setCurrentIndex(TabActivity);
}

// Clears what the current tab shows; the console also drops its queued lines and follow flag, so a
// pending flush adds nothing.
void TFormMain::mnuClearScreenClick()
{
    switch (PageControl1->currentIndex()) {
    case TabTagList: TagList->mnuClearScreenClick(); break;
    case TabSpectrum: m_session.Sweep().mnuClearScreenClick(); break;
    case TabRFDebug: m_session.RFDebug().ClearArrows(); break;
    case TabConsole:
        m_consolePending.clear();
        m_consoleFollow = false;
        Viewer->clear();
        break;
    case TabActivity: m_session.Activity().ResetActivity(); break;
    default: break; // the registers page keeps what it shows
    }
}

// Created on demand when the caller gave no about box. A splash still showing is hidden first,
// then the box runs modally.
void TFormMain::mnuHelpAboutClick()
{
    if (!m_about)
        m_about = new TFormAbout(this);
    m_about->HideSplash();
    m_about->exec();
}

void TFormMain::mnuExitClick() { close(); }

// Tags UserModeFromTag rejects are ignored. The check goes to items[mode], the tag order of
// buildMenus (0 Basic, 1 Expert, 2 Torve), and the sidebar's check is recomputed for the new mode.
void TFormMain::SetUserMode(int mode)
{
    if (UserModeFromTag(mode) < 0)
        return;
    m_userMode = mode;
    QAction* items[3] = {mnuGuest, mnuExpert, mnuTorve};
    items[mode]->setChecked(true);
    mnuViewOptions->setChecked(SidebarCheckedAfterUserMode(mode, mnuViewOptions->isChecked()));
    UpdateUI();
}

void TFormMain::OnUserModeChanged(int mode) { SetUserMode(mode); }

// Checks the item whose object name CheckedHardwareItem returns for the reader type; when no name
// matches, all three end unchecked.
void TFormMain::mnuHardwareClick()
{
    const QString checked = CheckedHardwareItem(m_session.Identity().ReaderType);
    for (QAction* item : {mnuHardwareSola, mnuHardwareDuna, mnuHardwareVexa})
        item->setChecked(item->objectName() == checked);
}

// A tag that ReaderTypeFromHardwareTag rejects changes nothing; the checks are re-synced either
// way, so a rejected choice shows the previous type again.
void TFormMain::OnHardwareSelect(int type)
{
    if (ReaderTypeFromHardwareTag(type) >= 0)
        m_session.Identity().setReaderTypeIfKnown(type);
    mnuHardwareClick();
    UpdateUI();
}

// Exactly one item is checked: STANDARD when not OSDP, OSDP for the maker's dialect, the
// standard-sequence item for the standard dialect.
void TFormMain::mnuProtocolClick()
{
    mnuProtocolStandard->setChecked(!m_comm.IsOsdp());
    mnuProtocolOsdp->setChecked(m_comm.IsOsdp() && !m_comm.IsOsdpStandard());
    mnuProtocolOsdpStandard->setChecked(m_comm.IsOsdpStandard());
}

// Indices 0 and 1 go to SetProtocol as they are, and kProtocolOsdp among them also selects the
// maker's dialect. The standard-sequence item sets OSDP with the standard dialect. The checks are
// re-synced from the link afterwards.
void TFormMain::OnProtocolSelect(int index)
{
    if (index >= 0 && index < 2) {
        m_comm.SetProtocol(index);
        if (index == kProtocolOsdp)
            m_comm.SetOsdpDialect(osdp::Dialect::Maker);
    } else if (index == kProtocolOsdpStandardItem) {
        m_comm.SetProtocol(kProtocolOsdp);
        m_comm.SetOsdpDialect(osdp::Dialect::Standard);
    }
    mnuProtocolClick();
    UpdateUI();
}

// The dispatcher sends the requests; replies arrive through it.
void TFormMain::mnuGetVersionClick() { m_session.Dispatcher().mnuGetVersionClick(); }

void TFormMain::mnuGetTemperatureClick() { m_session.Dispatcher().mnuGetTemperatureClick(); }

// Changing the address goes through the link; the status texts may change, hence the rule pass.
void TFormMain::mnuSetupAddressClick()
{
    m_comm.ChangeDeviceAddress();
    UpdateUI();
}

void TFormMain::mnuCheckUpdateClick() { m_updater->CheckForUpdate(true); }

// With a link open the update starts at once. Otherwise, after a yes, the link is opened, the
// firmware version is reset to 0 and the one-second timer gives the reader time to report its
// version.
void TFormMain::mnuFirmwareUpdateClick()
{
    if (m_comm.IsOpen()) {
        StartFirmwareUpdate(false);
        return;
    }
    if (!m_prompts.yesNo(QStringLiteral("No connection. Connect now?")))
        return;
    m_comm.Connect(true);
    UpdateUI();
    // The quiet start-up sequence asks for the version meanwhile.
    m_session.Identity().FirmwareVersion = 0;
    DFUWait4Version->start();
}

// After one second, a reported version (above 0) starts the update; otherwise the version is
// marked unknown and the rules are re-run. There is no retry.
void TFormMain::TimeoutDFUWait4Version()
{
    DFUWait4Version->stop();
    ReaderIdentity& identity = m_session.Identity();
    if (identity.FirmwareVersion > 0) {
        StartFirmwareUpdate(false);
    } else {
        identity.FirmwareVersion = kFirmwareUnknown;
        UpdateUI();
    }
}

// Does nothing without an open link. A Vexa reader gets the long-range model's dialog, any other
// the standard one.
void TFormMain::StartFirmwareUpdate(bool autoStart)
{
    if (!m_comm.IsOpen())
        return;
    if (m_session.Identity().isVexa())
        FormDFU2->ShowDialog(autoStart);
    else
        FormDFU1->ShowDialog(autoStart);
    UpdateUI();
}

// The R2000 dialog is opened without checking the link; the rules decide when the item is live.
void TFormMain::mnuR2000UpdateClick()
{
    FormR2000->ShowDialog(false);
    UpdateUI();
}
