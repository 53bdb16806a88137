#include "ConfigFilesMenu.h"

#include "ConfigFiles.h"
#include "UserPrompts.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScopeGuard>

namespace {

const QStringList kBackupFilters{QStringLiteral("tRELL Configuration Files (*.tqr)"), QStringLiteral("All Files (*)")};
const QStringList kMonitorFilters{QStringLiteral("ORvis configuration files (*.cfg)"), QStringLiteral("All Files (*)")};

// The hourglass for the time of an operation, back also when it ends early.
auto busyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
}

} // namespace

ConfigFilesMenu::ConfigFilesMenu(ConfigFiles& files, UserPrompts& prompts, QWidget* dialogParent)
    : QObject(dialogParent), m_files(files), m_prompts(prompts), m_dialogParent(dialogParent)
{
    setObjectName(QStringLiteral("ConfigFilesMenu"));
}

void ConfigFilesMenu::attach(const Items& items)
{
    if (items.backup)
        connect(items.backup, &QAction::triggered, this, &ConfigFilesMenu::mnuFileBackupClick);
    if (items.restore)
        connect(items.restore, &QAction::triggered, this, &ConfigFilesMenu::mnuFileRestoreClick);
    if (items.saveMonitorFile)
        connect(items.saveMonitorFile, &QAction::triggered, this, &ConfigFilesMenu::mnuOrdaSaveClick);
    if (items.openMonitorFile)
        connect(items.openMonitorFile, &QAction::triggered, this, &ConfigFilesMenu::mnuOrdaOpenClick);
}

void ConfigFilesMenu::updateUi()
{
    if (m_updateUi)
        m_updateUi();
}

QString ConfigFilesMenu::chooseFile(const FileQuestion& q)
{
    if (m_chooseFile)
        return m_chooseFile(q);
    QFileDialog dialog(m_dialogParent, q.caption);
    dialog.setAcceptMode(q.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(q.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(q.defaultSuffix);
    dialog.setNameFilters(q.filters);
    if (!q.initialName.isEmpty())
        dialog.selectFile(q.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void ConfigFilesMenu::mnuFileBackupClick()
{
    const QString file = chooseFile({true, QStringLiteral("Backup"), {}, QStringLiteral("tqr"), kBackupFilters});
    if (file.isEmpty())
        return;
    m_files.backup().BackupSettings(file);
    updateUi();
}

void ConfigFilesMenu::mnuFileRestoreClick()
{
    const QString file = chooseFile({false, QStringLiteral("Restore"), {}, QStringLiteral("tqr"), kBackupFilters});
    if (file.isEmpty())
        return;
    updateUi();
    RestoreOutcome outcome;
    {
        const auto normalCursor = busyCursor();
        outcome = m_files.backup().RestoreSettings(file);
    }
    updateUi();
    emit restoreFinished(outcome);
}

void ConfigFilesMenu::mnuOrdaSaveClick()
{
    MonitorFile& monitor = m_files.monitor();
    const std::optional<QString> title =
        m_prompts.inputText(QString(), QStringLiteral("Project title: "), monitor.record().projectTitle);
    const QString projectTitle = title ? MonitorProjectTitle(*title) : QString();
    if (projectTitle.isEmpty())
        return;
    const QString file = chooseFile(
        {true, QStringLiteral("Save ORvis config file"), projectTitle, QStringLiteral("cfg"), kMonitorFilters});
    if (file.isEmpty())
        return;
    monitor.SaveMonitorFile(file, projectTitle);
    updateUi();
}

void ConfigFilesMenu::mnuOrdaOpenClick()
{
    const QString file =
        chooseFile({false, QStringLiteral("Open ORvis config file"), {}, QStringLiteral("cfg"), kMonitorFilters});
    if (file.isEmpty())
        return;
    m_files.monitor().OpenMonitorFile(file);
    updateUi();
}
