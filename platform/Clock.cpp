/*
 * Hands out the process-wide clock: an installed Clock when one is set, otherwise a built-in
 * system clock that reads Qt's local time and an elapsed timer.
 */
#include "Clock.h"

#include <QElapsedTimer>
#include <QThread>

namespace kv {

namespace {

Clock*& installed()
{
    static Clock* clock = nullptr;
    return clock;
}

} // namespace

Clock::~Clock() = default;

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 Clock::monotonicMs() const
{
    // The timer starts on the first call, so readings count from first use.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void Clock::sleep(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

Clock& Clock::instance()
{
    static Clock systemClock;
    Clock* clock = installed();
    return clock ? *clock : systemClock;
}

void Clock::setInstance(Clock* clock)
{
    installed() = clock;
}

} // namespace kv
