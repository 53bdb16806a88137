#pragma once
// "Firmware update": the reader firmware update dialog for the first two
// reader models. It offers the images built in (one for each link protocol)
// and any Intel HEX file, and runs the session's ReaderFirmwareUpdate on the
// link; after a successful update the link reconnects and the dialog closes.
// The long-range model's dialog follows the same conventions.

#include "EmbeddedFirmware.h"
#include "UIntelHex.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class IniFile;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ReaderSession;

class TFormDFU1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFormDFU1(ReaderSession& session, QWidget* parent = nullptr);
    ~TFormDFU1() override;

    // Shows the dialog modally; with autoStart the download begins 100 ms later.
    int ShowDialog(bool autoStart);
    // FormShow: the image that fits the link's protocol, then the controls.
    void FormShow(bool autoStart);
    // Section "FormDFU1", key "file".
    void ReadSettings(const IniFile& ini);
    void WriteSettings(IniFile& ini) const;
    // The version of the built-in image for a STANDARD (0) or OSDP (1) link.
    int EmbeddedVersion(int index) const;

    // The file dialog of "..."; returns the chosen path or "" (tests choose here).
    using FileChooser = std::function<QString(const QString& title, const QString& folder, const QString& filter)>;
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // ---- handlers ----
    void btnBrowseClick();
    void btnDownloadClick();
    void EditSelectFileChange();
    void UpdateControls();
    bool Busy() const;
    bool FormCloseQuery() const { return !Busy(); }
    int BrowseItem() const; // index of "Browse for other firmware file"
    const THexImage& Image() const { return m_image; }

    // ---- controls ----
    QLabel* lblFirmware;
    QComboBox* EditSelectFile;
    QLineEdit* EditFile;
    QPushButton* btnBrowse;
    QCheckBox* chkCCODES;
    QCheckBox* chkVerify;
    QProgressBar* ProgressBar1;
    QPushButton* btnDownload;
    QPushButton* btnClose;
    QTimer AutoStartTimer;

    static const QString kFileFilter;

    // Esc and "Close": refused while busy.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loadSelected(bool quiet);

    ReaderSession& m_session;
    QList<EmbeddedImage> m_embedded;
    THexImage m_image;
    bool m_imageEmbedded = false;
    bool m_imageLoaded = false;
    QString m_fileName;
    FileChooser m_chooseFile;
};
