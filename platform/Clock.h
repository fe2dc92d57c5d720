#pragma once

#include "platform_export.h"

#include <QDateTime>

namespace kv {

/// Where the system takes the time from and how it waits; tests install a fake.
class PLATFORM_EXPORT Clock
{
public:
    virtual ~Clock();

    /// Local date and time.
    virtual QDateTime now() const;
    /// Milliseconds of a monotonic clock, for intervals and idle time.
    virtual qint64 monotonicMs() const;
    /// Blocks the thread for ms milliseconds.
    virtual void sleep(int ms);

    static Clock& instance();
    /// Installs clock (not owned); nullptr restores the system clock.
    static void setInstance(Clock* clock);
};

} // namespace kv
