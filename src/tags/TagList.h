#pragma once
// The tag list: up to 100 distinct tags in the order they first appeared, and
// the texts the grid and the exports show for them.

#include "TagRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

class TagList
{
public:
    static constexpr int kCapacity = 100;

    enum class Change {
        Updated,  // an entry matched and was replaced in place
        Appended, // a new entry at the end
        Shifted,  // the list was full: the oldest entry was dropped, the new one is last
    };
    struct Result
    {
        int index = -1;
        Change change = Change::Updated;
    };

    // Matches by the new record's data bytes (a shorter number that equals the
    // beginning of a listed one updates that entry), decodes the description
    // and stores the record with its seen count.
    Result AddTagToList(TagRecord record);

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const TagRecord& at(int index) const { return m_entries.at(index); }
    const QList<TagRecord>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    QList<TagRecord> m_entries;
};

// ---- grid texts -------------------------------------------------------------
enum TagColumn {
    kColNumber = 0,
    kColCount,
    kColPc,
    kColEpc,
    kColExtra,
    kColDescription,
    kColRssi,
    kColAntenna,
    kColFiller,
    kTagColumnCount
};

QString TagColumnHeader(int column);
// Bytes as words of two bytes: "E200 3412 AB"; an even count ends with a space.
QString TagHexWords(const uint8_t* bytes, int count);
// Cell text of list entry `index` (0-based) in `column`.
QString TagCellText(const TagRecord& record, int index, int column);
// Whether `column` of the same entry can read differently for `a` and `b`
// (the number column depends on the index alone): a refresh repaints only these.
bool TagCellDiffers(const TagRecord& a, const TagRecord& b, int column);

// List indices in the order the grid shows them when sorted by `column`.
// Columns 0, 1 and 6 sort as integers unless a cell is not one, then as text.
// Equal cells keep list order.
QList<int> SortedTagOrder(const QList<TagRecord>& entries, int column, bool descending);
QList<int> SortedTagOrder(const TagList& list, int column, bool descending);

// ---- CSV ----------------------------------------------------------------------
// Header line and one line per entry in `order` (list order when empty), with
// the data columns "No." to "Antenna"; hex words without the trailing space.
QString TagListCsv(const TagList& list, const QList<int>& order = {});
// Written to a temporary file and renamed over `path`; the old file stays on failure.
bool ExportTagListCsv(const TagList& list, const QString& path, const QList<int>& order = {},
                      QString* error = nullptr);
