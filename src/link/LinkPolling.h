#pragma once
// The OSDP poll timer: once polling is on, pollDue fires every
// round(1,000,000 / baud rate) ms (at least 20 ms). The link sends a poll for
// each when no command is awaited and the protocol is OSDP; while it writes a
// command the timer is paused and then resumed only if polling is on.

#include <QObject>
#include <QTimer>

class LinkPolling : public QObject
{
    Q_OBJECT
public:
    explicit LinkPolling(QObject* parent = nullptr);

    static int IntervalFor(int baud);

    void start(int baud);
    void stop();
    bool enabled() const { return m_enabled; }
    void pause() { m_timer.stop(); }
    void resume();
    bool timerActive() const { return m_timer.isActive(); }

signals:
    void pollDue();

private:
    QTimer m_timer;
    bool m_enabled = false;
};
