#include "ConsoleLogMenu.h"

#include "IniFile.h"
#include "UserPrompts.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSignalBlocker>

ConsoleLogMenu::ConsoleLogMenu(QMenu* menu, QWidget* dialogParent, UserPrompts& prompts, const QString& defaultPath)
    : QObject(menu), m_dialogParent(dialogParent), m_prompts(prompts), m_path(defaultPath)
{
    m_item = menu->addAction(QStringLiteral("Log console to file ..."));
    m_item->setObjectName(QStringLiteral("mnuLogToFile"));
    m_item->setCheckable(true);
    connect(m_item, &QAction::toggled, this, &ConsoleLogMenu::itemToggled);
}

void ConsoleLogMenu::load(const IniFile& ini)
{
    const QString section = QLatin1String(kSection);
    m_used = ini.sectionExists(section);
    const QString stored = ini.readString(section, QStringLiteral("file"));
    if (!stored.isEmpty())
        m_path = stored;
    if (ini.readBool(section, QStringLiteral("enabled"), false) && !stored.isEmpty()) {
        const QSignalBlocker blocker(m_item);
        m_item->setChecked(start(stored));
    }
}

void ConsoleLogMenu::save(IniFile& ini) const
{
    if (!m_used)
        return;
    const QString section = QLatin1String(kSection);
    ini.writeBool(section, QStringLiteral("enabled"), m_item->isChecked());
    ini.writeString(section, QStringLiteral("file"), m_path);
}

void ConsoleLogMenu::appendLine(const QString& line)
{
    if (!m_file.isOpen() || m_file.append(line))
        return;
    {
        const QSignalBlocker blocker(m_item);
        m_item->setChecked(false);
    }
    m_prompts.error(QStringLiteral("Error: cannot write %1 (%2); logging stopped")
                        .arg(QDir::toNativeSeparators(m_file.path()), m_file.errorText()));
}

void ConsoleLogMenu::itemToggled(bool checked)
{
    if (!checked) {
        m_file.close();
        return;
    }
    const QString path = m_chooser ? m_chooser(m_path)
                                   : QFileDialog::getSaveFileName(m_dialogParent, QStringLiteral("Log console to file"),
                                                                  m_path, QStringLiteral("Log files (*.log);;All files (*)"),
                                                                  nullptr, QFileDialog::DontConfirmOverwrite);
    const bool started = !path.isEmpty() && start(path);
    if (!started) {
        const QSignalBlocker blocker(m_item);
        m_item->setChecked(false);
    }
}

bool ConsoleLogMenu::start(const QString& path)
{
    m_path = path;
    m_used = true;
    QString error;
    if (m_file.open(path, &error)) {
        m_item->setToolTip(QDir::toNativeSeparators(path));
        return true;
    }
    m_prompts.error(QStringLiteral("Error: cannot write %1 (%2)").arg(QDir::toNativeSeparators(path), error));
    return false;
}
