#pragma once
// The four traces of the spectrum chart as plain values: RSSI, snapshot and
// the two reflection traces. Each keeps its points ordered by frequency, one
// point per frequency; frequencies are kept in the reader's 0.1 MHz units so
// that a frequency is found again exactly.

#include <QPointF>
#include <QString>
#include <array>
#include <optional>
#include <vector>

enum class SweepTraceId { Rssi = 0, Snapshot, Reflection1, Reflection2 };
constexpr int kSweepTraceCount = 4;

class SweepTrace
{
public:
    struct Point
    {
        int freq;     // 0.1 MHz
        double value;
    };
    // Where a set landed: the point's index, whether it was new, and whether
    // its value changed.
    struct Change
    {
        int index = -1;
        bool inserted = false;
        bool changed = false;
    };

    // Adds the point or replaces the value at its frequency; with `maxHold`
    // the larger of the old and the new value stays.
    Change set(int freq, double value, bool maxHold = false);
    std::optional<double> valueAt(int freq) const;
    int indexOf(int freq) const; // -1 when absent

    int size() const { return int(m_points.size()); }
    bool isEmpty() const { return m_points.empty(); }
    const Point& at(int index) const { return m_points[size_t(index)]; }
    // The point as the chart draws it: (MHz, value).
    QPointF chartPoint(int index) const;
    std::vector<QPointF> chartPoints() const;
    void clear() { m_points.clear(); }
    const std::vector<Point>& points() const { return m_points; }
    void assign(const std::vector<Point>& points) { m_points = points; }

private:
    std::vector<Point> m_points;
};

class SpectrumTraces
{
public:
    SweepTrace& operator[](SweepTraceId id) { return m_traces[size_t(id)]; }
    const SweepTrace& operator[](SweepTraceId id) const { return m_traces[size_t(id)]; }

    // One row per frequency of any trace, in frequency order, with the
    // value of each trace at it.
    struct Row
    {
        int freq;
        std::array<std::optional<double>, kSweepTraceCount> values;
    };
    std::vector<Row> rows() const;

    // The traces as a CSV file: a header, then one row per frequency
    // (MHz with one decimal, empty fields where a trace has no point).
    QString toCsv() const;

private:
    std::array<SweepTrace, kSweepTraceCount> m_traces;
};

// Titles of the traces as the chart's legend shows them.
QString SweepTraceTitle(SweepTraceId id);
