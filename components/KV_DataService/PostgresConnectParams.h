#pragma once

#include "ConnectionString.h"

#include <QByteArray>

#include <initializer_list>
#include <utility>
#include <vector>

namespace kv {

/// The keyword and value lists libpq opens a connection with, for a data source: a
/// connect_timeout the connection string may override, the string itself, then the
/// session settings the data service relies on and the login kept apart, which win over it.
class PostgresConnectParams
{
public:
    using Setting = std::pair<const char*, const char*>;

    PostgresConnectParams(const ConnectionString& where, const char* connectTimeout,
                          std::initializer_list<Setting> settings);
    PostgresConnectParams(const PostgresConnectParams&) = delete;
    PostgresConnectParams& operator=(const PostgresConnectParams&) = delete;

    /// Null-terminated, for PQconnectdbParams and PQconnectStartParams (expand_dbname 1).
    const char* const* keywords() const { return m_keywords.data(); }
    const char* const* values() const { return m_values.data(); }

private:
    void add(const char* keyword, const char* value);

    QByteArray m_uri;
    QByteArray m_user;
    QByteArray m_password;
    std::vector<const char*> m_keywords;
    std::vector<const char*> m_values;
};

} // namespace kv
