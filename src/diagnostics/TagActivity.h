#pragma once
// The tag activity graph's data: how many tag events arrived in each minute
// of the day, as a ring of 1440 minutes that is cleared going forward from
// the minute last counted. Lives from program start to end. QtCore only.

#include <QObject>
#include <QTime>
#include <array>
#include <functional>

class TagActivity : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMinutes = 24 * 60;
    // The "Tag count" axis is fixed to 0-10 until a minute counts more.
    static constexpr int kFixedMaximum = 10;

    explicit TagActivity(QObject* parent = nullptr);

    // The time of day events are counted at (default: the clock).
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }

    int count(int minute) const { return m_counts[size_t(minute)]; }
    const std::array<int, kMinutes>& counts() const { return m_counts; }
    // Index of the minute last counted; -1 after a reset.
    int ringPosition() const { return m_ring; }
    // Switched on for good by the first minute above the fixed maximum.
    bool axisAutomatic() const { return m_axisAutomatic; }
    int maximumCount() const;

    // Program start and the clear command on the page: 1440 empty minutes.
    void ResetActivity();
    // One tag event with data, now.
    void CountTagActivity();
    void CountTagActivityAt(const QTime& time);

signals:
    void activityChanged();
    void axisChanged();

private:
    std::array<int, kMinutes> m_counts{};
    int m_ring = -1;
    bool m_axisAutomatic = false;
    std::function<QTime()> m_clock;
};
