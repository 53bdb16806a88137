#include "TagActivity.h"

#include <algorithm>

TagActivity::TagActivity(QObject* parent) : QObject(parent)
{
    ResetActivity();
}

int TagActivity::maximumCount() const
{
    return *std::max_element(m_counts.begin(), m_counts.end());
}

void TagActivity::ResetActivity()
{
    m_counts.fill(0);
    m_ring = -1;
    emit activityChanged();
}

void TagActivity::CountTagActivity()
{
    CountTagActivityAt(m_clock ? m_clock() : QTime::currentTime());
}

void TagActivity::CountTagActivityAt(const QTime& time)
{
    if (!time.isValid())
        return;
    const int p = time.hour() * 60 + time.minute();
    // Clear the minutes passed since the last event, going forward around
    // the day, p included when it is entered. Only the time of day counts:
    // a gap of whole days clears nothing.
    while (m_ring != p) {
        m_ring = (m_ring + 1) % kMinutes;
        m_counts[size_t(m_ring)] = 0;
    }
    ++m_counts[size_t(p)];
    emit activityChanged();
    if (!m_axisAutomatic && m_counts[size_t(p)] > kFixedMaximum) {
        m_axisAutomatic = true;
        emit axisChanged();
    }
}
