#pragma once
// A reader's MSP430 as the flasher meets it: the application's text protocol
// at 9600 8N1 and the bootstrap loader with a 64 KiB flash model.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

struct Msp430Options
{
    int version = 213;               // reported as four decimal digits
    QString token = QStringLiteral("tRELL"); // loader invocation token the application takes
    bool appSilent = false;          // the application does not answer at all
    bool noSync = false;             // loader never acknowledges SYNC
    bool nakPassword = false;
    bool noEraseAck = false;         // erase is carried out but not acknowledged
    bool refuseBaud = false;
    int failBlockAddress = -1;       // write blocks at this address are refused
};

class Msp430Device : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFlashStart = 0x1000; // information memory, then main memory
    static constexpr int kMainStart = 0x1100;

    explicit Msp430Device(const Msp430Options& options, QObject* parent = nullptr);

    // Loads an Intel HEX file into the model (extended addresses applied,
    // bytes outside 64 KiB dropped); false when the file is not readable HEX.
    bool loadHex(const QString& path, QString* error = nullptr);
    const std::array<uint8_t, 0x10000>& memory() const { return m_mem; }
    void setMemory(int address, const QByteArray& bytes);

    void feed(const QByteArray& bytes);
    bool inLoader() const { return m_loader; }
    int startedAt() const { return m_startedAt; } // last load PC, -1 when none
    int baudRate() const { return m_baud; }

signals:
    void output(const QByteArray& bytes);
    void loaderModeChanged(bool loader);
    void baudRateChanged(int baud);   // after the acknowledgement went out
    void applicationStarted(int pc);

private:
    void appLine(const QString& line);
    void loaderByte(uint8_t b);
    void frame(const QByteArray& f);
    void reply(const QByteArray& bytes) { emit output(bytes); }
    void erase(int from, int to);

    Msp430Options m_opt;
    std::array<uint8_t, 0x10000> m_mem{};
    QString m_line;
    bool m_loader = false;
    bool m_synced = false;
    bool m_unlocked = false;
    QByteArray m_frame;
    QElapsedTimer m_lastByte;
    int m_startedAt = -1;
    int m_baud = 9600;
};
