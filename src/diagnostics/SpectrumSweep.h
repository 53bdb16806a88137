#pragma once
// The spectrum sweep of one connection: the reader sweeps a frequency range
// and reports, per frequency, the RSSI and the antenna reflection; the
// program starts and stops it, keeps the traces (max hold, snapshot), follows
// the running state with SweepTimer and fits the range to the reader's
// region. Plain state over the reader link; the "Spectrum" page and
// tessaro-cli's sweep are views of it. QtCore only.

#include "SpectrumTraces.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class IniFile;
class ReaderLink;

// Mode bits of a sweep: the mode byte of the command and the sweep state.
constexpr int kSweepRunning = 0x01;
constexpr int kSweepContinuous = 0x02;
constexpr int kSweepTxOn = 0x04;

struct SweepStartControl
{
    const char* name;
    const char* caption;
    int mode;
};
// The two start buttons and the four items of their pop-up menu PopSweep.
const std::array<SweepStartControl, 6>& SweepStartControls();

// StepFreq: "100 kHz" ... "1 MHz"; the index + 1 is the step in 100 kHz.
constexpr int kSweepStepCount = 10;
constexpr int kDefaultSweepStep = 9;
QStringList SweepStepItems();

constexpr double kSweepFreqMin = 800.0;
constexpr double kSweepFreqMax = 999.0;
constexpr double kDefaultSweepStart = 860.0;
constexpr double kDefaultSweepStop = 930.0;
constexpr int kSweepStartTimeoutMs = 1500; // a start without points
constexpr int kSweepPointTimeoutMs = 500;  // after the last point
constexpr int kSweepStopWaitMs = 1000;

// Rounds halves to the even neighbour (865.05 MHz and the like).
int RoundHalfEven(double v);

// "0109" + mode, start, stop (0.1 MHz) and step (1-10), four digits each.
QString SweepCommandText(int mode, double startMHz, double stopMHz, int stepIndex);
// The stop form: the mode with bit 0 cleared, zero range and step.
QString SweepStopCommandText(int mode);

// A sweep frequency edit's text: valid when it reads as a number of MHz from
// 800 to 999 (decimal point or comma, " MHz" after it allowed).
std::optional<double> OnFrequencyValidate(const QString& text);
// How the edits show a frequency: one decimal.
QString SweepFrequencyText(double mhz);

// A mixer DC byte in sign-and-magnitude form: bit 7 set = positive.
int MixerDcValue(uint8_t byte);

// Reflection of one sweep point from its measurement bytes m[0..k-1]
// (m[0] is the RSSI byte); nothing when k < 3.
struct SweepReflection
{
    double value = 0;         // right axis (dB)
    bool secondTrace = false; // the point belongs to the second reflection trace
    bool hasArrow = false;    // mixer DC values (reader types 0-2)
    int a = 0;
    int b = 0;
};
std::optional<SweepReflection> DecodeSweepReflection(const uint8_t* m, int k, int readerType);

struct SweepRange
{
    double start;
    double stop;
};
// The range for the reader's region: 800-950 when no region is known, the
// region's channels widened by 2 MHz when the current range misses them,
// otherwise the current range.
SweepRange FitSweepRange(int regionIndex, const std::vector<int>& channels, SweepRange current);

class SpectrumSweep : public QObject
{
    Q_OBJECT
public:
    // `readerType` is asked at each point (RSSI scale, reflection layout).
    SpectrumSweep(ReaderLink& link, std::function<int()> readerType, QObject* parent = nullptr);

    // ---- inputs of the page ----
    QString startFreqText() const { return m_startText; }
    QString stopFreqText() const { return m_stopText; }
    // Takes an edit's text; returns whether it is valid (OnFrequencyValidate).
    bool setStartFreqText(const QString& text);
    bool setStopFreqText(const QString& text);
    double startFreq() const { return m_start; }
    double stopFreq() const { return m_stop; }
    bool startFreqValid() const { return m_startValid; }
    bool stopFreqValid() const { return m_stopValid; }
    // Both edits valid and the range not reversed: the start controls may run.
    bool frequenciesValid() const;
    void setRange(double startMHz, double stopMHz);
    int stepIndex() const { return m_step; }
    void setStepIndex(int index); // ignored outside 0-9
    bool maxHold() const { return m_maxHold; }
    void setMaxHold(bool on) { m_maxHold = on; }

    // ---- state ----
    int SweepState() const { return m_state; }
    bool running() const { return m_state != 0; }
    const SpectrumTraces& traces() const { return m_traces; }
    const SweepTrace& trace(SweepTraceId id) const { return m_traces[id]; }
    // The chart's bottom axis.
    double axisMinimum() const { return m_axisMin; }
    double axisMaximum() const { return m_axisMax; }
    bool legendVisible() const { return m_legend; }
    // RSSI always; the snapshot and reflection traces while they hold points.
    bool inLegend(SweepTraceId id) const;
    // The newest RSSI point (the chart marks it); none after a clear.
    std::optional<QPointF> lastPoint() const { return m_lastPoint; }
    const QTimer& SweepTimer() const { return m_timer; }

    // ---- operations ----
    // Starts a sweep in `mode` (0 counts as 1). Nothing is sent while the
    // frequencies are not valid; false then, or when the command failed.
    bool btnSweepStart1Click(int mode);
    bool btnSweepStopClick();
    void btnSnapshotClick();
    // Trace clear: the snapshot first, then the live trace.
    void mnuClearScreenClick();
    void OnSweepTimer();
    // One point: frequency in 0.1 MHz, measurement bytes m[0..k-1], k >= 1.
    void PlotSweepPoint(int freq, const uint8_t* m, int k);
    // Reply 0x109's payload; fewer than 3 bytes are ignored.
    void handleSweepReply(const QByteArray& payload);
    // Called when the reader's region is known or its channel list arrived.
    void FitSweepRange(int regionIndex, const std::vector<int>& channels);

    // Section "spectrum": startfreq, stopfreq, stepfreq, maxhold.
    void loadSettings(const IniFile& ini);
    void saveSettings(IniFile& ini) const;

signals:
    // A point of `trace` (SweepTraceId) was added at `index` or its value replaced.
    void pointPlotted(int trace, int index, bool inserted);
    // Traces were cleared or copied: redraw them all.
    void tracesReset();
    // The edits' values or the bottom axis changed.
    void rangeChanged();
    void legendChanged();
    // The mixer DC values of a point (reader types 0-2), for the RF debug chart.
    void mixerArrow(int a, int b);
    void updateUiRequested();

private:
    void setState(int state);
    void setAxis(double start, double stop);
    void setLegend(bool visible);
    void clearTraces(std::initializer_list<SweepTraceId> ids);

    ReaderLink& m_link;
    std::function<int()> m_readerType;
    QTimer m_timer;
    SpectrumTraces m_traces;
    QString m_startText;
    QString m_stopText;
    double m_start = kDefaultSweepStart;
    double m_stop = kDefaultSweepStop;
    bool m_startValid = true;
    bool m_stopValid = true;
    int m_step = kDefaultSweepStep;
    bool m_maxHold = false;
    int m_state = 0;
    double m_axisMin = 850.0;
    double m_axisMax = 950.0;
    bool m_legend = false;
    std::optional<QPointF> m_lastPoint;
};
