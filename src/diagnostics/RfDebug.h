#pragma once
// The RF debug stream of one connection: while it runs the reader reports
// its receiver's mixer DC values (A, B), and the program keeps the last 100
// as arrows from the origin (the sweep adds its own). RFDebugTimer follows
// the running state. Plain state over the reader link; the "RF Debug" page
// draws it. QtCore only.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>

class ReaderLink;

constexpr int kMaxMixerArrows = 100;
constexpr int kMixerAxisLimit = 110; // both axes run from -110 to 110
constexpr int kRfDebugStartTimeoutMs = 1500;
constexpr int kRfDebugDataTimeoutMs = 500;
constexpr int kRfDebugCommandWaitMs = 1000;
constexpr uint8_t kRfDebugData = 2; // byte 0 of a data reply

// "0105020132": stream RF debug data; "010500": stop it.
QString RfDebugStartCommandText();
QString RfDebugStopCommandText();

// The reference circles drawn under the arrows, in axis units.
struct ReferenceCircle
{
    int radius;
    quint32 rgb; // 0xRRGGBB
};
const std::array<ReferenceCircle, 5>& ReferenceCircles();

class RfDebug : public QObject
{
    Q_OBJECT
public:
    explicit RfDebug(ReaderLink& link, QObject* parent = nullptr);

    bool running() const { return m_running; }
    // Oldest first.
    const std::deque<QPoint>& arrows() const { return m_arrows; }
    // The length of the last arrow (ArrowSize).
    double ArrowSize() const { return m_arrowSize; }
    const QTimer& RFDebugTimer() const { return m_timer; }

    bool btnRFDebugStartClick();
    bool btnRFDebugStopClick();
    void OnRFDebugTimer();
    // One data reply's mixer DC bytes (sign and magnitude).
    void PlotMixerPoint(uint8_t a, uint8_t b);
    void AddMixerArrow(int a, int b);
    // The clear command while the page is shown.
    void ClearArrows();
    // Reply 0x105's payload: data when byte 0 is 2 and 3 bytes are there.
    void handleRfDebugReply(const QByteArray& payload);

signals:
    void arrowsChanged();
    void updateUiRequested();

private:
    void setRunning(bool running);

    ReaderLink& m_link;
    QTimer m_timer;
    std::deque<QPoint> m_arrows;
    double m_arrowSize = 0.0;
    bool m_running = false;
};
