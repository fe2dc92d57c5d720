#pragma once

#include <QString>

struct pg_conn;

namespace kv {

/// Completes a connection started with PQconnectStartParams without blocking the
/// windows: a connection that takes longer than a moment shows a window that says so
/// and can be cancelled. Without a window system it waits in place.
class PostgresConnector
{
public:
    /// Returns when the connection is open; raises a connection error when it fails,
    /// times out (the connection's connect_timeout, in seconds) or is cancelled.
    /// dataSource names the data source in messages (its password blanked out).
    static void complete(pg_conn* connection, const QString& dataSource);
};

} // namespace kv
