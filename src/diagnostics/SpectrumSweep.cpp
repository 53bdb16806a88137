#include "SpectrumSweep.h"

#include "CommandCodes.h"
#include "IniFile.h"
#include "ReaderLink.h"
#include "ReaderModel.h"
#include "TagEvent.h"

#include <QLocale>
#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

const QString kSection = QStringLiteral("spectrum");

QString hex4(int v)
{
    return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

// Units of 0.1 MHz as the command carries them.
int tenths(double mhz)
{
    return RoundHalfEven(mhz * 10.0);
}

} // namespace

const std::array<SweepStartControl, 6>& SweepStartControls()
{
    static const std::array<SweepStartControl, 6> controls{{
        {"btnSweepStart1", "Start sweep", kSweepRunning},
        {"btnSweepStart5", "Start sweep (tx on)", kSweepRunning | kSweepTxOn},
        {"mnuSweepStart1_NoTx", "Start sweep", kSweepRunning},
        {"mnuSweepStartCont_NoTx", "Start sweep continuous", kSweepRunning | kSweepContinuous},
        {"mnuSweepStart1_TxOn", "Start sweep (tx on)", kSweepRunning | kSweepTxOn},
        {"mnuSweepStartCont_TxOn", "Start sweep continuous (tx on)", kSweepRunning | kSweepContinuous | kSweepTxOn},
    }};
    return controls;
}

QStringList SweepStepItems()
{
    QStringList items;
    for (int i = 1; i < kSweepStepCount; ++i)
        items << QStringLiteral("%1 kHz").arg(i * 100);
    items << QStringLiteral("1 MHz");
    return items;
}

int RoundHalfEven(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    // The default rounding mode of the floating-point environment is to
    // nearest, ties to even; say so rather than rely on it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(saved);
    return int(r);
}

QString SweepCommandText(int mode, double startMHz, double stopMHz, int stepIndex)
{
    return hex4(kCmdSweep) + hex4(mode) + hex4(tenths(startMHz)) + hex4(tenths(stopMHz)) + hex4(stepIndex + 1);
}

QString SweepStopCommandText(int mode)
{
    return hex4(kCmdSweep) + hex4(mode & ~kSweepRunning) + hex4(0) + hex4(0) + hex4(0);
}

std::optional<double> OnFrequencyValidate(const QString& text)
{
    QString t = text.trimmed();
    if (t.endsWith(QLatin1String("MHz"), Qt::CaseInsensitive))
        t.chop(3);
    t = t.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v) || v < kSweepFreqMin || v > kSweepFreqMax)
        return std::nullopt;
    return v;
}

QString SweepFrequencyText(double mhz)
{
    return QString::number(mhz, 'f', 1);
}

int MixerDcValue(uint8_t byte)
{
    const int magnitude = byte & 0x7F;
    return (byte & 0x80) ? magnitude : -magnitude;
}

std::optional<SweepReflection> DecodeSweepReflection(const uint8_t* m, int k, int readerType)
{
    if (k < 3)
        return std::nullopt;
    SweepReflection r;
    if (IsLongRangeFamily(readerType)) {
        r.value = int16_t(uint16_t(m[1] << 8 | m[2])) / 10.0;
    } else {
        const int a = m[1] & 0x7F;
        const int b = m[2] & 0x7F;
        r.value = (a == 0 && b == 0) ? 0.0 : 10.0 * std::log10(double(a * a + b * b));
        r.hasArrow = true;
        r.a = MixerDcValue(m[1]);
        r.b = MixerDcValue(m[2]);
    }
    r.secondTrace = k >= 5 && (m[4] & 0x01);
    return r;
}

SweepRange FitSweepRange(int regionIndex, const std::vector<int>& channels, SweepRange current)
{
    // Region indexes 0-99 name a region; anything else (not configured,
    // unknown) has no channels to fit.
    if (regionIndex < 0 || regionIndex > 99)
        return {800.0, 950.0};
    if (channels.empty())
        return current;
    const auto [lo, hi] = std::minmax_element(channels.begin(), channels.end());
    const double hiEdge = RoundHalfEven(*hi / 10.0 + 2.0);
    const double loEdge = RoundHalfEven(*lo / 10.0 - 2.0);
    if (current.start > hiEdge || current.stop < loEdge)
        return {loEdge, hiEdge};
    return current;
}

