#include "TagListModel.h"

#include <QBrush>
#include <QColor>

namespace {
const QColor kBandColor(224, 255, 255);
}

TagListModel::TagListModel(TagReporter* reporter, QObject* parent)
    : QAbstractTableModel(parent)
    , m_reporter(reporter)
{
    connect(reporter, &TagReporter::tagStored, this, &TagListModel::onTagStored);
    connect(reporter, &TagReporter::listCleared, this, [this] {
        beginResetModel();
        m_order.clear();
        endResetModel();
    });
}

int TagListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_reporter->list().count();
}

int TagListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kTagColumnCount;
}

int TagListModel::listIndexOfRow(int row) const
{
    return m_order.isEmpty() ? row : m_order.value(row, -1);
}

int TagListModel::rowOfListIndex(int index) const
{
    return m_order.isEmpty() ? index : int(m_order.indexOf(index));
}

QList<int> TagListModel::rowOrder() const
{
    if (!m_order.isEmpty())
        return m_order;
    QList<int> order;
    for (int i = 0; i < m_reporter->list().count(); ++i)
        order.append(i);
    return order;
}

QVariant TagListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int listIndex = listIndexOfRow(index.row());
    if (listIndex < 0 || listIndex >= m_reporter->list().count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return TagCellText(m_reporter->list().at(listIndex), listIndex, index.column());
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
        m_order = SortedTagOrder(m_reporter->list(), m_sortColumn, m_descending);
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k) {
        const int row = rowOfListIndex(listIndices[k]);
        after.append(row < 0 ? QModelIndex() : index(row, before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TagListModel::onTagStored(int index, TagList::Change change)
{
    const int count = m_reporter->list().count();
    switch (change) {
    case TagList::Change::Appended:
        // the new entry is the last list index; while sorted it is placed by resort()
        beginInsertRows({}, count - 1, count - 1);
        if (!m_order.isEmpty() || m_sortColumn >= 0)
            m_order.append(index);
        endInsertRows();
        break;
    case TagList::Change::Updated:
        if (m_sortColumn < 0) {
            emit dataChanged(this->index(index, 0), this->index(index, kTagColumnCount - 1));
        }
        break;
    case TagList::Change::Shifted:
        if (m_sortColumn < 0)
            emit dataChanged(this->index(0, 0), this->index(count - 1, kTagColumnCount - 1));
        break;
    }
    if (m_sortColumn >= 0) {
        resort();
        emit dataChanged(this->index(0, 0), this->index(count - 1, kTagColumnCount - 1));
    }
    emit tagShown(rowOfListIndex(index));
}
