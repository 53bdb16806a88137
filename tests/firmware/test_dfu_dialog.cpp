// The "Firmware update" dialog and the main window's ways into it.

#include "TFormDFU1.h"
#include "TFormMain.h"
#include "UpdateFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace updatetest;
using Answer = UserPrompts::Answer;
using testsupport::waitUntil;

namespace {

class DfuDialog : public UpdateFixture
{
protected:
    struct Chooser
    {
        int calls = 0;
        QString title, folder, filter, answer;
    };
    Chooser chooser;

    std::unique_ptr<TFormDFU1> makeDialog()
    {
        auto dlg = std::make_unique<TFormDFU1>(session);
        dlg->SetFileChooser([this](const QString& title, const QString& folder, const QString& filter) {
            ++chooser.calls;
            chooser.title = title;
            chooser.folder = folder;
            chooser.filter = filter;
            return chooser.answer;
        });
        return dlg;
    }
    QString saveImage(const QString& name, const hexfix::Image& img)
    {
        const QString path = dir.filePath(name);
        img.save(path);
        return path;
    }
    static QStringList items(const QComboBox* box)
    {
        QStringList t;
        for (int i = 0; i < box->count(); ++i)
            t << box->itemText(i);
        return t;
    }
};

} // namespace

TEST_F(DfuDialog, OffersTheBuiltInImagesAndTheBrowseItem)
{
    auto dlg = makeDialog();
    EXPECT_EQ(dlg->windowTitle(), "Firmware update");
    EXPECT_EQ(items(dlg->EditSelectFile),
              (QStringList{"Standard firmware v3.00", "OSDP firmware v3.00", "Browse for other firmware file"}));
    EXPECT_EQ(dlg->EmbeddedVersion(0), 0x300);
    EXPECT_EQ(dlg->EmbeddedVersion(1), 0x300);
    EXPECT_EQ(dlg->EditSelectFile->currentIndex(), 0);
    EXPECT_TRUE(dlg->Image().valid);
    EXPECT_TRUE(dlg->Image().hasCodeRecord);
    EXPECT_FALSE(dlg->chkCCODES->isHidden());
    EXPECT_FALSE(dlg->chkCCODES->isChecked());
    EXPECT_FALSE(dlg->chkVerify->isChecked());
    EXPECT_TRUE(dlg->EditFile->isHidden());
    EXPECT_TRUE(dlg->btnBrowse->isHidden());
    EXPECT_TRUE(dlg->ProgressBar1->isHidden());
    EXPECT_FALSE(dlg->btnClose->isHidden());
    EXPECT_EQ(dlg->EditFile->toolTip(), "Click to select a firmware file");
    EXPECT_EQ(ReadVersionString("0x0300"), 768);
    EXPECT_EQ(ReadVersionString("300"), 300);
    EXPECT_EQ(ReadVersionString("v3"), 0);
}

TEST_F(DfuDialog, ShowingPicksTheImageOfTheLinkProtocol)
{
    struct Row { const char* name; int protocol; int before; bool autoStart; int after; };
    const Row rows[] = {
        {"STANDARD link, OSDP image chosen last", kProtocolStandard, 1, false, 0},
        {"OSDP link, STANDARD image chosen last", kProtocolOsdp, 0, false, 1},
        {"a chosen file stays", kProtocolStandard, 2, false, 2},
        {"a chosen file stays on OSDP", kProtocolOsdp, 2, false, 2},
        {"auto start takes the STANDARD image", kProtocolStandard, 2, true, 0},
        {"auto start takes the OSDP image", kProtocolOsdp, 2, true, 1},
    };
    for (const Row& r : rows) {
        auto dlg = makeDialog();
        comm.SetProtocol(r.protocol);
        dlg->EditSelectFile->setCurrentIndex(r.before);
        dlg->FormShow(r.autoStart);
        EXPECT_EQ(dlg->EditSelectFile->currentIndex(), r.after) << r.name;
        EXPECT_EQ(dlg->EditFile->isHidden(), r.after != dlg->BrowseItem()) << r.name;
    }
}

