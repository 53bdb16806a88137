#pragma once
// Monitor configuration files (.cfg) of the entry-control system's reader
// monitor: one configuration image of at most 256 bytes (header with length
// and CRC, then tagged entries holding the payloads of the reader's Set
// commands, the register values, a project title and a date) written as
// Motorola S-records.

#include "ConfigFileParts.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>

struct SetCommandContext;

constexpr int kMonitorImageMax = 256;
constexpr int kMonitorHeaderSize = 8;
constexpr int kMonitorTitleMax = 20;
constexpr int kMonitorDateMax = 12;
constexpr int kMonitorFormatMax = 8;
inline constexpr const char* kMonitorFormatText = "MC100";

namespace MonitorTag {
enum : uint8_t {
    End = 0x00,
    ReadData = 0x12,
    Register = 0x13,
    AuthKey = 0x15,
    ExtraOutput = 0x1B,
    CustomerCodes = 0x1C,
    TorveQz = 0x1D,
    Led = 0x21,
    AntennaSelect = 0x22,
    OutputMessage = 0x23,
    VexaFlags = 0x31,
    DipSwitches = 0x33,
    AntennaConfig = 0x34,
    Title = 0xF4,
    Date = 0xF5,
    Format = 0xF6,
};
} // namespace MonitorTag

// The main window's fields kept for these files; the factory picture clears them.
struct MonitorRecord
{
    QString projectTitle; // at most 20 characters
    QString date;         // "yyyy-mm-dd" when saved here; at most 12 characters
    QString formatText;   // "MC100"; at most 8 characters
    bool operator==(const MonitorRecord&) const = default;
};

// The project title as the file keeps it: without surrounding blanks, at most 20 characters.
QString MonitorProjectTitle(const QString& text);

// ---- the image ----------------------------------------------------------------------------

struct MonitorImage
{
    QByteArray bytes; // header and entries, the length field and CRC filled in
    QString error;    // why there is no image (a Set builder refused the values, or it is too big)
};

// The entries in their fixed order from the panel values, the customer codes
// and the register table as they stand (the caller brings the registers up
// to date first). Payloads are taken as built, also where the firmware lacks
// the feature.
MonitorImage BuildMonitorImage(const SetCommandContext& ctx, const RegisterTable& table, bool osdp,
                               const MonitorRecord& record);

struct MonitorEntry
{
    uint8_t tag = 0;
    QByteArray data;
    int offset = 0;
};
// Entries from offset 8 up to (not including) a tag 0 or an entry that ends
// at or beyond `length`.
QList<MonitorEntry> MonitorImageEntries(const QByteArray& image, int length);

// Whether an entry is taken on opening a file (tag, length and the values it
// carries); the others are skipped.
bool MonitorEntryAccepted(uint8_t tag, const QByteArray& data);
// Applies an accepted entry as the matching reply would; returns whether it
// was accepted.
struct MonitorTarget
{
    PanelValues& values;
    PanelState& state;
    CustomerCodeList& codes;
    RegisterTable& table;
    MonitorRecord& record;
    uint8_t readerType;
};
bool ApplyMonitorEntry(uint8_t tag, const QByteArray& data, MonitorTarget& target);

// ---- S-records -----------------------------------------------------------------------------

// "S00800005452454C4C74": the name record the files begin with.
QString MonitorNameRecord();
// The S0 line, S1 lines of 16 image bytes, and the S9 line.
QStringList WriteMonitorRecords(const QByteArray& image);

struct SRecord
{
    bool ok = false;
    int type = -1;
    quint32 address = 0;
    QByteArray data;
    QString error; // why the line is refused
};
SRecord ParseMonitorRecord(const QString& line);

// A file's bytes checked whole: every record, the image's magic byte, length
// and CRC, and at least one entry that is taken. `error` says why not, with
// the file's shown name and the line where there is one.
struct MonitorFileContent
{
    QString error;
    QByteArray image; // kMonitorImageMax bytes
    int length = 0;
    QList<MonitorEntry> accepted;
};
MonitorFileContent ReadMonitorFileContent(const QByteArray& bytes, const QString& shownFileName);

// ---- the flows of the File menu's sub-menu ----------------------------------------------------

class MonitorFile
{
public:
    explicit MonitorFile(const ConfigFileParts& parts);

    MonitorRecord& record() { return m_record; }
    void clearRecord() { m_record = {}; }

    // Title (cut to 20 characters), today's date and the format text into the
    // record; all registers from the controls; image; records; the file.
    bool SaveMonitorFile(const QString& fileName, const QString& projectTitle);

    struct OpenResult
    {
        bool ok = false;
        QList<uint8_t> tags;           // the tags of the entries applied, in file order
        QList<QPair<int, int>> registers; // registers applied, with the table's value before
    };
    // A file that cannot be read or is not a valid image leaves the panels as
    // they were; a valid one replaces them (factory picture, then its entries).
    OpenResult OpenMonitorFile(const QString& fileName);

    // Writes what an opened file carried to the reader: the Set commands of
    // its entries in the write-all order, then the registers whose value the
    // file changed. True only when every step succeeded and none was skipped.
    bool WriteOpenedFile(const OpenResult& opened);

private:
    ConfigFileParts m_parts;
    MonitorRecord m_record;
};
