#include "TagList.h"

#include "UEPC.h"

#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <vector>

TagList::Result TagList::AddTagToList(TagRecord record)
{
    Result result;
    int count = 1;
    const int length = std::min<int>(record.DataLength, TagRecord::kDataCapacity);
    // Read-only access: the non-const operator[] checks for sharing on every
    // entry it passes.
    for (int i = 0; i < m_entries.size(); ++i) {
        const TagRecord& entry = m_entries.at(i);
        if (std::memcmp(entry.Data.data(), record.Data.data(), size_t(length)) == 0) {
            result.index = i;
            count = entry.SeenCount + 1;
            break;
        }
    }
    record.Description = DecodeTagText(record).left(TagRecord::kDescriptionMax);
    record.SeenCount = count;
    if (result.index >= 0) {
        result.change = Change::Updated;
        m_entries[result.index] = std::move(record);
    } else if (m_entries.size() < kCapacity) {
        result.change = Change::Appended;
        m_entries.append(std::move(record));
        result.index = int(m_entries.size()) - 1;
    } else {
        result.change = Change::Shifted;
        m_entries.removeFirst();
        m_entries.append(std::move(record));
        result.index = int(m_entries.size()) - 1;
    }
    return result;
}

QString TagColumnHeader(int column)
{
    static const char* const headers[kTagColumnCount] = {"No.", "Count", "PC", "EPC number", "Custom read data",
                                                         "Description", "RSSI", "Antenna", " "};
    return column >= 0 && column < kTagColumnCount ? QString::fromLatin1(headers[column]) : QString();
}

QString TagHexWords(const uint8_t* bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        text += QLatin1Char(digits[bytes[i] >> 4]);
        text += QLatin1Char(digits[bytes[i] & 0x0F]);
        // a space after every second byte makes words of two bytes
        if (i % 2 == 1)
            text += QLatin1Char(' ');
    }
    return text;
}

QString TagCellText(const TagRecord& r, int index, int column)
{
    switch (column) {
    case kColNumber: return QString::number(index + 1);
    case kColCount: return QString::number(r.SeenCount);
    case kColPc: return r.HasPc ? TagHexWords(r.Pc.data(), 2).trimmed() : QString();
    case kColEpc: return TagHexWords(r.Data.data(), std::min<int>(r.DataLength, TagRecord::kDataCapacity));
    case kColExtra: return TagHexWords(r.ExtraData.data(), std::min<int>(r.ExtraLength, TagRecord::kExtraCapacity));
    case kColDescription: return r.Description;
    case kColRssi: return QString::number(r.Rssi);
    case kColAntenna: return QString::number(r.AntennaNumber);
    default: return {};
    }
}

bool TagCellDiffers(const TagRecord& a, const TagRecord& b, int column)
{
    auto bytesDiffer = [](const uint8_t* x, int xCount, const uint8_t* y, int yCount) {
        return xCount != yCount || !std::equal(x, x + xCount, y);
    };
    switch (column) {
    case kColCount: return a.SeenCount != b.SeenCount;
    case kColPc: return a.HasPc != b.HasPc || (a.HasPc && a.Pc != b.Pc);
    case kColEpc:
        return bytesDiffer(a.Data.data(), std::min<int>(a.DataLength, TagRecord::kDataCapacity), b.Data.data(),
                           std::min<int>(b.DataLength, TagRecord::kDataCapacity));
    case kColExtra:
        return bytesDiffer(a.ExtraData.data(), std::min<int>(a.ExtraLength, TagRecord::kExtraCapacity),
                           b.ExtraData.data(), std::min<int>(b.ExtraLength, TagRecord::kExtraCapacity));
    case kColDescription: return a.Description != b.Description;
    case kColRssi: return a.Rssi != b.Rssi;
    case kColAntenna: return a.AntennaNumber != b.AntennaNumber;
    default: return false;
    }
}

QList<int> SortedTagOrder(const TagList& list, int column, bool descending)
{
    return SortedTagOrder(list.entries(), column, descending);
}

QList<int> SortedTagOrder(const QList<TagRecord>& entries, int column, bool descending)
{
    const int n = int(entries.size());
    QStringList cells;
    cells.reserve(n);
    for (int i = 0; i < n; ++i)
        cells << TagCellText(entries.at(i), i, column);

    QList<int> order;
    order.reserve(n);
    for (int i = 0; i < n; ++i)
        order.append(i);

    bool integers = column == kColNumber || column == kColCount || column == kColRssi;
    std::vector<qint64> values;
    values.reserve(size_t(n));
    for (int i = 0; integers && i < n; ++i) {
        bool ok = false;
        values.push_back(cells[i].toLongLong(&ok));
        integers = ok;
    }
    auto less = [&](int a, int b) {
        if (integers)
            return values[a] < values[b];
        return cells[a].compare(cells[b], Qt::CaseInsensitive) < 0;
    };
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    return order;
}

namespace {

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString TagListCsv(const TagList& list, const QList<int>& order)
{
    QString csv;
    QStringList fields;
    for (int c = kColNumber; c <= kColAntenna; ++c)
        fields << csvField(TagColumnHeader(c));
    csv += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    const int n = order.isEmpty() ? list.count() : int(order.size());
    for (int row = 0; row < n; ++row) {
        const int index = order.isEmpty() ? row : order[row];
        if (index < 0 || index >= list.count())
            continue;
        fields.clear();
        for (int c = kColNumber; c <= kColAntenna; ++c)
            fields << csvField(TagCellText(list.at(index), index, c).trimmed());
        csv += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return csv;
}

bool ExportTagListCsv(const TagList& list, const QString& path, const QList<int>& order, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = TagListCsv(list, order).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