// ---- SpectrumSweep ------------------------------------------------------------------

SpectrumSweep::SpectrumSweep(ReaderLink& link, std::function<int()> readerType, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_readerType(std::move(readerType))
    , m_startText(SweepFrequencyText(kDefaultSweepStart))
    , m_stopText(SweepFrequencyText(kDefaultSweepStop))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SpectrumSweep::OnSweepTimer);
}

bool SpectrumSweep::setStartFreqText(const QString& text)
{
    m_startText = text;
    const std::optional<double> v = OnFrequencyValidate(text);
    m_startValid = v.has_value();
    if (v)
        m_start = *v;
    emit rangeChanged();
    emit updateUiRequested();
    return m_startValid;
}

bool SpectrumSweep::setStopFreqText(const QString& text)
{
    m_stopText = text;
    const std::optional<double> v = OnFrequencyValidate(text);
    m_stopValid = v.has_value();
    if (v)
        m_stop = *v;
    emit rangeChanged();
    emit updateUiRequested();
    return m_stopValid;
}

bool SpectrumSweep::frequenciesValid() const
{
    // A reversed range is no sweep the reader can run.
    return m_startValid && m_stopValid && m_start <= m_stop;
}

void SpectrumSweep::setRange(double startMHz, double stopMHz)
{
    m_startText = SweepFrequencyText(startMHz);
    m_stopText = SweepFrequencyText(stopMHz);
    m_start = startMHz;
    m_stop = stopMHz;
    m_startValid = OnFrequencyValidate(m_startText).has_value();
    m_stopValid = OnFrequencyValidate(m_stopText).has_value();
    emit rangeChanged();
    emit updateUiRequested();
}

void SpectrumSweep::setStepIndex(int index)
{
    if (index >= 0 && index < kSweepStepCount)
        m_step = index;
}

bool SpectrumSweep::inLegend(SweepTraceId id) const
{
    return id == SweepTraceId::Rssi || !m_traces[id].isEmpty();
}

void SpectrumSweep::setState(int state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit updateUiRequested();
}

void SpectrumSweep::setAxis(double start, double stop)
{
    m_axisMin = start;
    m_axisMax = stop;
    emit rangeChanged();
}

void SpectrumSweep::setLegend(bool visible)
{
    if (m_legend == visible)
        return;
    m_legend = visible;
    emit legendChanged();
}

void SpectrumSweep::clearTraces(std::initializer_list<SweepTraceId> ids)
{
    for (SweepTraceId id : ids) {
        m_traces[id].clear();
        if (id == SweepTraceId::Rssi)
            m_lastPoint.reset();
    }
    emit tracesReset();
}

bool SpectrumSweep::btnSweepStart1Click(int mode)
{
    if (!frequenciesValid())
        return false;
    setAxis(m_start, m_stop);
    mode = mode == 0 ? kSweepRunning : mode & 0xFF;
    setState(mode);
    if (mode <= kSweepRunning)
        clearTraces({SweepTraceId::Reflection1, SweepTraceId::Reflection2});
    const bool sent = m_link.SendCommand(SweepCommandText(mode, m_start, m_stop, m_step), 0, true);
    m_timer.start(kSweepStartTimeoutMs);
    return sent;
}

bool SpectrumSweep::btnSweepStopClick()
{
    setState(m_state & ~kSweepRunning);
    return m_link.SendCommand(SweepStopCommandText(m_state), kSweepStopWaitMs, true);
}

void SpectrumSweep::btnSnapshotClick()
{
    SweepTrace& rssi = m_traces[SweepTraceId::Rssi];
    if (rssi.isEmpty())
        return;
    m_traces[SweepTraceId::Snapshot].assign(rssi.points());
    clearTraces({SweepTraceId::Rssi, SweepTraceId::Reflection1, SweepTraceId::Reflection2});
}

