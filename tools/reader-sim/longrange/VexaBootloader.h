#pragma once
// The long-range model's bootloader as reader-sim plays it: binary frames on
// the reader's line (0xA0 + command, status and length code, data, CRC-16
// with initial value 0xFFFF high byte first), unlock, erase, one written line
// per command 3, a baud-rate change, and faults on demand. Images that start
// with our header line (magic, line count, version) end the bootloader once
// their last line is written: the application starts with that version.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

struct VexaFault
{
    enum class Kind {
        Silent,   // no reply
        BadCrc,   // the reply's CRC is wrong
        Status,   // the reply's status says failed (001)
        Drop,     // the connection ends instead of a reply
    };
    Kind kind = Kind::Silent;
    int command = -1; // -1: every command
    int skip = 0;     // matching frames answered normally first
    int count = 1;    // -1: never runs out
};

// "kind[,cmd=N][,skip=N][,count=N]" with kind silent, badcrc, status or drop.
std::optional<VexaFault> ParseVexaFault(const QString& text, QString* error = nullptr);

struct VexaOptions
{
    QList<VexaFault> faults;
    QString dumpPath;      // the written lines as .tfw payload lines ("!HEX")
    bool noFastBaud = false; // command 7 is answered but the line stays at 9600
};

class VexaBootloader : public QObject
{
    Q_OBJECT
public:
    static constexpr uint8_t kUnlockKey = 0x4B; // fourth unlock byte after the record prefix

    explicit VexaBootloader(const VexaOptions& options, QObject* parent = nullptr);

    bool active() const { return m_active; }
    void enter();        // the application jumped into the bootloader
    void feed(const QByteArray& bytes);
    const QList<QByteArray>& written() const { return m_lines; }
    int baudRate() const { return m_baud; }

signals:
    void output(const QByteArray& bytes);
    void baudRateChanged(int baud); // after the reply went out
    void dropConnection();
    void applicationStarted(int firmwareVersion);

private:
    void onFrame(const QByteArray& frame, bool crcGood);
    void reply(int command, bool good, const QByteArray& data = {});
    std::optional<VexaFault::Kind> takeFault(int command);
    void appendDump(const QByteArray& line, bool truncate);

    VexaOptions m_options;
    bool m_active = false;
    QByteArray m_frame;
    bool m_unlocked = false;
    bool m_erased = false;
    int m_baud = 9600;
    int m_expectedLines = -1; // from our header line
    int m_imageVersion = 0;
    QList<QByteArray> m_lines;
    QList<int> m_seen; // frames seen per fault, for `skip`
};
