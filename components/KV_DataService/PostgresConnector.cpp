/*
 * Finishes a libpq connection that was started elsewhere, without blocking for long. complete
 * first polls quietly for up to QuietMs. If the connection is still pending, it either hands the
 * shared Poller to a cancellable window or keeps polling in place. It then maps the outcome to a
 * normal return or a thrown Error. The connect_timeout read from the connection bounds both
 * waiting paths, and complete never frees the connection.
 */
#include "PostgresConnector.h"

#include "PostgresConnectDialog.h"

#include <Dialogs.h>
#include <Error.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <libpq-fe.h>

#include <cerrno>
#include <poll.h>

namespace kv {

namespace {

using Outcome = PostgresConnectDialog::Outcome;

/// A connection that is open within this time shows no window.
constexpr int QuietMs = 300;

/// Drives PQconnectPoll: each step waits at most a given time for the socket.
class Poller
{
public:
    explicit Poller(pg_conn* connection)
        : m_connection(connection)
    {}

    // One call waits at most waitMs for the socket to be ready in the direction libpq last asked
    // for, and only then advances the handshake. A poll timeout or an interrupted poll reports
    // Waiting without calling PQconnectPoll.
    Outcome step(int waitMs)
    {
        const int socket = PQsocket(m_connection);
        if (socket < 0)
            return Outcome::Failed;
        // POLLIN when libpq asked to read, POLLOUT otherwise; m_status carries that request from
        // one step to the next.
        pollfd descriptor{socket, short(m_status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&descriptor, 1, waitMs);
        // Any other poll error falls through to PQconnectPoll, which then reports the connection's
        // own state.
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return Outcome::Waiting;
        m_status = PQconnectPoll(m_connection);
        if (m_status == PGRES_POLLING_OK)
            return Outcome::Connected;
        if (m_status == PGRES_POLLING_FAILED)
            return Outcome::Failed;
        return Outcome::Waiting;
    }

private:
    pg_conn* m_connection;
    // Right after the start, the socket is awaited as if PQconnectPoll had said "writing".
    PostgresPollingStatusType m_status = PGRES_POLLING_WRITING;
};

/// The connect_timeout in effect, in milliseconds; 0 for none.
int timeoutOf(pg_conn* connection)
{
    // The value comes from libpq's own view of the parameters, so a timeout given in a connection
    // string or in the environment is counted too. For example, connect_timeout=1 gives 2000, 10
    // gives 10000, and an absent or zero value gives 0.
    int seconds = 0;
    PQconninfoOption* options = PQconninfo(connection);
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, "connect_timeout") == 0 && o->val)
            seconds = QByteArray(o->val).toInt();
    }
    PQconninfoFree(options);
    // libpq's own rule: a timeout under 2 seconds counts as 2.
    return seconds <= 0 ? 0 : qMax(seconds, 2) * 1000;
}

// A window needs a QApplication (a QCoreApplication alone is not enough) and must be shown from
// its GUI thread.
bool canShowWindow()
{
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    return application && QThread::currentThread() == application->thread();
}

// Blocks in 50 ms slices, so the timeout is checked about every 50 ms; with timeoutMs 0 it waits
// until libpq succeeds or fails.
Outcome waitInPlace(Poller& poller, const QElapsedTimer& clock, int timeoutMs)
{
    for (;;) {
        const Outcome outcome = poller.step(50);
        if (outcome != Outcome::Waiting)
            return outcome;
        if (timeoutMs > 0 && clock.elapsed() >= timeoutMs)
            return Outcome::TimedOut;
    }
}

Outcome waitWithWindow(Poller& poller, const QElapsedTimer& clock, int timeoutMs,
                       const QString& dataSource)
{
    // At least 1 so that an already spent timeout stays a limit, since 0 would mean none: a 2000
    // ms timeout with 2100 ms elapsed passes 1.
    const int remaining = timeoutMs > 0 ? qMax(1, int(timeoutMs - clock.elapsed())) : 0;
    // The window drives the handshake itself through step(0), which only checks the socket and
    // never blocks the event loop.
    PostgresConnectDialog dialog(
        dataSource, [&poller] { return poller.step(0); }, remaining);
    Dialogs::instance().exec(dialog);
    // A window closed some other way counts as cancelled.
    return dialog.outcome() == Outcome::Waiting ? Outcome::Cancelled : dialog.outcome();
}

[[noreturn]] void fail(const QString& message)
{
    throw Error(ErrorNumber::SystemError, message, {}, SystemCritical, true);
}

} // namespace

void PostgresConnector::complete(pg_conn* connection, const QString& dataSource)
{
    if (!connection)
        fail(QStringLiteral("Cannot connect to the data source \"%1\": out of memory.")
                 .arg(dataSource));
    const int timeoutMs = timeoutOf(connection);
    QElapsedTimer clock;
    clock.start();
    Poller poller(connection);
    Outcome outcome = Outcome::Waiting;
    // A connection that failed at the start, for example on a bad parameter, skips all waiting;
    // its message comes from PQerrorMessage below.
    if (PQstatus(connection) == CONNECTION_BAD)
        outcome = Outcome::Failed;
    // Short 20 ms steps let a fast connection finish within QuietMs, before any window appears.
    while (outcome == Outcome::Waiting && clock.elapsed() < QuietMs)
        outcome = poller.step(20);
    if (outcome == Outcome::Waiting)
        outcome = canShowWindow() ? waitWithWindow(poller, clock, timeoutMs, dataSource)
                                  : waitInPlace(poller, clock, timeoutMs);
    switch (outcome) {
    case Outcome::Connected:
        return;
    case Outcome::Cancelled:
        fail(QStringLiteral("Connecting to the data source \"%1\" was cancelled.").arg(dataSource));
    case Outcome::TimedOut:
        // The seconds shown are the effective limit, so connect_timeout=1 reads as 2 seconds.
        fail(QStringLiteral("Cannot connect to the data source \"%1\": the server did not answer "
                            "within %2 seconds.")
                 .arg(dataSource)
                 .arg(timeoutMs / 1000));
    default:
        fail(QStringLiteral("Cannot connect to the data source \"%1\": %2")
                 .arg(dataSource, QString::fromUtf8(PQerrorMessage(connection)).trimmed()));
    }
}

} // namespace kv
