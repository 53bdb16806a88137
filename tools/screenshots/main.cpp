// tessaro-screenshots --port NAME --out FOLDER
//
// Builds Tessaro's main window as the program does (settings in a folder of
// its own, so the user's stay untouched), connects to NAME, reads the reader's
// configuration, and saves what the window shows as PNG files in FOLDER:
// tag-list.png, sidebar.png, registers.png and spectrum.png (in the user mode "Expert",
// the registers in "Torve", whose page they are). Boxes are answered without a
// user: Yes to reading the configuration, No to other questions, OK to
// messages (each printed on stderr). Exits 1 when the reader does not answer.

#include "CollapsiblePanel.h"
#include "GridList.h"
#include "ReaderSession.h"
#include "SpectrumSweep.h"
#include "TFormComm.h"
#include "TFormMain.h"
#include "TagListPage.h"
#include "UserMode.h"
#include "UserPrompts.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

class ScreenshotPrompts : public UserPrompts
{
public:
    Answer ask(const QString& text, Buttons buttons, Icon, const QString&) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        if (buttons == Buttons::Ok || buttons == Buttons::OkCancel)
            return Answer::Ok;
        if (text.startsWith(QLatin1String("Read configuration settings")))
            return Answer::Yes;
        return buttons == Buttons::AbortIgnore || buttons == Buttons::AbortRetryIgnore ? Answer::Ignore : Answer::No;
    }
    int selectFromList(const QString&, const QString&, const QStringList&, int) override { return -1; }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

bool runUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void settle(int ms)
{
    runUntil([] { return false; }, ms);
}

bool save(QWidget& window, const QString& path)
{
    settle(300);
    const bool ok = window.grab().save(path, "PNG");
    std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED to save", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port of the reader."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("folder")});
    parser.addHelpOption();
    parser.process(app);
    const QString port = parser.value(QStringLiteral("port"));
    const QDir out(parser.value(QStringLiteral("out")));
    if (port.isEmpty() || !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "tessaro-screenshots: needs --port NAME and --out FOLDER\n");
        return 2;
    }

    QTemporaryDir settings;
    ScreenshotPrompts prompts;
    ReaderSession session(prompts);
    TFormComm& comm = session.Comm();
    MainWindowOptions options;
    options.settingsPath = settings.filePath(QStringLiteral("Tessaro.ini"));
    options.autoUpdateAllowed = false;
    options.splashMs = 0;
    TFormMain window(session, options);
    window.SetUserMode(UserModeExpert);
    window.setGeometry(40, 40, 1060, 700);
    window.show();

    bool identified = false;
    QObject::connect(&window, &TFormMain::ReaderConnected, [&] { identified = true; });
    if (!window.ConnectTo(port) || !runUntil([&] { return identified; }, 10000)) {
        std::fprintf(stderr, "tessaro-screenshots: no reader at %s\n", qPrintable(port));
        return 1;
    }
    // The start-up reads the whole configuration (answered Yes above).
    runUntil([&] { return !comm.IsCommandPending(); }, 20000);
    settle(500);

    // Tag list, the whole window wide: wait until the tags come round again.
    QAbstractItemModel* rows = window.TagList->grid()->model();
    runUntil([&] { return rows->rowCount() >= 9; }, 15000);
    settle(3000);
    window.mnuViewOptions->setChecked(false); // reading the configuration opened the side bar
    window.UpdateUI();
    window.PageControl1->setCurrentIndex(TFormMain::TabTagList);
    window.TagList->grid()->clearSelection();
    bool ok = save(window, out.filePath(QStringLiteral("tag-list.png")));

    // The configuration side bar beside the tag list, its first panels open.
    window.mnuViewOptions->setChecked(true);
    window.UpdateUI();
    int opened = 0;
    for (CollapsiblePanel* panel : window.PanelSetup->findChildren<CollapsiblePanel*>())
        if (panel->isVisible())
            panel->setCollapsed(opened++ >= 2);
    window.TagList->grid()->clearSelection();
    ok = save(window, out.filePath(QStringLiteral("sidebar.png"))) && ok;

    // Registers, as read from the reader (a page of the factory user mode).
    window.SetUserMode(UserModeTorve); // which opens the side bar
    window.mnuViewOptions->setChecked(false);
    window.UpdateUI();
    window.PageControl1->setCurrentIndex(TFormMain::TabRegisters);
    if (auto* read = window.findChild<QPushButton*>(QStringLiteral("btnReadRegs"))) {
        read->click();
        runUntil([&] { return !comm.IsCommandPending(); }, 20000);
    }
    ok = save(window, out.filePath(QStringLiteral("registers.png"))) && ok;

    // The spectrum of one sweep with the transmitter on, over the region's band.
    window.PageControl1->setCurrentIndex(TFormMain::TabSpectrum);
    if (auto* sweep = window.findChild<QAction*>(QStringLiteral("mnuSweepStart1_TxOn"))) {
        sweep->trigger();
        runUntil([&] { return session.Sweep().running(); }, 3000);
        runUntil([&] { return !session.Sweep().running(); }, 20000);
    }
    ok = save(window, out.filePath(QStringLiteral("spectrum.png"))) && ok;

    comm.Disconnect(true);
    return ok ? 0 : 1;
}
