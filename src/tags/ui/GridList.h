#pragma once
// The tag list grid: a table view with remembered column widths (hidden
// columns have width -1), header-click sorting and the "GridList" settings.

#include <QTableView>
#include <array>

class IniFile;
class TagListModel;

class GridList : public QTableView
{
    Q_OBJECT
public:
    static constexpr int kColumns = 9;
    static constexpr int kDefaultColumnWidth = 50;

    explicit GridList(TagListModel* model, QWidget* parent = nullptr);

    TagListModel* tagModel() const { return m_model; }

    // Width as stored in the settings: above 0 shown, 0 or less hidden.
    int columnWidthSetting(int column) const;
    void setColumnWidthSetting(int column, int width);
    bool isColumnShown(int column) const { return columnWidthSetting(column) > 0; }
    // Hiding remembers the width; showing restores it (50 when none).
    void showHideColumn(int column);

    // Font height of " " + 8: the least row height and the header height.
    int minimumRowHeight() const;
    int defaultRowHeight() const;
    void setDefaultRowHeight(int height);
    // Takes the font; the default row height becomes the font's minimum.
    void applyFont(const QFont& font);

    void loadSettings(const IniFile& ini);
    void saveSettings(IniFile& ini) const;

private:
    void applyWidth(int column);
    void fitHeader();

    TagListModel* m_model;
    std::array<int, kColumns> m_width{};
    std::array<int, kColumns> m_remembered{};
    bool m_applying = false;
};
