#pragma once
// "Firmware update" for the long-range model (reader type 3): the .tfw images
// built in (one for each link protocol) or any .tfw file, written through the
// reader's own bootloader by the session's LongRangeFirmwareUpdate. Creation,
// showing, control states, Esc and the settings follow the reader firmware
// update dialog; the file is checked when Download is pressed.

#include "EmbeddedFirmware.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class IniFile;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ReaderSession;

class TFormDFU2 : public QDialog
{
    Q_OBJECT
public:
    explicit TFormDFU2(ReaderSession& session, QWidget* parent = nullptr);
    ~TFormDFU2() override;

    // Shows the dialog modally; with autoStart the download begins 100 ms later.
    int ShowDialog(bool autoStart);
    void FormShow(bool autoStart);
    // Section "FormDFU2", key "file".
    void ReadSettings(const IniFile& ini);
    void WriteSettings(IniFile& ini) const;
    int EmbeddedVersion(int index) const;

    // The file dialog of "..."; returns the chosen path or "" (tests choose here).
    using FileChooser = std::function<QString(const QString& title, const QString& folder, const QString& filter)>;
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // ---- handlers ----
    void btnBrowseClick();
    void btnDownloadClick();
    void UpdateControls();
    bool Busy() const;
    bool FormCloseQuery() const { return !Busy(); }
    int BrowseItem() const; // index of "Browse for other firmware file"

    // ---- controls ----
    QLabel* lblFirmware;
    QComboBox* EditSelectFile;
    QLineEdit* EditFile;
    QPushButton* btnBrowse;
    QProgressBar* ProgressBar1;
    QPushButton* btnDownload;
    QPushButton* btnClose;
    QTimer AutoStartTimer;

    static const QString kFileFilter;

    void reject() override; // refused while busy

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReaderSession& m_session;
    QList<EmbeddedImage> m_embedded;
    FileChooser m_chooseFile;
};
