/*
 * Builds the parallel, null-terminated keyword and value arrays that libpq connects with. The
 * values point into this object's QByteArray members, so the object must outlive the connect call
 * that reads them, and copying is deleted.
 */
#include "PostgresConnectParams.h"

namespace kv {

PostgresConnectParams::PostgresConnectParams(const ConnectionString& where,
                                             const char* connectTimeout,
                                             std::initializer_list<Setting> settings)
    : m_uri(where.text().toUtf8())
    , m_user(where.login().toUtf8())
    , m_password(where.password().toUtf8())
{
    add("connect_timeout", connectTimeout);
    add("dbname", m_uri.constData());
    for (const Setting& setting : settings)
        add(setting.first, setting.second);
    // An empty login is left out, so the connection string's own user and password or libpq's
    // defaults apply.
    if (!m_user.isEmpty())
        add("user", m_user.constData());
    if (!m_password.isEmpty())
        add("password", m_password.constData());
    add(nullptr, nullptr);
}

void PostgresConnectParams::add(const char* keyword, const char* value)
{
    m_keywords.push_back(keyword);
    m_values.push_back(value);
}

} // namespace kv
