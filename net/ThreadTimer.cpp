/*
 * Runs OnTimer from a Qt timer of the owning thread. Each setter stores its value and calls
 * Update, which kills any running timer and starts a new one only when the timer is enabled, has a
 * non-zero interval and has a handler. timerEvent passes other timers' events on to QObject and
 * sends a handler's exception to reportError.
 */
#include "ThreadTimer.h"

#include "SockConst.h"
#include "core/Errors.h"

#include <QTimerEvent>

#include <climits>

TThreadTimer::TThreadTimer(QObject *Owner) : QObject(Owner) {}

TThreadTimer::~TThreadTimer()
{
    // Disabling first means Update only kills the timer and returns before it could throw.
    m_enabled = false;
    Update();
}

void TThreadTimer::setEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    Update();
}

void TThreadTimer::setInterval(quint32 value)
{
    if (value == m_interval)
        return;
    m_interval = value;
    Update();
}

void TThreadTimer::setOnTimer(TNotifyEvent value)
{
    m_onTimer = std::move(value);
    Update();
}

void TThreadTimer::Update()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    if (m_interval == 0 || !m_enabled || !m_onTimer)
        return;
    // startTimer takes an int, so a larger interval leaves the id at 0 and raises sNoTimer below.
    if (m_interval <= quint32(INT_MAX))
        m_timerId = startTimer(int(m_interval), Qt::PreciseTimer);
    if (m_timerId == 0)
        throw Exception(sNoTimer);
}

void TThreadTimer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    // A copy, so the handler may replace OnTimer while it runs.
    const TNotifyEvent handler = m_onTimer;
    try {
        handler(this);
    } catch (const std::exception &error) {
        reportError(error);
    }
}
