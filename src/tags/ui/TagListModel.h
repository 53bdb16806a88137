#pragma once
// Table model over the reporter's tag list: nine columns, rows in list order
// or sorted by one column, alternating bands.
//
// The model shows a copy of the list that it refreshes at most once per
// refresh interval: a reader can deliver thousands of events a second, and a
// repaint per event would starve the window. Ten refreshes a second keep the
// counts readable; each one repaints the changed cells, moves the selection
// and may scroll the grid, which at the line rate of a reader costs several
// times what the events themselves cost. The first event after a quiet
// interval shows at once.

#include "TagReporter.h"

#include <QAbstractTableModel>
#include <QList>
#include <QTimer>

class TagListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kDefaultRefreshMs = 100;

    explicit TagListModel(TagReporter* reporter, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // 0 shows every event as it comes.
    void setRefreshInterval(int ms) { m_refreshMs = ms < 0 ? 0 : ms; }
    int refreshInterval() const { return m_refreshMs; }
    // Shows what is pending now.
    void flush();
    int refreshCount() const { return m_refreshes; }

    // Header click: a new column sorts descending, then ascending, then off.
    // The filler column does not sort.
    void cycleSort(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    int listIndexOfRow(int row) const;
    int rowOfListIndex(int index) const;
    QList<int> rowOrder() const; // list indices in row order

signals:
    // After a refresh; `row` shows the tag of the latest event.
    void tagShown(int row);
    void sortChanged(int column, bool descending);

private:
    void onTagStored(int index);
    // Rows from the list as it is now, sorted again when a sort is set; the
    // latest event's row is announced (tagShown) for selection.
    void RefreshTagGrid();
    void resort();

    TagReporter* m_reporter;
    QList<TagRecord> m_records; // what the rows show
    QList<int> m_order;         // row -> index in m_records; empty while unsorted
    int m_sortColumn = -1;
    bool m_descending = true;
    int m_lastIndex = -1;
    bool m_dirty = false;
    int m_refreshMs = kDefaultRefreshMs;
    int m_refreshes = 0;
    QTimer m_guard;
};
