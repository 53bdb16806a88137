#pragma once
// The tags reader-sim reads: a cycle of tag kinds (standard EPC schemes, the
// maker's 0x4E/0x4F formats with valid and damaged QZ blocks, card images,
// custom read data), written as event lines in the reader's current output
// message format (command 0x0203).

#include "TagEvent.h"
#include "TagRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SimTagOptions
{
    QStringList kinds{QStringLiteral("epc")}; // cycled, one kind per event
    int distinct = 0;          // 0: every event a new tag; N: the serials repeat after N events
    int burst = 1;             // lines sent together at each tick of the tag rate
    bool longRangeStatus = false; // status bytes of the long-range layout
    OutputMessageFormat format;   // the output message format at start
};

class SimTagSource
{
public:
    explicit SimTagSource(const SimTagOptions& options = {});

    // Every kind name, in the order of the usage text.
    static QStringList kindNames();
    // Checks a comma-separated list of kinds.
    static bool parseKinds(const QString& list, QStringList& kinds, QString* error = nullptr);
    // Tag number (first byte = EPC header) and custom read data of one event.
    static QByteArray tagData(const QString& kind, int serial, QByteArray* extra = nullptr);

    const SimTagOptions& options() const { return m_options; }
    const OutputMessageFormat& format() const { return m_format; }
    void setFormat(const OutputMessageFormat& format) { m_format = format; }
    // A line "0203" + the 13-byte block (the reader's answer to a Get or to
    // a Set it took) sets the layout of the following events; a failed
    // answer or any other line changes nothing.
    void onFormatLine(const QString& line);

    // The next event line: the kind given, or the next of the cycle.
    QString nextLine(const QString& kind = {});

private:
    SimTagOptions m_options;
    OutputMessageFormat m_format;
    int m_event = 0;
};