TEST_F(DfuDialog, BrowsingLoadsAFileAndRefusesAnInvalidOne)
{
    auto dlg = makeDialog();
    dlg->EditSelectFile->setCurrentIndex(dlg->BrowseItem());
    dlg->EditSelectFileChange();
    EXPECT_FALSE(dlg->EditFile->isHidden());

    // Any key but Esc, and a click, open the file dialog from the file field.
    QTest::keyClick(dlg->EditFile, Qt::Key_Escape);
    EXPECT_EQ(chooser.calls, 0);
    QTest::keyClick(dlg->EditFile, Qt::Key_A);
    EXPECT_EQ(chooser.calls, 1);
    QTest::mouseClick(dlg->EditFile, Qt::LeftButton);
    EXPECT_EQ(chooser.calls, 2);
    EXPECT_TRUE(chooser.title.endsWith("  -  Open firmware file"));
    EXPECT_EQ(chooser.folder, ""); // an embedded image has no folder
    EXPECT_EQ(chooser.filter, TFormDFU1::kFileFilter);

    // A file without a customer-code record hides the box.
    chooser.answer = saveImage("plain.hex", hexfix::makeImage(0x2100, 0x40, 16, 0x2100, false));
    dlg->btnBrowseClick();
    EXPECT_EQ(dlg->EditFile->text(), QDir::toNativeSeparators(chooser.answer));
    EXPECT_TRUE(dlg->chkCCODES->isHidden());

    // An invalid one is refused and the dialog stays as it was.
    hexfix::Image low;
    low.add(0x2000, hexfix::pattern(0x2000, 16));
    const QString good = chooser.answer;
    chooser.answer = saveImage("low.hex", low);
    dlg->btnBrowseClick();
    EXPECT_EQ(prompts.texts(), QStringList{"Invalid firmware file"});
    EXPECT_EQ(dlg->EditFile->text(), QDir::toNativeSeparators(good));
    EXPECT_EQ(chooser.folder, QFileInfo(good).absolutePath());
}

TEST_F(DfuDialog, SettingsKeepTheFileAndAVanishedFileFailsWhenUsed)
{
    const QString ini = dir.filePath("Tessaro.ini");
    {
        IniFile f(ini);
        f.writeString("FormDFU1", "file", dir.filePath("gone.hex"));
        ASSERT_TRUE(f.save());
    }
    IniFile in(ini);
    in.load();
    auto dlg = makeDialog();
    dlg->ReadSettings(in);
    EXPECT_EQ(dlg->EditFile->text(), dir.filePath("gone.hex"));
    EXPECT_TRUE(prompts.shown.isEmpty());

    dlg->EditSelectFile->setCurrentIndex(dlg->BrowseItem());
    dlg->EditSelectFileChange();
    EXPECT_TRUE(prompts.shown.isEmpty()); // only shown, not judged yet
    dlg->btnDownloadClick();
    EXPECT_EQ(prompts.texts(), QStringList{"Invalid firmware file"});
    EXPECT_TRUE(console.isEmpty());

    IniFile out(dir.filePath("out.ini"));
    dlg->EditFile->setText("C:\\fw\\reader.hex");
    dlg->WriteSettings(out);
    EXPECT_EQ(out.readString("FormDFU1", "file"), "C:\\fw\\reader.hex");
}

TEST_F(DfuDialog, BusyRunRefusesClosingAndSuccessClosesTheDialog)
{
    ASSERT_TRUE(startReader(false, kProtocolStandard));
    auto dlg = makeDialog();
    dlg->show();
    bool checked = false, stayedOpen = false, lockedControls = false;
    QObject::connect(&session.FirmwareUpdate(), &ReaderFirmwareUpdate::progressValue, dlg.get(), [&](int v) {
        if (checked || v < 3)
            return;
        checked = true;
        dlg->reject();   // Esc and "Close"
        dlg->close();    // the window's close box
        stayedOpen = dlg->isVisible();
        lockedControls = !dlg->btnDownload->isEnabled() && !dlg->EditSelectFile->isEnabled()
            && dlg->btnClose->isHidden() && !dlg->ProgressBar1->isHidden();
    });
    dlg->btnDownloadClick();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(lockedControls);
    EXPECT_FALSE(dlg->isVisible()); // closed on success
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.texts().contains("Download successfully completed"));
    ASSERT_TRUE(waitUntil([&] { return identity.FirmwareVersion == 0x300; }, 10000));
}

// ---- the main window -----------------------------------------------------------

