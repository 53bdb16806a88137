#include "TFormDFU2.h"

#include "FileEditBrowse.h"

#include "EmbeddedLongRange.h"
#include "IniFile.h"
#include "LongRangeFirmwareUpdate.h"
#include "ReaderSession.h"
#include "TFormComm.h"

#include <QApplication>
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
const QString kSection = QStringLiteral("FormDFU2");
const QString kKey = QStringLiteral("file");
constexpr int kStandardItem = 0;
constexpr int kOsdpItem = 1;
} // namespace

const QString TFormDFU2::kFileFilter =
    QStringLiteral("tRELL Vexa firmware files (tVEXANT*.tfw);;All files (*)");

TFormDFU2::TFormDFU2(ReaderSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FormDFU2"));
    setWindowTitle(QStringLiteral("Firmware update"));
    setModal(true);

    lblFirmware = new QLabel(QStringLiteral("tRELL Vexa firmware:"), this);
    EditSelectFile = new QComboBox(this);
    EditSelectFile->setObjectName(QStringLiteral("EditSelectFile"));
    EditFile = new QLineEdit(this);
    EditFile->setObjectName(QStringLiteral("EditFile"));
    EditFile->setReadOnly(true);
    EditFile->setToolTip(QStringLiteral("Click to select a firmware file"));
    EditFile->installEventFilter(this);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setAutoDefault(false);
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
    grid->addWidget(ProgressBar1, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 4, 0, 1, 2);
    setMinimumWidth(380);

    AutoStartTimer.setInterval(100);
    AutoStartTimer.setSingleShot(true);
    connect(&AutoStartTimer, &QTimer::timeout, this, &TFormDFU2::btnDownloadClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFormDFU2::btnBrowseClick);
    connect(btnDownload, &QPushButton::clicked, this, &TFormDFU2::btnDownloadClick);
    connect(btnClose, &QPushButton::clicked, this, &TFormDFU2::reject);
    connect(EditSelectFile, &QComboBox::activated, this, &TFormDFU2::UpdateControls);

    LongRangeFirmwareUpdate& run = m_session.LongRangeUpdate();
    connect(&run, &LongRangeFirmwareUpdate::busyChanged, this, [this](bool busy) {
        if (busy)
            ProgressBar1->setValue(0);
        QApplication::restoreOverrideCursor();
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        UpdateControls();
    });
    connect(&run, &LongRangeFirmwareUpdate::progressRange, ProgressBar1,
            [this](int max) { ProgressBar1->setRange(0, std::max(1, max)); });
    connect(&run, &LongRangeFirmwareUpdate::progressValue, ProgressBar1, &QProgressBar::setValue);
    connect(&run, &LongRangeFirmwareUpdate::succeeded, this, [this] {
        if (isVisible())
            done(QDialog::Accepted);
    });

    m_chooseFile = [this](const QString& title, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, folder, filter);
    };

    m_embedded = OfferedEmbeddedImages(LongRangeFirmwareResources(), kLongRangeFirmwareIdBase);
    for (const EmbeddedImage& image : std::as_const(m_embedded))
        EditSelectFile->addItem(image.itemText());
    EditSelectFile->addItem(QStringLiteral("Browse for other firmware file"));
    EditSelectFile->setCurrentIndex(0);
    UpdateControls();
}

TFormDFU2::~TFormDFU2() = default;

int TFormDFU2::BrowseItem() const { return EditSelectFile->count() - 1; }

bool TFormDFU2::Busy() const { return m_session.LongRangeUpdate().busy(); }

int TFormDFU2::EmbeddedVersion(int index) const
{
    for (const EmbeddedImage& image : m_embedded)
        if (image.item == index)
            return image.version;
    return 0;
}

void TFormDFU2::ReadSettings(const IniFile& ini) { EditFile->setText(ini.readString(kSection, kKey)); }

void TFormDFU2::WriteSettings(IniFile& ini) const { ini.writeString(kSection, kKey, EditFile->text()); }

void TFormDFU2::UpdateControls()
{
    const bool busy = Busy();
    const bool browsing = EditSelectFile->currentIndex() == BrowseItem();
    for (QWidget* w : {static_cast<QWidget*>(EditSelectFile), static_cast<QWidget*>(EditFile),
                       static_cast<QWidget*>(btnBrowse), static_cast<QWidget*>(btnDownload)})
        w->setEnabled(!busy);
    EditFile->setVisible(browsing);
    btnBrowse->setVisible(browsing);
    btnClose->setVisible(!busy);
    ProgressBar1->setVisible(busy);
}

void TFormDFU2::FormShow(bool autoStart)
{
    const bool osdp = m_session.Comm().IsOsdp();
    int item = EditSelectFile->currentIndex();
    if (EditSelectFile->count() > 2) {
        if (!osdp && item == kOsdpItem)
            item = kStandardItem;
        else if (osdp && item == kStandardItem)
            item = kOsdpItem;
    }
    if (autoStart && (item < 0 || item == BrowseItem())) {
        if (!osdp)
            item = kStandardItem;
        else if (EditSelectFile->count() > 2)
            item = kOsdpItem;
    }
    EditSelectFile->setCurrentIndex(item);
    UpdateControls();
}

int TFormDFU2::ShowDialog(bool autoStart)
{
    if (autoStart)
        AutoStartTimer.start();
    else
        AutoStartTimer.stop();
    FormShow(autoStart);
    return exec();
}

void TFormDFU2::btnBrowseClick()
{
    if (Busy())
        return;
    const QString title = QApplication::applicationName() + QStringLiteral("  -  Open firmware file");
    const QString current = EditFile->text();
    const QString folder = current.isEmpty() ? QDir::currentPath() : QFileInfo(current).absolutePath();
    // Only the name is taken here; the file is checked at Download.
    const QString chosen = m_chooseFile ? m_chooseFile(title, folder, kFileFilter) : QString();
    if (!chosen.isEmpty())
        EditFile->setText(QDir::toNativeSeparators(chosen));
    UpdateControls();
}

void TFormDFU2::btnDownloadClick()
{
    AutoStartTimer.stop();
    if (Busy())
        return;
    const int item = EditSelectFile->currentIndex();
    const QString source = item >= 0 && item < m_embedded.size()
        ? EmbeddedImagePath(m_embedded.at(item).resourceName)
        : QDir::fromNativeSeparators(EditFile->text());
    m_session.LongRangeUpdate().Run(source, {});
    UpdateControls();
}

void TFormDFU2::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormDFU2::reject()
{
    if (!FormCloseQuery())
        return;
    AutoStartTimer.stop();
    QDialog::reject();
}

bool TFormDFU2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditFile && EditFile->isEnabled() && FileEditOpensBrowser(event)) {
        btnBrowseClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
