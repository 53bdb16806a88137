#pragma once
// The File menu's "Backup", "Restore" and "Torve ORDA" items: file dialogs,
// the project-title question and the busy cursor around the session's
// configuration files.

#include "BackupFile.h"

#include <QObject>
#include <QPointer>
#include <functional>

class ConfigFiles;
class QAction;
class QWidget;
class UserPrompts;

class ConfigFilesMenu : public QObject
{
    Q_OBJECT
public:
    ConfigFilesMenu(ConfigFiles& files, UserPrompts& prompts, QWidget* dialogParent);

    struct Items
    {
        QAction* backup = nullptr;
        QAction* restore = nullptr;
        QAction* saveMonitorFile = nullptr;
        QAction* openMonitorFile = nullptr;
    };
    void attach(const Items& items);
    void setUpdateUi(std::function<void()> updateUi) { m_updateUi = std::move(updateUi); }

    // Asks for a file name; empty when cancelled. The default shows the
    // platform's file dialog; tests answer in its place.
    struct FileQuestion
    {
        bool save = false;
        QString caption;
        QString initialName;
        QString defaultSuffix;
        QStringList filters;
    };
    using FileChooser = std::function<QString(const FileQuestion&)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    void mnuFileBackupClick();
    void mnuFileRestoreClick();
    void mnuOrdaSaveClick();
    void mnuOrdaOpenClick();

signals:
    void restoreFinished(RestoreOutcome outcome);

private:
    QString chooseFile(const FileQuestion& question);
    void updateUi();

    ConfigFiles& m_files;
    UserPrompts& m_prompts;
    QPointer<QWidget> m_dialogParent;
    std::function<void()> m_updateUi;
    FileChooser m_chooseFile;
};
