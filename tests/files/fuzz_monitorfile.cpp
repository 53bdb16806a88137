// libFuzzer target: monitor configuration files (.cfg) of any shape through
// the S-record reader and the whole-file check, then every entry taken is
// applied to fresh panels, codes and registers as opening the file does. A
// file that is taken reads back the same from the records written for its
// image.
//
// Input: the file's bytes.

#include "FuzzSupport.h"
#include "MonitorFile.h"
#include "PanelState.h"
#include "PanelValues.h"
#include "ReaderModel.h"
#include "RegisterTable.h"
#include "UCustCodes.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    for (const QString& line : QString::fromLatin1(bytes).split(QLatin1Char('\n'))) {
        const SRecord r = ParseMonitorRecord(line.trimmed());
        FUZZ_CHECK(r.ok == r.error.isEmpty());
        FUZZ_CHECK(!r.ok || r.data.size() <= 255);
    }

    const MonitorFileContent content = ReadMonitorFileContent(bytes, QStringLiteral("f.cfg"));
    if (!content.error.isEmpty()) {
        FUZZ_CHECK(content.accepted.isEmpty() && content.error.startsWith(QLatin1String("f.cfg")));
        return 0;
    }
    FUZZ_CHECK(content.length >= kMonitorHeaderSize && content.length <= kMonitorImageMax);
    FUZZ_CHECK(!content.accepted.isEmpty());

    // What is written for the image is read back as the same entries.
    QByteArray written;
    for (const QString& line : WriteMonitorRecords(content.image.left(content.length)))
        written += line.toLatin1() + "\r\n";
    const MonitorFileContent again = ReadMonitorFileContent(written, QStringLiteral("f.cfg"));
    FUZZ_CHECK(again.error.isEmpty() && again.length == content.length);
    FUZZ_CHECK(again.accepted.size() == content.accepted.size());
    for (qsizetype i = 0; i < again.accepted.size(); ++i)
        FUZZ_CHECK(again.accepted[i].tag == content.accepted[i].tag && again.accepted[i].data == content.accepted[i].data);

    for (uint8_t type : {uint8_t(kReaderSola), uint8_t(kReaderVexa)}) {
        PanelValues values;
        PanelState state;
        CustomerCodeList codes;
        RegisterTable table;
        MonitorRecord record;
        MonitorTarget target{values, state, codes, table, record, type};
        for (const MonitorEntry& e : content.accepted)
            FUZZ_CHECK(ApplyMonitorEntry(e.tag, e.data, target));
        FUZZ_CHECK(codes.count() >= 0 && codes.count() <= CustomerCodeList::kMaxEntries);
        FUZZ_CHECK(record.projectTitle.size() <= kMonitorTitleMax && record.date.size() <= kMonitorDateMax
                   && record.formatText.size() <= kMonitorFormatMax);
    }
    return 0;
}