namespace {

class WindowUpdate : public UpdateFixture
{
protected:
    // The window; its port dialog answers with `port` (the reconnection after
    // an update asks it again).
    std::unique_ptr<TFormMain> make(const QString& port = {})
    {
        MainWindowOptions options;
        options.settingsPath = dir.filePath("Tessaro.ini");
        options.versionFileFolder = dir.path();
        options.autoUpdateAllowed = false;
        auto w = std::make_unique<TFormMain>(session, options);
        if (!port.isEmpty()) {
            w->SetPortSelectorFactory([port, this] {
                auto s = std::make_unique<PresetPortSelector>();
                s->port = port;
                s->protocol = comm.GetProtocol();
                return s;
            });
        }
        return w;
    }
    // Runs `check` once the modal update dialog is up, then closes it.
    void whenDialogShows(TFormMain& w, std::function<void()> check)
    {
        auto* poll = new QTimer(&w);
        QObject::connect(poll, &QTimer::timeout, &w, [&w, poll, check] {
            if (!w.FormDFU1->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            check();
            w.FormDFU1->reject();
        });
        poll->start(20);
    }
};

} // namespace

TEST_F(WindowUpdate, ItemsAreThereWithoutAConnection)
{
    auto w = make();
    EXPECT_TRUE(w->mnuUpdateFirmware->isEnabled());
    EXPECT_TRUE(w->tbFirmwareUpdate->isEnabled());
    EXPECT_EQ(w->tbFirmwareUpdate->text(), "Launch firmware update tool");
    EXPECT_EQ(w->tbFirmwareUpdate->toolTip(), "Update firmware");
    prompts.answers.enqueue(Answer::No);
    w->tbFirmwareUpdate->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{"No connection. Connect now?"});
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(WindowUpdate, RecommendationStartsTheUpdateOfTheLinkProtocol)
{
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--osdp", "--image", present, "--dump", dump}));
    auto w = make(sim.address());
    comm.SetProtocol(kProtocolOsdp);
    // Yes to the recommendation; the notices and the success box are OK'd;
    // the new connection asks only about reading the configuration.
    prompts.answers << Answer::Yes << Answer::Ok << Answer::Ok << Answer::Ok << Answer::No;
    ASSERT_TRUE(w->ConnectTo(sim.address()));
    ASSERT_TRUE(waitUntil([&] { return identity.FirmwareVersion == 0x300 && !w->FormDFU1->isVisible(); }, 20000))
        << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.texts().value(0), "Firmware update recommended. Update now?");
    EXPECT_TRUE(prompts.texts().contains("Download successfully completed"));
    EXPECT_EQ(w->FormDFU1->EditSelectFile->currentIndex(), 1);
    ASSERT_TRUE(waitUntil([&] { return prompts.texts().last() == "Read configuration settings from reader now?"; }, 5000));
    EXPECT_EQ(prompts.texts().count("Firmware update recommended. Update now?"), 1);
    EXPECT_EQ(w->StatusPanel[2]->text(), "Firmware version: v300");
}

TEST_F(WindowUpdate, ConnectNowOpensTheDialogOnceTheVersionIsKnown)
{
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--image", present}));
    auto w = make(sim.address());
    bool shown = false, autoStart = true;
    whenDialogShows(*w, [&] {
        shown = true;
        autoStart = w->FormDFU1->AutoStartTimer.isActive();
    });
    prompts.answers.enqueue(Answer::Yes);
    w->mnuUpdateFirmware->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{"No connection. Connect now?"});
    EXPECT_TRUE(w->DFUWait4Version->isActive());
    ASSERT_TRUE(waitUntil([&] { return shown; }, 5000));
    EXPECT_FALSE(autoStart);
    // A quiet connection: no recommendation, no region or read question.
    EXPECT_EQ(prompts.texts(), QStringList{"No connection. Connect now?"});
}

TEST_F(WindowUpdate, ReaderThatDoesNotAnswerOpensNothing)
{
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--fault", "silent,code=0101"}));
    auto w = make(sim.address());
    bool shown = false;
    whenDialogShows(*w, [&] { shown = true; });
    prompts.answers.enqueue(Answer::Yes);
    w->mnuUpdateFirmware->trigger();
    EXPECT_EQ(identity.FirmwareVersion, 0);
    ASSERT_TRUE(waitUntil([&] { return !w->DFUWait4Version->isActive(); }, 5000));
    EXPECT_EQ(identity.FirmwareVersion, kFirmwareUnknown);
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(shown);
}
