#include "SpectrumTraces.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

template <typename Points>
auto lowerBound(Points& points, int freq)
{
    return std::lower_bound(points.begin(), points.end(), freq,
                            [](const SweepTrace::Point& p, int f) { return p.freq < f; });
}

} // namespace

SweepTrace::Change SweepTrace::set(int freq, double value, bool maxHold)
{
    auto it = lowerBound(m_points, freq);
    Change change;
    change.index = int(it - m_points.begin());
    if (it == m_points.end() || it->freq != freq) {
        m_points.insert(it, Point{freq, value});
        change.inserted = true;
        change.changed = true;
        return change;
    }
    const double next = maxHold ? std::max(it->value, value) : value;
    change.changed = next != it->value;
    it->value = next;
    return change;
}

std::optional<double> SweepTrace::valueAt(int freq) const
{
    const int i = indexOf(freq);
    if (i < 0)
        return std::nullopt;
    return m_points[size_t(i)].value;
}

int SweepTrace::indexOf(int freq) const
{
    const auto it = lowerBound(m_points, freq);
    return it != m_points.end() && it->freq == freq ? int(it - m_points.begin()) : -1;
}

QPointF SweepTrace::chartPoint(int index) const
{
    const Point& p = m_points[size_t(index)];
    return {p.freq / 10.0, p.value};
}

std::vector<QPointF> SweepTrace::chartPoints() const
{
    std::vector<QPointF> out;
    out.reserve(m_points.size());
    for (const Point& p : m_points)
        out.emplace_back(p.freq / 10.0, p.value);
    return out;
}

std::vector<SpectrumTraces::Row> SpectrumTraces::rows() const
{
    std::vector<int> freqs;
    for (const SweepTrace& t : m_traces)
        for (const SweepTrace::Point& p : t.points())
            freqs.push_back(p.freq);
    std::sort(freqs.begin(), freqs.end());
    freqs.erase(std::unique(freqs.begin(), freqs.end()), freqs.end());

    std::vector<Row> out;
    out.reserve(freqs.size());
    for (int f : freqs) {
        Row row{f, {}};
        for (int t = 0; t < kSweepTraceCount; ++t)
            row.values[size_t(t)] = m_traces[size_t(t)].valueAt(f);
        out.push_back(row);
    }
    return out;
}

QString SpectrumTraces::toCsv() const
{
    const auto number = [](double v) {
        // RSSI values are whole numbers; reflections keep two decimals.
        return v == std::floor(v) && std::abs(v) < 1e9 ? QString::number(qint64(v)) : QString::number(v, 'f', 2);
    };
    QString csv = QStringLiteral("Frequency [MHz],RSSI,Snapshot,Reflection,Reflection 2\r\n");
    for (const Row& row : rows()) {
        QStringList fields{QString::number(row.freq / 10.0, 'f', 1)};
        for (const std::optional<double>& v : row.values)
            fields << (v ? number(*v) : QString());
        csv += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return csv;
}

QString SweepTraceTitle(SweepTraceId id)
{
    switch (id) {
    case SweepTraceId::Rssi: return QStringLiteral("RSSI");
    case SweepTraceId::Snapshot: return QStringLiteral("Snapshot");
    case SweepTraceId::Reflection1:
    case SweepTraceId::Reflection2: return QStringLiteral("Reflection");
    }
    return {};
}
