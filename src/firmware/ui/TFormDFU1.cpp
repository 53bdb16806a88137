/*
 * Modal dialog for the reader firmware update. Its combo box lists the offered embedded images
 * plus a last item for browsing, and the read-only file edit and browse button show only when that
 * last item is chosen. loadSelected loads the chosen image into m_image, whose code record decides
 * whether the customer-codes box is shown. btnDownloadClick loads it again and hands it to the
 * session's ReaderFirmwareUpdate. The run's busy, progress and succeeded signals drive the
 * controls. AutoStartTimer starts a download 100 ms after the dialog is shown when that is asked
 * for. Close and Esc go through FormCloseQuery.
 */
#include "TFormDFU1.h"

#include "FileEditBrowse.h"

#include "IniFile.h"
#include "ReaderFirmwareUpdate.h"
#include "ReaderSession.h"
#include "TFormComm.h"
#include "UserPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {
const QString kSection = QStringLiteral("FormDFU1");
const QString kKey = QStringLiteral("file");
const QString kInvalid = QStringLiteral("Invalid firmware file");
// These are the combo positions of the standard and OSDP images. FormShow uses them only when both
// images are offered, that is, when there are more than two items.
constexpr int kStandardItem = 0;
constexpr int kOsdpItem = 1;
} // namespace

const QString TFormDFU1::kFileFilter = QStringLiteral("Firmware file (*.hex);;Any file (*)");

