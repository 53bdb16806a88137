#pragma once
// The program-wide tag reporting state: the reader's output-message format and
// the tag list. The reply dispatcher hands it every line it has no handler
// for; views and the activity graph follow its signals.

#include "TagEvent.h"
#include "TagList.h"
#include "TagRecord.h"

#include <QObject>
#include <functional>

class TagReporter : public QObject
{
    Q_OBJECT
public:
    explicit TagReporter(QObject* parent = nullptr);

    OutputMessageFormat format() const { return m_formatSource ? m_formatSource() : m_format; }
    void setFormat(const OutputMessageFormat& format) { m_format = format; }
    // Reply 0x203 payload or a monitor file's block: replaces the whole format.
    void applyOutputMessageBlock(const uint8_t* bytes, int count);
    // Where the window keeps the block already (the output message panel's
    // state), the source is asked once per line instead.
    void setFormatSource(std::function<OutputMessageFormat()> source) { m_formatSource = std::move(source); }

    // Link and reader facts the parser needs. The source, when set, is asked
    // once per line (the OSDP reader number changes with every raw reply).
    void setContext(const TagEventContext& context) { m_context = context; }
    void setContextSource(std::function<TagEventContext()> source) { m_contextSource = std::move(source); }
    TagEventContext context() const { return m_contextSource ? m_contextSource() : m_context; }

    // Entry point of the dispatcher. Returns whether the line matched the
    // output format; a matched event with data updates the list.
    bool ParseTagEvent(const QString& line);

    const TagList& list() const { return m_list; }
    void clear();

signals:
    // After an event was stored at `index` (see TagList::Change for what moved).
    void tagStored(int index, TagList::Change change);
    void listCleared();
    // Once per tag event with data: the seam of the tag activity graph,
    // which counts the events.
    void CountTagActivity();

private:
    OutputMessageFormat m_format;
    TagEventContext m_context;
    std::function<TagEventContext()> m_contextSource;
    std::function<OutputMessageFormat()> m_formatSource;
    TagList m_list;
};
