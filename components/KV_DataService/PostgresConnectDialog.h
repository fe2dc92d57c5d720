#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QLabel;
class QTimer;

namespace kv {

/// Shows that a connection to a database is being made while the event loop keeps the
/// windows alive, and lets the user cancel it (Cancel or Esc). A step function, called
/// every few milliseconds, advances the connection without blocking.
class PostgresConnectDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Outcome { Waiting, Connected, Failed, TimedOut, Cancelled };
    /// Advances the connection: Waiting, Connected or Failed.
    using Step = std::function<Outcome()>;

    PostgresConnectDialog(const QString& dataSource, Step step, int timeoutMs,
                          QWidget* parent = nullptr);
    ~PostgresConnectDialog() override;

    Outcome outcome() const { return m_outcome; }

    void reject() override;

private:
    void advance();
    void finish(Outcome outcome);

    Step m_step;
    int m_timeoutMs;
    QElapsedTimer m_clock;
    QTimer* m_timer;
    Outcome m_outcome = Outcome::Waiting;
};

} // namespace kv
