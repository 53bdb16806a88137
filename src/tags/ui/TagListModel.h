#pragma once
// Table model over the reporter's tag list: nine columns, rows in list order
// or sorted by one column, alternating bands.

#include "TagReporter.h"

#include <QAbstractTableModel>
#include <QList>

class TagListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TagListModel(TagReporter* reporter, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Header click: a new column sorts descending, then ascending, then off.
    // The filler column does not sort.
    void cycleSort(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    int listIndexOfRow(int row) const;
    int rowOfListIndex(int index) const;
    QList<int> rowOrder() const; // list indices in row order

signals:
    // After an event changed the rows; `row` shows the stored tag.
    void tagShown(int row);
    void sortChanged(int column, bool descending);

private:
    void onTagStored(int index, TagList::Change change);
    void resort();

    TagReporter* m_reporter;
    QList<int> m_order; // row -> list index; empty while unsorted
    int m_sortColumn = -1;
    bool m_descending = true;
};
