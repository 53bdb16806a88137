#include "TagListModel.h"

#include <QBrush>
#include <QColor>
#include <QVarLengthArray>

namespace {
const QColor kBandColor(224, 255, 255);
// Above this many changed cell runs in one refresh the whole grid is repainted.
constexpr int kMaxCellRuns = 64;
}

TagListModel::TagListModel(TagReporter* reporter, QObject* parent)
    : QAbstractTableModel(parent)
    , m_reporter(reporter)
{
    m_guard.setSingleShot(true);
    connect(&m_guard, &QTimer::timeout, this, [this] {
        if (m_dirty)
            RefreshTagGrid();
    });
    connect(reporter, &TagReporter::tagStored, this, [this](int index, TagList::Change) { onTagStored(index); });
    connect(reporter, &TagReporter::listCleared, this, [this] {
        m_guard.stop();
        m_dirty = false;
        m_lastIndex = -1;
        beginResetModel();
        m_records.clear();
        if (m_sortColumn >= 0)
            m_order.clear();
        endResetModel();
    });
    if (!reporter->list().isEmpty())
        RefreshTagGrid();
}

int TagListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int TagListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kTagColumnCount;
}

int TagListModel::listIndexOfRow(int row) const
{
    if (row < 0 || row >= m_records.size())
        return -1;
    return m_order.isEmpty() ? row : m_order.value(row, -1);
}

int TagListModel::rowOfListIndex(int index) const
{
    if (index < 0 || index >= m_records.size())
        return -1;
    return m_order.isEmpty() ? index : int(m_order.indexOf(index));
}

QList<int> TagListModel::rowOrder() const
{
    if (!m_order.isEmpty())
        return m_order;
    QList<int> order;
    for (int i = 0; i < m_records.size(); ++i)
        order.append(i);
    return order;
}

QVariant TagListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int listIndex = listIndexOfRow(index.row());
    if (listIndex < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return TagCellText(m_records.at(listIndex), listIndex, index.column());
    case Qt::BackgroundRole:
        if (index.row() % 2 == 1)
            return QBrush(kBandColor);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == kColNumber || index.column() == kColCount || index.column() == kColRssi
            || index.column() == kColAntenna)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TagListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return TagColumnHeader(section);
    return {};
}

void TagListModel::cycleSort(int column)
{
    if (column < 0 || column >= kColFiller)
        return;
    if (column == m_sortColumn) {
        if (m_descending)
            m_descending = false;
        else
            m_sortColumn = -1;
    } else {
        m_sortColumn = column;
        m_descending = true;
    }
    resort();
    emit sortChanged(m_sortColumn, m_descending);
}

void TagListModel::resort()
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<int> listIndices;
    for (const QModelIndex& i : before)
        listIndices.append(listIndexOfRow(i.row()));
    if (m_sortColumn < 0)
        m_order.clear();
    else
        m_order = SortedTagOrder(m_records, m_sortColumn, m_descending);
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k) {
        const int row = rowOfListIndex(listIndices[k]);
        after.append(row < 0 ? QModelIndex() : index(row, before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TagListModel::onTagStored(int index)
{
    m_lastIndex = index;
    m_dirty = true;
    if (m_refreshMs == 0 || !m_guard.isActive())
        RefreshTagGrid();
}

void TagListModel::flush()
{
    if (m_dirty)
        RefreshTagGrid();
}

void TagListModel::RefreshTagGrid()
{
    m_dirty = false;
    ++m_refreshes;
    const QList<TagRecord>& entries = m_reporter->list().entries();
    const QList<TagRecord> shown = m_records; // what the rows showed until now
    const int before = int(shown.size());
    const int after = int(entries.size());
    const bool reset = after < before;
    if (reset) {
        beginResetModel();
        m_records = entries;
        m_order.clear();
        endResetModel();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_records = entries;
        for (int i = before; !m_order.isEmpty() && i < after; ++i)
            m_order.append(i);
        endInsertRows();
    } else {
        m_records = entries;
    }
    if (m_sortColumn >= 0) {
        resort();
        if (after > 0)
            emit dataChanged(index(0, 0), index(after - 1, kTagColumnCount - 1));
    } else if (!reset) {
        // In list order a row keeps its entry: only the cells that read
        // differently are repainted, each run of them as one change (new
        // rows paint as they are inserted). When most rows changed (a full
        // list moving up), one change for all is cheaper for the view.
        struct Run
        {
            int row, first, last;
        };
        QVarLengthArray<Run, 64> runs;
        for (int row = 0; row < before && runs.size() <= kMaxCellRuns; ++row) {
            const TagRecord& was = shown.at(row);
            const TagRecord& now = m_records.at(row);
            if (was == now)
                continue;
            for (int column = 0; column < kTagColumnCount; ++column) {
                if (!TagCellDiffers(was, now, column))
                    continue;
                int last = column;
                while (last + 1 < kTagColumnCount && TagCellDiffers(was, now, last + 1))
                    ++last;
                runs.append({row, column, last});
                column = last;
            }
        }
        if (runs.size() > kMaxCellRuns) {
            emit dataChanged(index(0, 0), index(before - 1, kTagColumnCount - 1));
        } else {
            for (const Run& run : runs)
                emit dataChanged(index(run.row, run.first), index(run.row, run.last));
        }
    }
    emit tagShown(rowOfListIndex(m_lastIndex));
    if (m_refreshMs > 0)
        m_guard.start(m_refreshMs);
}
