#pragma once
// The reader's diagnostics streams: the spectrum sweep (command 0x109) and
// the RF debug stream (0x105). The reader measures, per frequency, the RSSI
// of what it receives and, with its transmitter on, the antenna reflection;
// here both come from a fixed model of a site (other readers on the region's
// channels, an antenna tuned to 866 MHz, a second one to 915 MHz). The host
// asks for the next point on its timer.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

struct SimSweepOptions
{
    double rate = 100; // sweep points per second
    int traces = 1;    // 2: each frequency is measured on both antenna ports
};

class SimSweep
{
public:
    SimSweepOptions options;

    // The answer lines (without "DONE") of a sweep command's payload digits:
    // a start in mode bit 0, a stop without it, a failure for a range the
    // reader cannot sweep.
    QStringList handleSweep(const QString& payload);
    // Likewise for the RF debug command: 02 01 NN starts the stream with NN
    // ms between data, 00 (or 02 00) stops it.
    QStringList handleRfDebug(const QString& payload);

    bool sweeping() const { return m_mode & 1; }
    bool rfDebugOn() const { return m_rfInterval > 0; }
    int rfDebugIntervalMs() const { return m_rfInterval; }

    // The reply lines of the next frequency (one per antenna port); a single
    // sweep ends after its stop frequency. `channels` are the current
    // region's channels (0.1 MHz), where other readers transmit.
    QStringList nextSweepPoint(int readerType, const QList<int>& channels);
    QString nextRfDebugLine();

private:
    int noise(int spread);

    int m_mode = 0;
    int m_start = 0, m_stop = 0, m_step = 1; // 0.1 MHz
    int m_freq = 0;
    int m_rfInterval = 0;
    int m_rfSample = 0;
    uint32_t m_seed = 0x2545F491u;
};