TFormDFU1::TFormDFU1(ReaderSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FormDFU1"));
    setWindowTitle(QStringLiteral("Firmware update"));
    setModal(true);

    lblFirmware = new QLabel(QStringLiteral("tRELL Sola/Duna firmware:"), this);
    EditSelectFile = new QComboBox(this);
    EditSelectFile->setObjectName(QStringLiteral("EditSelectFile"));
    EditFile = new QLineEdit(this);
    EditFile->setObjectName(QStringLiteral("EditFile"));
    EditFile->setReadOnly(true);
    EditFile->setToolTip(QStringLiteral("Click to select a firmware file"));
    // A click or key on the edit opens the file browser instead of editing.
    EditFile->installEventFilter(this);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // Without auto-default, Enter triggers only Download, the default button.
    btnBrowse->setAutoDefault(false);
    chkCCODES = new QCheckBox(QStringLiteral("Download customer codes"), this);
    chkCCODES->setObjectName(QStringLiteral("chkCCODES"));
    chkVerify = new QCheckBox(QStringLiteral("Verify after write"), this);
    chkVerify->setObjectName(QStringLiteral("chkVerify"));
    chkVerify->setToolTip(QStringLiteral("Read the written firmware back through the bootloader before starting it"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    btnDownload = new QPushButton(QStringLiteral("Download"), this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    btnDownload->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblFirmware, 0, 0, 1, 2);
    grid->addWidget(EditSelectFile, 1, 0, 1, 2);
    grid->addWidget(EditFile, 2, 0);
    grid->addWidget(btnBrowse, 2, 1);
    grid->addWidget(chkCCODES, 3, 0, 1, 2);
    grid->addWidget(chkVerify, 4, 0, 1, 2);
    grid->addWidget(ProgressBar1, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 6, 0, 1, 2);
    setMinimumWidth(380);

    AutoStartTimer.setInterval(100);
    AutoStartTimer.setSingleShot(true);
    connect(&AutoStartTimer, &QTimer::timeout, this, &TFormDFU1::btnDownloadClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFormDFU1::btnBrowseClick);
    connect(btnDownload, &QPushButton::clicked, this, &TFormDFU1::btnDownloadClick);
    connect(btnClose, &QPushButton::clicked, this, &TFormDFU1::reject);
    // activated fires only on the user's choice, not on setCurrentIndex, so FormShow loads the
    // image itself.
    connect(EditSelectFile, &QComboBox::activated, this, &TFormDFU1::EditSelectFileChange);

    ReaderFirmwareUpdate& run = m_session.FirmwareUpdate();
    connect(&run, &ReaderFirmwareUpdate::busyChanged, this, [this](bool busy) {
        if (busy)
            ProgressBar1->setValue(0);
        UpdateControls();
    });
    connect(&run, &ReaderFirmwareUpdate::progressRange, ProgressBar1, [this](int max) {
        // A maximum of at least 1 keeps a zero range, which QProgressBar shows as a busy
        // indicator, from appearing.
        ProgressBar1->setRange(0, std::max(1, max));
    });
    connect(&run, &ReaderFirmwareUpdate::progressValue, ProgressBar1, &QProgressBar::setValue);
    // Success: the dialog goes before the link is closed and opened again.
    connect(&run, &ReaderFirmwareUpdate::succeeded, this, [this] {
        if (isVisible())
            done(QDialog::Accepted);
    });

    // The default opens a QFileDialog over this dialog; any function of the same form can replace
    // it.
    m_chooseFile = [this](const QString& title, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, folder, filter);
    };

    // FormCreate: the offered images, then the browse item; item 0 loaded.
    m_embedded = OfferedEmbeddedImages(ReaderFirmwareResources(), kReaderFirmwareIdBase);
    for (const EmbeddedImage& image : std::as_const(m_embedded))
        EditSelectFile->addItem(image.itemText());
    EditSelectFile->addItem(QStringLiteral("Browse for other firmware file"));
    EditSelectFile->setCurrentIndex(0);
    // Quiet, so an image that will not load shows no box while the dialog is being built.
    loadSelected(true);
    UpdateControls();
}

TFormDFU1::~TFormDFU1() = default;

// The browse item is always the last one.
int TFormDFU1::BrowseItem() const { return EditSelectFile->count() - 1; }

bool TFormDFU1::Busy() const { return m_session.FirmwareUpdate().busy(); }

int TFormDFU1::EmbeddedVersion(int index) const
{
    // Images are matched by their item number, not by list position; the result is 0 when none
    // matches.
    for (const EmbeddedImage& image : m_embedded)
        if (image.item == index)
            return image.version;
    return 0;
}

void TFormDFU1::ReadSettings(const IniFile& ini)
{
    // The stored name is only shown; it is loaded when the browse item is used.
    m_fileName = ini.readString(kSection, kKey);
    EditFile->setText(m_fileName);
}

void TFormDFU1::WriteSettings(IniFile& ini) const { ini.writeString(kSection, kKey, EditFile->text()); }

bool TFormDFU1::loadSelected(bool quiet)
{
    const int item = EditSelectFile->currentIndex();
    bool valid = false;
    // A position below the embedded count loads that image. The browse item or no selection (-1)
    // loads the file named in the edit.
    if (item >= 0 && item < m_embedded.size()) {
        valid = LoadEmbeddedHexImage(m_image, m_embedded.at(item).resourceName);
        m_imageEmbedded = true;
    } else {
        valid = LoadHexImage(m_image, EditFile->text());
        m_imageEmbedded = false;
    }
    // This is set even when loading fails, which decides the folder btnBrowseClick starts in.
    m_imageLoaded = true;
    if (!valid && !quiet)
        m_session.Prompts().error(kInvalid);
    return valid;
}

void TFormDFU1::UpdateControls()
{
    const bool busy = Busy();
    const bool browsing = EditSelectFile->currentIndex() == BrowseItem();
    for (QWidget* w : {static_cast<QWidget*>(EditSelectFile), static_cast<QWidget*>(EditFile),
                       static_cast<QWidget*>(btnBrowse), static_cast<QWidget*>(btnDownload),
                       static_cast<QWidget*>(chkCCODES), static_cast<QWidget*>(chkVerify)})
        w->setEnabled(!busy);
    EditFile->setVisible(browsing);
    btnBrowse->setVisible(browsing);
    btnClose->setVisible(!busy);
    // Shown only when the loaded image has a code record.
    chkCCODES->setVisible(m_image.hasCodeRecord);
    ProgressBar1->setVisible(busy);
}

void TFormDFU1::EditSelectFileChange()
{
    // The box follows the image chosen; a chosen file that is gone says so
    // only when it is used.
    if (EditSelectFile->currentIndex() != BrowseItem() || !EditFile->text().isEmpty())
        loadSelected(true);
    UpdateControls();
}

void TFormDFU1::FormShow(bool autoStart)
{
    const bool osdp = m_session.Comm().IsOsdp();
    int item = EditSelectFile->currentIndex();
    // When both images are offered, the choice follows the link's protocol. For example, an OSDP
    // link with item 0 selected switches to item 1.
    if (EditSelectFile->count() > 2) {
        if (!osdp && item == kOsdpItem)
            item = kStandardItem;
        else if (osdp && item == kStandardItem)
            item = kOsdpItem;
    }
    // Auto-start with no image or the browse item chosen falls back to item 0. On an OSDP link it
    // falls back to item 1 only when that image is offered, and otherwise stays as it was.
    if (autoStart && (item < 0 || item == BrowseItem())) {
        if (!osdp)
            item = kStandardItem;
        else if (EditSelectFile->count() > 2)
            item = kOsdpItem;
    }
    // The image is loaded again only when the choice changed.
    if (item != EditSelectFile->currentIndex()) {
        EditSelectFile->setCurrentIndex(item);
        loadSelected(true);
    }
    UpdateControls();
}

int TFormDFU1::ShowDialog(bool autoStart)
{
    // The timer is armed before exec, so it fires once the dialog's own loop runs.
    if (autoStart)
        AutoStartTimer.start();
    else
        AutoStartTimer.stop();
    FormShow(autoStart);
    return exec();
}

void TFormDFU1::btnBrowseClick()
{
    if (Busy())
        return;
    const QString title = QApplication::applicationName() + QStringLiteral("  -  Open firmware file");
    QString folder;
    // The browser starts in the current directory when nothing has been loaded, and in the loaded
    // file's folder after a file. After an embedded image the folder is left empty.
    if (!m_imageLoaded)
        folder = QDir::currentPath();
    else if (!m_imageEmbedded && !m_image.sourceName.isEmpty())
        folder = QFileInfo(m_image.sourceName).absolutePath();
    const QString chosen = m_chooseFile ? m_chooseFile(title, folder, kFileFilter) : QString();
    if (!chosen.isEmpty()) {
        // A chosen file that fails to load still replaces m_image, while the edit keeps its
        // earlier text.
        const bool valid = LoadHexImage(m_image, chosen);
        m_imageEmbedded = false;
        m_imageLoaded = true;
        if (valid) {
            m_fileName = m_image.sourceName;
            EditFile->setText(QDir::toNativeSeparators(m_image.sourceName));
        } else {
            m_session.Prompts().error(kInvalid);
        }
    }
    UpdateControls();
}

void TFormDFU1::btnDownloadClick()
{
    // Stopping the timer keeps the auto-start and a click from both starting a run.
    AutoStartTimer.stop();
    if (Busy())
        return;
    // The image is read from its source again and, unlike the other loads, reports failure with a
    // box.
    if (!loadSelected(false)) {
        UpdateControls();
        return;
    }
    ReaderFirmwareUpdate::Options options;
    options.downloadCodes = chkCCODES->isChecked();
    options.verify = chkVerify->isChecked();
    // During Run the succeeded signal may already have closed the dialog.
    m_session.FirmwareUpdate().Run(m_image, options);
    UpdateControls();
}

void TFormDFU1::closeEvent(QCloseEvent* event)
{
    // When FormCloseQuery returns false, the close event is ignored and the dialog stays open.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormDFU1::reject()
{
    // Esc and "Close" while a run is busy are refused.
    if (!FormCloseQuery())
        return;
    AutoStartTimer.stop();
    QDialog::reject();
}

bool TFormDFU1::eventFilter(QObject* watched, QEvent* event)
{
    // Only while the edit is enabled; the event is consumed, so no default handling follows.
    if (watched == EditFile && EditFile->isEnabled() && FileEditOpensBrowser(event)) {
        btnBrowseClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
