#pragma once
// Borrik's one window: a thin view over TFlasher.

#include "TFlasher.h"

#include <QMainWindow>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class UserPrompts;

class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    TFormMain(TFlasher& flasher, UserPrompts& prompts, const QString& settingsPath, const QStringList& ports,
              const TFlasherSettings& settings, QWidget* parent = nullptr);

    void UpdateControls();
    void OnApplActivate();
    void btnDownloadClick();
    void btnCancelClick();
    void btnBrowseClick();
    void btnSaveClick();
    bool EditCustCodeExit(QLineEdit* left);
    void ToggleDebugPanel(bool open);
    bool debugPanelShown() const;

    // For the browse and save dialogs; tests replace them.
    std::function<QString(const QString& caption, const QString& dir)> openFileDialog;
    std::function<QString(const QString& caption, const QString& path)> saveFileDialog;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build(const QStringList& ports);
    void showFileName();
    void refreshCodeEdits();
    void layoutWindow();

    TFlasher& m_f;
    UserPrompts& m_prompts;
    QString m_settingsPath;
    bool m_autoStarted = false;
    bool m_checkingEdits = false;

    QComboBox* editPort = nullptr;
    QComboBox* editBaud = nullptr;
    QLineEdit* editFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QCheckBox* chkCCODES = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QFrame* PanelMain = nullptr;
    QFrame* PanelCustcodes = nullptr;
    QFrame* PanelCustcodesInput = nullptr;
    QFrame* Bevel1 = nullptr;
    QLineEdit* EditCF = nullptr;
    QLineEdit* EditDF = nullptr;
    QLineEdit* EditGF = nullptr;
    QPushButton* btnSave = nullptr;
    QLabel* Logo = nullptr;
    QLabel* lblVersion = nullptr;
    QFrame* PanelDebug = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLineEdit* EditPwd = nullptr;
    QLineEdit* ReaderCustcodes = nullptr;
    QLineEdit* EditReadDataAddr = nullptr;
    QLineEdit* EditReadDataLen = nullptr;
};
