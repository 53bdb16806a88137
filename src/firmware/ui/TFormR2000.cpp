#include "TFormR2000.h"

#include "EmbeddedLongRange.h"
#include "ReaderSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFormR2000::TFormR2000(ReaderSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FormR2000"));
    setWindowTitle(QStringLiteral("R2000 firmware update"));
    setModal(true);

    EditSelectFile = new QComboBox(this);
    EditSelectFile->setObjectName(QStringLiteral("EditSelectFile"));
    btnDownload = new QPushButton(QStringLiteral("Update"), this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    btnDownload->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    PanelPleaseWait = new QLabel(QStringLiteral("PLEASE WAIT . . ."), this);
    PanelPleaseWait->setObjectName(QStringLiteral("PanelPleaseWait"));
    PanelPleaseWait->setAlignment(Qt::AlignCenter);
    PanelPleaseWait->setAutoFillBackground(true);
    PanelPleaseWait->setStyleSheet(QStringLiteral("background-color: red; color: white; font-weight: bold;"));
    PanelPleaseWait->setMinimumHeight(40);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(EditSelectFile);
    layout->addWidget(PanelPleaseWait);
    layout->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    AutoStartTimer.setInterval(100);
    AutoStartTimer.setSingleShot(true);
    connect(&AutoStartTimer, &QTimer::timeout, this, &TFormR2000::btnDownloadClick);
    connect(btnDownload, &QPushButton::clicked, this, &TFormR2000::btnDownloadClick);
    connect(btnClose, &QPushButton::clicked, this, &TFormR2000::reject);

    R2000FirmwareUpdate& run = m_session.R2000Update();
    connect(&run, &R2000FirmwareUpdate::stepChanged, this, [this](int step) {
        // Hourglass from the first step until the end.
        QApplication::restoreOverrideCursor();
        if (step != 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        UpdateControls();
    });
    connect(&run, &R2000FirmwareUpdate::progressRange, ProgressBar1,
            [this](int max) { ProgressBar1->setRange(0, std::max(1, max)); });
    connect(&run, &R2000FirmwareUpdate::progressValue, ProgressBar1, &QProgressBar::setValue);

    SetImages(EmbeddedR2000Images());
}

TFormR2000::~TFormR2000() = default;

void TFormR2000::SetImages(const QList<R2000Image>& images)
{
    m_images = images;
    EditSelectFile->clear();
    for (const R2000Image& image : images)
        EditSelectFile->addItem(image.itemText);
    EditSelectFile->setCurrentIndex(0);
    UpdateControls();
}

bool TFormR2000::Busy() const { return m_session.R2000Update().running(); }

void TFormR2000::UpdateControls()
{
    const bool running = Busy();
    EditSelectFile->setEnabled(!running);
    btnDownload->setEnabled(!running);
    btnClose->setVisible(!running);
    PanelPleaseWait->setVisible(running);
    ProgressBar1->setVisible(running);
}

int TFormR2000::ShowDialog(bool autoStart)
{
    EditSelectFile->setCurrentIndex(0);
    if (autoStart)
        AutoStartTimer.start();
    else
        AutoStartTimer.stop();
    UpdateControls();
    return exec();
}

void TFormR2000::btnDownloadClick()
{
    AutoStartTimer.stop();
    if (Busy())
        return;
    const int item = EditSelectFile->currentIndex();
    m_session.R2000Update().Start(m_images.value(item));
    UpdateControls();
}

void TFormR2000::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormR2000::reject()
{
    if (!FormCloseQuery())
        return;
    AutoStartTimer.stop();
    QDialog::reject();
}
