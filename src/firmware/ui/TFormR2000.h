#pragma once
// "R2000 firmware update": one of the two module images built in, sent to the
// reader in chunks by the session's R2000FirmwareUpdate while the window stays
// alive between steps.

#include "R2000FirmwareUpdate.h"

#include <QDialog>
#include <QTimer>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class ReaderSession;

class TFormR2000 : public QDialog
{
    Q_OBJECT
public:
    explicit TFormR2000(ReaderSession& session, QWidget* parent = nullptr);
    ~TFormR2000() override;

    // Item 0 is selected again each time; with autoStart the update begins 100 ms later.
    int ShowDialog(bool autoStart);
    void btnDownloadClick();
    void UpdateControls();
    bool Busy() const;
    bool FormCloseQuery() const { return !Busy(); }
    const QList<R2000Image>& Images() const { return m_images; }
    // Tests offer images of their own here.
    void SetImages(const QList<R2000Image>& images);

    QComboBox* EditSelectFile;
    QPushButton* btnDownload;
    QPushButton* btnClose;
    QLabel* PanelPleaseWait;
    QProgressBar* ProgressBar1;
    QTimer AutoStartTimer;

    void reject() override; // refused while running

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ReaderSession& m_session;
    QList<R2000Image> m_images;
};
