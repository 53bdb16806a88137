#include "TagReporter.h"

TagReporter::TagReporter(QObject* parent)
    : QObject(parent)
{
}

void TagReporter::applyOutputMessageBlock(const uint8_t* bytes, int count)
{
    m_format = OutputMessageFormat::fromBytes(bytes, count);
}

bool TagReporter::ParseTagEvent(const QString& line)
{
    TagRecord record;
    if (!::ParseTagEvent(line, format(), context(), record))
        return false;
    if (record.DataLength > 0) {
        const TagList::Result result = m_list.AddTagToList(std::move(record));
        emit tagStored(result.index, result.change);
        emit CountTagActivity();
    }
    return true;
}

void TagReporter::clear()
{
    m_list.clear();
    emit listCleared();
}
