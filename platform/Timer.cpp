/*
 * Wraps a precise QTimer; enabling it again skips the restart, and a negative Interval starts as
 * 0.
 */
#include "Timer.h"

#include <algorithm>

TTimer::TTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::timer);
}

void TTimer::setEnabled(bool on)
{
    if (on == m_timer.isActive())
        return;
    if (on)
        m_timer.start(std::max(m_interval, 0));
    else
        m_timer.stop();
}
