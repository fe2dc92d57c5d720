/*
 * A test clock that installs itself as the Clock instance for its lifetime; sleep records each
 * delay and, like advance, moves wall and monotonic time together.
 */
#include "FakeClock.h"

namespace kv::testing {

FakeClock::FakeClock(QDateTime start)
    : m_now(std::move(start))
{
    Clock::setInstance(this);
}

FakeClock::~FakeClock()
{
    Clock::setInstance(nullptr);
}

void FakeClock::sleep(int ms)
{
    m_sleeps.append(ms);
    advance(ms);
}

void FakeClock::advance(qint64 ms)
{
    m_now = m_now.addMSecs(ms);
    m_monotonicMs += ms;
}

} // namespace kv::testing
