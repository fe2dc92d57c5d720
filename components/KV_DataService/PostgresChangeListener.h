#pragma once

#include "ConnectionString.h"

#include <IDatabaseChanges.h>

#include <QByteArray>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

struct pg_conn;
class QSocketNotifier;

namespace kv {

/// A connection of its own that listens on the database's channel of changes. What it
/// hears is read into libpq's buffer as soon as it arrives, and handed out on request.
class PostgresChangeListener : public QObject
{
    Q_OBJECT

public:
    /// The one channel of a database; the server keeps channels apart per database.
    static constexpr const char* Channel = "kv_changes";

    /// wake is called whenever something arrived or the connection was lost.
    PostgresChangeListener(ConnectionString where, std::function<void()> wake);
    ~PostgresChangeListener() override;

    /// Connects and listens; false when the server cannot be reached now.
    bool listen();
    bool isListening() const { return m_connection != nullptr; }
    /// Appends the changes heard of, skipping those the server processes in own sent.
    /// A lost connection is closed; isListening tells.
    void take(QList<DatabaseChange>& changes, const QSet<int>& own);

    /// The payload of a notification: the class and the identifier, as JSON; an empty
    /// object (an unknown change) when they do not fit.
    static QByteArray payloadOf(const QString& className, const Variant& id);
    /// A payload read back; an unknown change for one this program did not write.
    static DatabaseChange changeOf(const QByteArray& payload);

private:
    void close();
    /// Reads what the socket holds; false when the connection is gone.
    bool consume();

    ConnectionString m_where;
    std::function<void()> m_wake;
    pg_conn* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kv
