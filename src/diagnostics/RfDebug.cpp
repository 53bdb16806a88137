#include "RfDebug.h"

#include "CommandCodes.h"
#include "ReaderLink.h"
#include "SpectrumSweep.h"

#include <cmath>

QString RfDebugStartCommandText()
{
    return CommandText(kCmdRfDebug, QStringLiteral("020132"));
}

QString RfDebugStopCommandText()
{
    return CommandText(kCmdRfDebug, QStringLiteral("00"));
}

const std::array<ReferenceCircle, 5>& ReferenceCircles()
{
    static const std::array<ReferenceCircle, 5> circles{{
        {90, 0xFF0000}, // red
        {60, 0xFF8000}, // orange
        {50, 0x008000}, // green
        {40, 0x008000},
        {30, 0x008000},
    }};
    return circles;
}

RfDebug::RfDebug(ReaderLink& link, QObject* parent) : QObject(parent), m_link(link)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RfDebug::OnRFDebugTimer);
}

void RfDebug::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit updateUiRequested();
}

bool RfDebug::btnRFDebugStartClick()
{
    ClearArrows();
    setRunning(true);
    const bool sent = m_link.SendCommand(RfDebugStartCommandText(), kRfDebugCommandWaitMs, true);
    m_timer.start(kRfDebugStartTimeoutMs);
    return sent;
}

bool RfDebug::btnRFDebugStopClick()
{
    setRunning(false);
    return m_link.SendCommand(RfDebugStopCommandText(), kRfDebugCommandWaitMs, true);
}

void RfDebug::OnRFDebugTimer()
{
    m_timer.stop();
    setRunning(false);
}

void RfDebug::PlotMixerPoint(uint8_t a, uint8_t b)
{
    // Also a stream started elsewhere, or still arriving after a stop.
    setRunning(true);
    m_timer.start(kRfDebugDataTimeoutMs);
    AddMixerArrow(MixerDcValue(a), MixerDcValue(b));
}

void RfDebug::AddMixerArrow(int a, int b)
{
    m_arrowSize = std::sqrt(double(a) * a + double(b) * b);
    m_arrows.emplace_back(a, b);
    while (int(m_arrows.size()) > kMaxMixerArrows)
        m_arrows.pop_front();
    emit arrowsChanged();
}

void RfDebug::ClearArrows()
{
    m_arrows.clear();
    emit arrowsChanged();
}

void RfDebug::handleRfDebugReply(const QByteArray& payload)
{
    if (payload.size() >= 3 && uint8_t(payload[0]) == kRfDebugData)
        PlotMixerPoint(uint8_t(payload[1]), uint8_t(payload[2]));
}
