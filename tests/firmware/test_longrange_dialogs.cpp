// The long-range model's dialogs (its firmware and its R2000 module) against
// reader-sim, and the main window's ways into them.

#include "EmbeddedLongRange.h"
#include "IniFile.h"
#include "LinkTestSupport.h"
#include "LongRangeFirmwareUpdate.h"
#include "R2000FirmwareUpdate.h"
#include "SessionFixture.h"
#include "TFormDFU1.h"
#include "TFormDFU2.h"
#include "TFormMain.h"
#include "TFormR2000.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Answer = UserPrompts::Answer;
using testsupport::waitUntil;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList items(const QComboBox* box)
{
    QStringList t;
    for (int i = 0; i < box->count(); ++i)
        t << box->itemText(i);
    return t;
}

// A module image as the module checks it: bytes, the version and the sum of
// every byte before the check value (both little-endian).
QByteArray moduleImage(uint32_t version, int size)
{
    QByteArray image;
    for (int i = 0; image.size() < size - 8; ++i)
        image.append(char(i * 7 + 3));
    for (int k = 0; k < 4; ++k)
        image.append(char((version >> (8 * k)) & 0xFF));
    uint32_t sum = 0;
    for (char b : image)
        sum += uint8_t(b);
    for (int k = 0; k < 4; ++k)
        image.append(char((sum >> (8 * k)) & 0xFF));
    return image;
}

class LongRangeDialogs : public testsupport::SessionFixture
{
protected:
    QTemporaryDir dir;
    QString dump = dir.filePath("written.tfw");
    QString moduleDump = dir.filePath("module.bin");
    QStringList console;

    void SetUp() override
    {
        QObject::connect(&comm, &TFormComm::ConsoleLine, &comm,
                         [this](const QString& line, quint32) { console << line.section('\t', 1); });
        session.R2000Update().setDelays(50, 50);
    }

    // A long-range reader over loopback TCP with `firmware`, identified; the
    // reconnection after a good update takes the same port.
    bool startReader(const QString& firmware, QStringList args = {})
    {
        args << "--type" << "3" << "--firmware" << firmware << "--vexa-dump" << dump << "--r2000-dump" << moduleDump;
        if (!sim.start(QStringList{"--tcp-server", "0"} + args))
            return false;
        comm.SetPortSelectorFactory(PresetPortChoice(sim.address(), 9600, kProtocolStandard));
        if (!connectPort(sim.address(), kProtocolStandard, 0, false))
            return false;
        return comm.SendCommand(QStringLiteral("010101"), 1000, false) && identity.isVexa();
    }

    QString save(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
    }
};

} // namespace

// ---- TFormDFU2 -----------------------------------------------------------------

TEST_F(LongRangeDialogs, FirmwareDialogOffersItsImagesAndChecksAFileOnlyAtDownload)
{
    TFormDFU2 dlg(session);
    EXPECT_EQ(dlg.windowTitle(), "Firmware update");
    EXPECT_EQ(dlg.lblFirmware->text(), "tRELL Vexa firmware:");
    EXPECT_EQ(items(dlg.EditSelectFile),
              (QStringList{"Standard firmware v3.30", "OSDP firmware v3.30", "Browse for other firmware file"}));
    EXPECT_EQ(dlg.EmbeddedVersion(0), 0x330);
    EXPECT_EQ(dlg.EmbeddedVersion(1), 0x330);
    EXPECT_EQ(EmbeddedLongRangeFirmwareVersion(true), 0x330);

    // The protocol picks the image, as in the reader firmware update.
    comm.SetProtocol(kProtocolOsdp);
    dlg.FormShow(false);
    EXPECT_EQ(dlg.EditSelectFile->currentIndex(), 1);
    dlg.EditSelectFile->setCurrentIndex(dlg.BrowseItem());
    dlg.FormShow(true);
    EXPECT_EQ(dlg.EditSelectFile->currentIndex(), 1);
    comm.SetProtocol(kProtocolStandard);

    // Browsing only takes the name: a bad file says so when it is used, and
    // nothing reaches the link.
    dlg.EditSelectFile->setCurrentIndex(dlg.BrowseItem());
    dlg.UpdateControls();
    EXPECT_FALSE(dlg.EditFile->isHidden());
    const QString bad = save("tVEXANT_bad.tfw", "?7A56314B\r\n!00\r\n");
    QString filter;
    dlg.SetFileChooser([&](const QString&, const QString&, const QString& f) {
        filter = f;
        return bad;
    });
    QTest::keyClick(dlg.EditFile, Qt::Key_Escape);
    EXPECT_TRUE(filter.isEmpty());
    QTest::mouseClick(dlg.EditFile, Qt::LeftButton);
    EXPECT_EQ(filter, TFormDFU2::kFileFilter);
    EXPECT_EQ(dlg.EditFile->text(), QDir::toNativeSeparators(bad));
    EXPECT_TRUE(prompts.shown.isEmpty());
    dlg.btnDownloadClick();
    EXPECT_EQ(prompts.texts(), QStringList{"Invalid tRELL Vexa firmware file"});
    EXPECT_TRUE(console.isEmpty());

    // Section FormDFU2, key file.
    IniFile out(dir.filePath("out.ini"));
    dlg.WriteSettings(out);
    EXPECT_EQ(out.readString("FormDFU2", "file"), QDir::toNativeSeparators(bad));
    TFormDFU2 again(session);
    again.ReadSettings(out);
    EXPECT_EQ(again.EditFile->text(), QDir::toNativeSeparators(bad));
}

