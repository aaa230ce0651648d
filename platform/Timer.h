#pragma once

#include <QObject>
#include <QTimer>

// A message-driven timer as the windows' timers behave: `timer` comes every
// Interval milliseconds while Enabled. Unlike QTimer::start, enabling a
// running timer lets its current period run on, and a new Interval takes
// effect only from the next start. An Interval of 0 or less ticks as soon
// as the event loop is free, at every pass, until the timer is disabled.
// Ticks arrive through the event loop, so modal boxes keep delivering them.
class TTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(int Interval READ interval WRITE setInterval)

public:
    // Disabled, with a period of 1000 ms.
    explicit TTimer(QObject *parent = nullptr);

    bool enabled() const { return m_timer.isActive(); }
    void setEnabled(bool on);

    int interval() const { return m_interval; }
    void setInterval(int ms) { m_interval = ms; }

signals:
    void timer();

private:
    QTimer m_timer{this};
    int m_interval = 1000;
};
