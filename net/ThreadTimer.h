#pragma once

#include <QObject>

#include <functional>

// Event type of the socket components. Sender is the component.
using TNotifyEvent = std::function<void(QObject *Sender)>;

// Calls OnTimer every Interval milliseconds while enabled. Its ticks arrive
// through the event loop of the thread that owns it, so a wait that keeps
// processing events sees them.
class TThreadTimer : public QObject
{
    Q_OBJECT

public:
    explicit TThreadTimer(QObject *Owner = nullptr);
    ~TThreadTimer() override;

    bool enabled() const { return m_enabled; }
    quint32 interval() const { return m_interval; }
    const TNotifyEvent &onTimer() const { return m_onTimer; }

    // Setting the current value again changes nothing; a new handler always
    // restarts the period. Raises Exception("No Timer") when the period
    // cannot be scheduled.
    void setEnabled(bool value);
    void setInterval(quint32 value);
    void setOnTimer(TNotifyEvent value);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void Update();

    bool m_enabled = true;
    quint32 m_interval = 1000;
    TNotifyEvent m_onTimer;
    int m_timerId = 0;
};
