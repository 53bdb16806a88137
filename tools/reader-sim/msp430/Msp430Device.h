#pragma once
// A reader's MSP430 as the flasher meets it: the application's text protocol
// at 9600 8N1 and the bootstrap loader with a 64 KiB flash model.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

struct Msp430Options
{
    int version = 213;               // four decimal digits, the version digits of an erased flash
    int type = 1;                    // reader type code of the version reply
    QString token = QStringLiteral("tRELL"); // loader invocation token the application takes
    bool appSilent = false;          // the application does not answer at all
    bool noSync = false;             // loader never acknowledges SYNC
    bool nakPassword = false;
    bool noEraseAck = false;         // erase is carried out but not acknowledged
    bool refuseBaud = false;
    int failBlockAddress = -1;       // write blocks at this address are refused
    int resetAfterBlocks = -1;       // the chip resets once after this many written blocks
    int stuckAddress = -1;           // a worn flash cell: reads 00 whatever was written, unnoticed by the loader
    int dropAfterBlocks = -1;        // the connection ends once, after this many written blocks
};

class Msp430Device : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFlashStart = 0x1000; // information memory, then main memory
    static constexpr int kMainStart = 0x1100;
    // The simulated firmware keeps its version digits in this word (little-endian);
    // an erased word means the application reports Msp430Options::version.
    static constexpr int kVersionWordAddress = 0xFFDC;

    explicit Msp430Device(const Msp430Options& options, QObject* parent = nullptr);

    // Loads an Intel HEX file into the model (extended addresses applied,
    // bytes outside 64 KiB dropped); false when the file is not readable HEX.
    bool loadHex(const QString& path, QString* error = nullptr);
    const std::array<uint8_t, 0x10000>& memory() const { return m_mem; }
    void setMemory(int address, const QByteArray& bytes);

    void feed(const QByteArray& bytes);
    // The application's answer to one command text: the reply lines ending
    // with "DONE", or none at all when the text made it jump into the loader.
    QStringList appCommand(const QString& line);
    // The application's version digits ("0213"): the flash's version word
    // when it holds one, else the configured version.
    QString versionDigits() const;
    int flashVersionWord() const; // -1 while erased
    // The 64 KiB memory image, written atomically.
    bool writeDump(const QString& path, QString* error = nullptr) const;
    bool inLoader() const { return m_loader; }
    int startedAt() const { return m_startedAt; } // last load PC, -1 when none
    int baudRate() const { return m_baud; }
    // A device that is gone hears nothing more.
    void setDeaf(bool deaf) { m_deaf = deaf; }

signals:
    void output(const QByteArray& bytes);
    void loaderModeChanged(bool loader);
    void baudRateChanged(int baud);   // after the acknowledgement went out
    void applicationStarted(int pc);
    // The --bsl-drop-after fault: the host ends the connection (TCP) or the
    // device goes away (serial).
    void dropRequested();

private:
    void enterLoader();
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
    int m_blocksWritten = 0;
    bool m_resetDone = false;
    bool m_dropDone = false;
    bool m_deaf = false;
};