TEST_F(LongRangeDialogs, FirmwareDialogRefusesClosingWhileBusyAndClosesOnSuccess)
{
    ASSERT_TRUE(startReader("0320"));
    TFormDFU2 dlg(session);
    dlg.show();
    bool checked = false, stayedOpen = false, locked = false;
    QObject::connect(&session.LongRangeUpdate(), &LongRangeFirmwareUpdate::progressValue, &dlg, [&](int v) {
        if (checked || v < 3)
            return;
        checked = true;
        dlg.reject();
        dlg.close();
        stayedOpen = dlg.isVisible();
        locked = !dlg.btnDownload->isEnabled() && !dlg.EditSelectFile->isEnabled() && dlg.btnClose->isHidden()
            && !dlg.ProgressBar1->isHidden();
    });
    prompts.answers << Answer::Ok;
    dlg.btnDownloadClick();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(locked);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.texts(), QStringList{"Download successfully completed"});
    // What the bootloader wrote is the image's payload lines.
    QByteArray expected;
    for (QByteArray line : readAll(EmbeddedImagePath("FIRMWARE_TVEXANT")).split('\n'))
        if ((line = line.trimmed()).startsWith('!'))
            expected += line + "\r\n";
    EXPECT_EQ(readAll(dump), expected);
    ASSERT_TRUE(waitUntil([&] { return comm.IsConnected(); }, 8000));
    ASSERT_TRUE(comm.SendCommand(QStringLiteral("010101"), 1000, false));
    EXPECT_EQ(identity.FirmwareVersion, 0x330);
}

TEST_F(LongRangeDialogs, FirmwareDialogStaysOpenAfterAFailure)
{
    ASSERT_TRUE(startReader("0320", {"--vexa-fault", "status,cmd=4"}));
    TFormDFU2 dlg(session);
    dlg.show();
    dlg.btnDownloadClick();
    EXPECT_EQ(prompts.texts(), QStringList{"Error: failed to unlock bootloader"});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.btnDownload->isEnabled());
    EXPECT_FALSE(dlg.btnClose->isHidden());
    EXPECT_TRUE(dlg.ProgressBar1->isHidden());
}

// ---- TFormR2000 ----------------------------------------------------------------

TEST_F(LongRangeDialogs, ModuleDialogWithoutALinkOnlySaysSo)
{
    TFormR2000 dlg(session);
    EXPECT_EQ(dlg.windowTitle(), "R2000 firmware update");
    EXPECT_EQ(items(dlg.EditSelectFile), (QStringList{"R2000 firmware v2.7.0", "R2000 firmware v2.6.0 (old)"}));
    EXPECT_EQ(dlg.btnDownload->text(), "Update");
    EXPECT_TRUE(dlg.PanelPleaseWait->isHidden());
    EXPECT_TRUE(dlg.ProgressBar1->isHidden());

    // Each showing starts from item 0.
    dlg.EditSelectFile->setCurrentIndex(1);
    QTimer::singleShot(0, &dlg, [&] { dlg.reject(); });
    dlg.ShowDialog(false);
    EXPECT_EQ(dlg.EditSelectFile->currentIndex(), 0);

    dlg.btnDownloadClick();
    EXPECT_EQ(prompts.texts(), QStringList{"Error: no connection"});
    EXPECT_TRUE(console.isEmpty());
}

