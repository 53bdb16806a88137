#pragma once
// The "Tag list" page: the grid over the reporter's list and its pop-up menu
// (show/hide per column, "Font ...", "Row height", "Clear", "Export ...").
// The main window routes tag lines to the reporter (or to HandleTagLine).

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class GridList;
class IniFile;
class QAction;
class QMenu;
class TagListModel;
class TagReporter;
class UserPrompts;

class TagListPage : public QWidget
{
    Q_OBJECT
public:
    // The reporter belongs to the caller and must outlive the page.
    explicit TagListPage(TagReporter* reporter, QWidget* parent = nullptr);

    bool HandleTagLine(const QString& line);

    GridList* grid() const { return m_grid; }
    TagListModel* model() const { return m_model; }
    QMenu* popupMenu() const { return m_popup; }
    TagReporter* reporter() const { return m_reporter; }

    // Boxes go through the prompts when set, else through Qt's dialogs.
    void setPrompts(UserPrompts* prompts) { m_prompts = prompts; }
    // Replaceable choosers (tests): a font, and a file name for the export.
    void setFontChooser(std::function<std::optional<QFont>(const QFont&)> chooser) { m_fontChooser = std::move(chooser); }
    void setExportPathChooser(std::function<QString()> chooser) { m_exportPathChooser = std::move(chooser); }

    void loadSettings(const IniFile& ini);
    void saveSettings(IniFile& ini) const;

public slots:
    void mnuClearScreenClick();
    void mnuShowHideColumnClick(int column);
    void mnuChangeFontClick();
    void mnuRowHeightClick();
    void mnuExportClick();

private:
    void updateColumnChecks();
    std::optional<QString> inputText(const QString& prompt, const QString& initial);
    void showError(const QString& text);

    TagReporter* m_reporter;
    TagListModel* m_model;
    GridList* m_grid;
    QMenu* m_popup;
    QAction* m_columnItems[8] = {};
    UserPrompts* m_prompts = nullptr;
    std::function<std::optional<QFont>(const QFont&)> m_fontChooser;
    std::function<QString()> m_exportPathChooser;
};
