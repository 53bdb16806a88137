#include "LinkPolling.h"

#include "CommPort.h"

#include <algorithm>
#include <cmath>

LinkPolling::LinkPolling(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(IntervalFor(CommPort::kDefaultBaudRate));
    connect(&m_timer, &QTimer::timeout, this, &LinkPolling::pollDue);
}

int LinkPolling::IntervalFor(int baud)
{
    if (baud <= 0)
        return 20;
    return std::max(20, static_cast<int>(std::lround(1000000.0 / baud)));
}

void LinkPolling::start(int baud)
{
    m_timer.setInterval(IntervalFor(baud));
    m_enabled = true;
    m_timer.start();
}

void LinkPolling::stop()
{
    m_enabled = false;
    m_timer.stop();
}

void LinkPolling::resume()
{
    if (m_enabled)
        m_timer.start();
}