TEST_F(LongRangeDialogs, ModuleDialogRunsTheImageAndRefusesClosingMeanwhile)
{
    ASSERT_TRUE(startReader("0330", {"--r2000", "02070000"}));
    const QByteArray image = moduleImage(0x02080000, 1000);
    const QString path = save("FIRMWARE_R2000_V2080000", image);
    TFormR2000 dlg(session);
    dlg.SetImages({{"FIRMWARE_R2000_V2080000", path, "R2000 firmware v2.8.0"}});
    dlg.show();
    bool checked = false, stayedOpen = false, waiting = false;
    QObject::connect(&session.R2000Update(), &R2000FirmwareUpdate::progressValue, &dlg, [&](int v) {
        if (checked || v < 200)
            return;
        checked = true;
        dlg.reject();
        dlg.close();
        stayedOpen = dlg.isVisible();
        waiting = !dlg.PanelPleaseWait->isHidden() && !dlg.ProgressBar1->isHidden() && dlg.btnClose->isHidden()
            && !dlg.btnDownload->isEnabled();
    });
    int code = -1;
    QObject::connect(&session.R2000Update(), &R2000FirmwareUpdate::finished, &dlg, [&](int c) { code = c; });
    prompts.answers << Answer::Yes << Answer::Ok;
    dlg.btnDownloadClick();
    ASSERT_TRUE(waitUntil([&] { return code >= 0; }, 20000));
    EXPECT_EQ(code, R2000FirmwareUpdate::kR2000Ok);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(prompts.texts(), (QStringList{"The update will take several minutes. Start update now?",
                                            "Update successfully completed"}));
    EXPECT_EQ(readAll(moduleDump), image);
    EXPECT_EQ(identity.R2000Version, 0x02080000);
    // Idle again, still open for another image.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.PanelPleaseWait->isHidden());
    EXPECT_TRUE(dlg.btnDownload->isEnabled());
    EXPECT_EQ(dlg.ProgressBar1->value(), dlg.ProgressBar1->maximum());
}

// ---- the main window -------------------------------------------------------------

namespace {

class LongRangeWindow : public LongRangeDialogs
{
protected:
    std::unique_ptr<TFormMain> make()
    {
        MainWindowOptions options;
        options.settingsPath = dir.filePath("Tessaro.ini");
        options.versionFileFolder = dir.path();
        options.autoUpdateAllowed = false;
        auto w = std::make_unique<TFormMain>(session, options);
        w->SetPortSelectorFactory(PresetPortChoice(sim.address(), 9600, kProtocolStandard));
        return w;
    }
};

} // namespace

TEST_F(LongRangeWindow, RecommendationOpensTheLongRangeDialogAndTheReaderComesBackUpdated)
{
    ASSERT_TRUE(sim.start({"--tcp-server", "0", "--type", "3", "--firmware", "0320", "--vexa-dump", dump}));
    auto w = make();
    // Yes to the recommendation, OK to the success box, No to reading the
    // configuration of the updated reader.
    prompts.answers << Answer::Yes << Answer::Ok << Answer::No;
    ASSERT_TRUE(w->ConnectTo(sim.address()));
    ASSERT_TRUE(waitUntil([&] { return identity.FirmwareVersion == 0x330 && !w->FormDFU2->isVisible(); }, 30000))
        << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.texts().value(0), "Firmware update recommended. Update now?");
    EXPECT_TRUE(prompts.texts().contains("Download successfully completed"));
    EXPECT_FALSE(w->FormDFU1->isVisible());
    ASSERT_TRUE(waitUntil([&] { return prompts.texts().last() == "Read configuration settings from reader now?"; }, 5000));
    EXPECT_EQ(prompts.texts().count("Firmware update recommended. Update now?"), 1);
}

TEST_F(LongRangeWindow, R2000ItemIsLiveForAConnectedLongRangeReader)
{
    auto w = make();
    EXPECT_FALSE(w->mnuUpdateR2000->isEnabled());
    ASSERT_TRUE(startReader("0330"));
    w->UpdateUI();
    EXPECT_TRUE(w->mnuUpdateR2000->isVisible());
    EXPECT_TRUE(w->mnuUpdateR2000->isEnabled());

    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, w.get(), [&] {
        if (!w->FormR2000->isVisible())
            return;
        poll.stop();
        shown = true;
        w->FormR2000->reject();
    });
    poll.start(20);
    w->mnuUpdateR2000->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(w->FormDFU2->isVisible());
}
