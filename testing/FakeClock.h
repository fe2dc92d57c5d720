#pragma once

#include <Clock.h>

#include <QList>

namespace kv::testing {

/// A clock that stands still until told to move; sleeping moves it. Installs itself for
/// its lifetime.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonicMs; }
    void sleep(int ms) override;

    void advance(qint64 ms);
    /// Sets the wall clock only, as a user changing the system time would.
    void setNow(const QDateTime& now) { m_now = now; }
    const QList<int>& sleeps() const { return m_sleeps; }

private:
    QDateTime m_now;
    qint64 m_monotonicMs = 1000000;
    QList<int> m_sleeps;
};

} // namespace kv::testing
