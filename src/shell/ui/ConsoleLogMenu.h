#pragma once
// Options > "Log console to file ...": the console's lines, as the console
// shows them, also go to a file the user picks. The choice and the file are
// kept in the settings file ([logging] enabled, file) and logging resumes at
// the next start.

#include "ConsoleLogFile.h"

#include <QObject>
#include <functional>

class IniFile;
class QAction;
class QMenu;
class QWidget;
class UserPrompts;

class ConsoleLogMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kSection = "logging";

    // Adds the checkable item at the end of `menu`. `defaultPath` is offered
    // when no file was chosen before.
    ConsoleLogMenu(QMenu* menu, QWidget* dialogParent, UserPrompts& prompts, const QString& defaultPath);

    QAction* item() const { return m_item; }
    ConsoleLogFile& file() { return m_file; }
    // Asks for the file (given the one offered); empty means cancelled. The
    // default is a save dialog that does not warn about an existing file,
    // since lines are appended.
    void setPathChooser(std::function<QString(const QString&)> chooser) { m_chooser = std::move(chooser); }

    void load(const IniFile& ini);
    // Writes the keys only once logging has been used, so that the files of
    // those who never log stay as they were.
    void save(IniFile& ini) const;

    void appendLine(const QString& line);

private:
    void itemToggled(bool checked);
    bool start(const QString& path);

    QAction* m_item;
    QWidget* m_dialogParent;
    UserPrompts& m_prompts;
    QString m_path;
    bool m_used = false;
    ConsoleLogFile m_file;
    std::function<QString(const QString&)> m_chooser;
};
