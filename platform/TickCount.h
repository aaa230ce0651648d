#pragma once

#include <QtGlobal>

#include <functional>

// Milliseconds since system start, wrapping at 32 bits; answer times are
// differences of two readings.
quint32 tickCount();

// Replaces the clock (tests); an empty function restores the real one.
void setTickCountSource(std::function<quint32()> source);