void SpectrumSweep::mnuClearScreenClick()
{
    SweepTrace& rssi = m_traces[SweepTraceId::Rssi];
    SweepTrace& snapshot = m_traces[SweepTraceId::Snapshot];
    if (rssi.isEmpty() || snapshot.isEmpty())
        clearTraces({SweepTraceId::Rssi, SweepTraceId::Snapshot, SweepTraceId::Reflection1,
                     SweepTraceId::Reflection2});
    else
        clearTraces({SweepTraceId::Snapshot, SweepTraceId::Reflection1, SweepTraceId::Reflection2});
}

void SpectrumSweep::OnSweepTimer()
{
    m_timer.stop();
    setState(0);
}

void SpectrumSweep::PlotSweepPoint(int freq, const uint8_t* m, int k)
{
    if (k < 1)
        return;
    // A sweep started elsewhere (another program on the reader) is followed too.
    if (m_state == 0)
        setState(kSweepRunning);
    m_timer.start(kSweepPointTimeoutMs);

    const int type = m_readerType ? m_readerType() : 1;
    const double y = ConvertRssi(m[0], uint8_t(type));
    const SweepTrace::Change rssi = m_traces[SweepTraceId::Rssi].set(freq, y, m_maxHold);
    m_lastPoint = m_traces[SweepTraceId::Rssi].chartPoint(rssi.index);
    emit pointPlotted(int(SweepTraceId::Rssi), rssi.index, rssi.inserted);

    setLegend(k >= 3);
    if (const std::optional<SweepReflection> r = DecodeSweepReflection(m, k, type)) {
        if (r->hasArrow)
            emit mixerArrow(r->a, r->b);
        const SweepTraceId id = r->secondTrace ? SweepTraceId::Reflection2 : SweepTraceId::Reflection1;
        const SweepTrace::Change c = m_traces[id].set(freq, r->value);
        emit pointPlotted(int(id), c.index, c.inserted);
    }
}

void SpectrumSweep::handleSweepReply(const QByteArray& payload)
{
    if (payload.size() < 3)
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(payload.constData());
    PlotSweepPoint(b[0] * 256 + b[1], b + 2, int(payload.size()) - 2);
}

void SpectrumSweep::FitSweepRange(int regionIndex, const std::vector<int>& channels)
{
    const SweepRange r = ::FitSweepRange(regionIndex, channels, {m_start, m_stop});
    if (r.start != m_start || r.stop != m_stop)
        setRange(r.start, r.stop);
    setAxis(m_start, m_stop);
    clearTraces({SweepTraceId::Rssi, SweepTraceId::Snapshot, SweepTraceId::Reflection1, SweepTraceId::Reflection2});
}

void SpectrumSweep::loadSettings(const IniFile& ini)
{
    const double start = ini.readFloat(kSection, QStringLiteral("startfreq"), kDefaultSweepStart);
    const double stop = ini.readFloat(kSection, QStringLiteral("stopfreq"), kDefaultSweepStop);
    // A value no edit can hold shows as invalid; one that is not a number
    // at all keeps the default.
    setRange(std::isfinite(start) ? start : kDefaultSweepStart, std::isfinite(stop) ? stop : kDefaultSweepStop);
    const int step = ini.readInteger(kSection, QStringLiteral("stepfreq"), kDefaultSweepStep);
    m_step = step >= 0 && step < kSweepStepCount ? step : kDefaultSweepStep;
    m_maxHold = ini.readBool(kSection, QStringLiteral("maxhold"), false);
    emit rangeChanged();
}

void SpectrumSweep::saveSettings(IniFile& ini) const
{
    ini.writeFloat(kSection, QStringLiteral("startfreq"), m_start);
    ini.writeFloat(kSection, QStringLiteral("stopfreq"), m_stop);
    ini.writeInteger(kSection, QStringLiteral("stepfreq"), m_step);
    ini.writeBool(kSection, QStringLiteral("maxhold"), m_maxHold);
}
