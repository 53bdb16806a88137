#include "SimSweep.h"

#include <algorithm>
#include <cmath>

namespace {

QString hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }
QString hex4(int v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }

bool readHex(const QString& text, int from, int digits, int& out)
{
    bool ok = false;
    out = text.mid(from, digits).toInt(&ok, 16);
    return ok && text.mid(from, digits).size() == digits;
}

// Mixer DC value in sign-and-magnitude form: bit 7 set = positive.
int signMagnitude(double v)
{
    const int magnitude = std::min(127, int(std::lround(std::abs(v))));
    return v >= 0 ? 0x80 | magnitude : magnitude;
}

// The RSSI byte of the first models is an I/Q nibble pair; equal nibbles n
// read as 2n.
int shortRssiByte(double level)
{
    const int n = std::clamp(int(std::lround(level / 2)), 0, 15);
    return n << 4 | n;
}

double bump(double f, double centre, double width)
{
    const double d = (f - centre) / width;
    return std::exp(-d * d);
}

} // namespace

int SimSweep::noise(int spread)
{
    m_seed = m_seed * 1664525u + 1013904223u;
    return int((m_seed >> 16) % uint32_t(2 * spread + 1)) - spread;
}

QStringList SimSweep::handleSweep(const QString& payload)
{
    int mode = 0, start = 0, stop = 0, step = 0;
    if (payload.size() != 16 || !readHex(payload, 0, 4, mode) || !readHex(payload, 4, 4, start)
        || !readHex(payload, 8, 4, stop) || !readHex(payload, 12, 4, step))
        return {QStringLiteral("6109")};
    if (!(mode & 1)) {
        m_mode = 0; // stop: whatever ran ends after the point being measured
        return {};
    }
    if (start == 0 || stop < start || step < 1 || step > 10)
        return {QStringLiteral("6109")};
    m_mode = mode;
    m_start = start;
    m_stop = stop;
    m_step = step;
    m_freq = start;
    return {};
}

QStringList SimSweep::handleRfDebug(const QString& payload)
{
    int kind = 0, on = 0, interval = 0;
    if (!readHex(payload, 0, 2, kind))
        return {QStringLiteral("6105")};
    if (kind == 0 || (kind == 2 && readHex(payload, 2, 2, on) && on == 0)) {
        m_rfInterval = 0;
        return {};
    }
    if (kind != 2 || !readHex(payload, 2, 2, on) || !readHex(payload, 4, 2, interval) || interval == 0)
        return {QStringLiteral("6105")};
    m_rfInterval = interval;
    return {};
}

QStringList SimSweep::nextSweepPoint(int readerType, const QList<int>& channels)
{
    if (!sweeping())
        return {};
    const int freq = m_freq;
    const double f = freq / 10.0;
    const bool longRange = readerType > 2;
    const bool txOn = m_mode & 4;

    // Received power: the noise floor and the carriers of other readers.
    double level = 3 + noise(1);
    for (int c : channels)
        level = std::max(level, 4 + 16 * bump(f, c / 10.0, 0.4) + noise(1));
    const int rssi = longRange ? std::clamp(int(std::lround(level * 2.5 + 10)), 0, 255) : shortRssiByte(level);

    QStringList lines;
    for (int port = 0; port < (txOn ? options.traces : 1); ++port) {
        QString line = QStringLiteral("0109") + hex4(freq) + hex2(rssi);
        if (txOn) {
            // The reflection is measured only while the reader transmits.
            const double tuned = port == 0 ? 866.0 : 915.0;
            if (longRange) {
                const double returnLoss = -(3.0 + 22.0 * bump(f, tuned, 4.0)) + noise(2) / 10.0;
                line += hex4(int(std::lround(returnLoss * 10)));
            } else {
                const double magnitude = 10 + 50 * (1 - bump(f, tuned, 4.0));
                const double phase = (f - 860.0) * 0.35 + port;
                line += hex2(signMagnitude(magnitude * std::cos(phase) + noise(1)))
                    + hex2(signMagnitude(magnitude * std::sin(phase) + noise(1)));
            }
            if (options.traces > 1)
                line += QStringLiteral("00") + hex2(port);
        }
        lines << line;
    }

    m_freq += m_step;
    if (m_freq > m_stop) {
        m_freq = m_start;
        if (!(m_mode & 2))
            m_mode = 0; // a single sweep is over
    }
    return lines;
}

QString SimSweep::nextRfDebugLine()
{
    // The mixer sees the antenna's reflection: a phasor that turns slowly
    // with the environment, plus the receiver's noise.
    const double phase = 0.05 * m_rfSample++;
    const double magnitude = 45 + noise(3);
    return QStringLiteral("010502") + hex2(signMagnitude(magnitude * std::cos(phase) + noise(2)))
        + hex2(signMagnitude(magnitude * std::sin(phase) + noise(2)));
}
