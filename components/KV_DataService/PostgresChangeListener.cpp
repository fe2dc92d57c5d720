/*
 * Keeps a second PostgreSQL connection that runs LISTEN on the changes channel, and turns the
 * notifications it receives into DatabaseChange values. listen opens the connection, makes it
 * non-blocking and watches its socket with a QSocketNotifier. Each time data arrives, the input is
 * drained into libpq's queue and the wake callback runs; take later pulls the queued notifications
 * out. Failures call close, which drops both the notifier and the connection, so isListening turns
 * false. payloadOf writes the JSON payload a sender puts into a notification, and changeOf reads
 * it back.
 */
#include "PostgresChangeListener.h"

#include "PostgresConnectParams.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <libpq-fe.h>

#include <cstdint>
#include <utility>

namespace kv {

namespace {

/// Seconds a reconnection may take: it runs on the user-interface thread, and only once
/// the program's own connection shows that the server is there.
constexpr const char* ConnectTimeout = "3";
/// The server's limit of a notification's payload, in bytes.
constexpr qsizetype MaxPayload = 8000;

} // namespace

// wake may be empty; the notifier checks it before calling.
PostgresChangeListener::PostgresChangeListener(ConnectionString where, std::function<void()> wake)
    : m_where(std::move(where))
    , m_wake(std::move(wake))
{}

PostgresChangeListener::~PostgresChangeListener()
{
    close();
}

bool PostgresChangeListener::listen()
{
    // Any earlier connection is closed first, so calling listen again reconnects from scratch.
    close();
    const PostgresConnectParams params(
        m_where, ConnectTimeout,
        {{"client_encoding", "UTF8"}, {"application_name", "KV_DataService changes"}});
    // A blocking connect, bounded by ConnectTimeout. expand_dbname 1 lets the data source's text
    // be a full connection string.
    m_connection = PQconnectdbParams(params.keywords(), params.values(), 1);
    if (PQstatus(m_connection) != CONNECTION_OK) {
        close();
        return false;
    }
    // LISTEN runs while the connection still blocks, so its result is complete at once.
    // Non-blocking mode is set only afterwards.
    PGresult* result = PQexec(m_connection, QByteArray("LISTEN ").append(Channel).constData());
    const bool listening = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!listening || PQsetnonblocking(m_connection, 1) != 0) {
        close();
        return false;
    }
    // The notifier is a child of this object. close disables it and deletes it later, together
    // with finishing the connection whose socket it watches.
    m_notifier = new QSocketNotifier(PQsocket(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Read at once: a socket left readable would wake the notifier again and again.
        if (!consume())
            close();
        // wake runs after a lost connection too, so the owner can see isListening turn false and
        // call listen again.
        if (m_wake)
            m_wake();
    });
    return true;
}

bool PostgresChangeListener::consume()
{
    return m_connection && PQconsumeInput(m_connection) != 0 &&
           PQstatus(m_connection) == CONNECTION_OK;
}

void PostgresChangeListener::take(QList<DatabaseChange>& changes, const QSet<int>& own)
{
    if (!m_connection)
        return;
    // Consumed first, so notifications already on the socket are queued before PQnotifies drains
    // them. The queue is emptied even when the connection just died, and only then is the
    // connection closed.
    const bool alive = consume();
    while (PGnotify* notification = PQnotifies(m_connection)) {
        // own holds the server process ids of this program's connections, so changes the program
        // made itself are skipped. Each notification is freed whether it is kept or not.
        if (qstrcmp(notification->relname, Channel) == 0 && !own.contains(notification->be_pid))
            changes.append(changeOf(QByteArray(notification->extra)));
        PQfreemem(notification);
    }
    if (!alive)
        close();
}

void PostgresChangeListener::close()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // deleteLater rather than delete: close can run inside the notifier's own activated
        // handler.
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_connection)
        PQfinish(m_connection);
    m_connection = nullptr;
}

QByteArray PostgresChangeListener::payloadOf(const QString& className, const Variant& id)
{
    QJsonObject object;
    object.insert(QStringLiteral("class"), className);
    // Numeric ids go out as JSON numbers and strings as strings. A Variant that counts as both
    // numeric and a string is sent as its text.
    if (id.isNumeric() && !id.isString())
        object.insert(QStringLiteral("id"), id.toDouble());
    else
        object.insert(QStringLiteral("id"), id.toString());
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The server refuses longer payloads; the listeners then reload all they show.
    return payload.size() < MaxPayload ? payload : QByteArrayLiteral("{}");
}

DatabaseChange PostgresChangeListener::changeOf(const QByteArray& payload)
{
    const QJsonObject object = QJsonDocument::fromJson(payload).object();
    const QJsonValue className = object.value(QStringLiteral("class"));
    const QJsonValue id = object.value(QStringLiteral("id"));
    // Bad JSON, a missing or empty class, or an id that is neither number nor string gives a
    // default DatabaseChange, the unknown change.
    if (!className.isString() || className.toString().isEmpty() ||
        (!id.isDouble() && !id.isString()))
        return {};
    DatabaseChange change;
    change.className = className.toString();
    // JSON numbers come back as doubles. One equal to its int32 conversion becomes an integer
    // again, so 42.0 reads as 42, while 2.5 stays a double.
    const double number = id.toDouble();
    if (!id.isDouble())
        change.id = Variant(id.toString());
    else if (number == double(std::int32_t(number)))
        change.id = Variant(std::int32_t(number));
    else
        change.id = Variant(number);
    return change;
}

} // namespace kv
