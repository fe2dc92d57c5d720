#pragma once

#include "SqlDialect.h"
#include "kv_dataservice_export.h"

#include <QString>

namespace kv {

/// Where a data source lives: "sqlite:PATH" or "postgresql://user@host:port/db" (any
/// libpq connection URI, "postgres://" too).
class KV_DATASERVICE_EXPORT ConnectionString
{
public:
    /// Raises a kv::Error for text of another form.
    static ConnectionString parse(const QString& text);
    /// The default data source of an application: a SQLite file in the user's data
    /// folder, in a folder named after the application.
    static ConnectionString embeddedDefault(const QString& registerName);

    SqlDialect dialect() const { return m_dialect; }
    const QString& text() const { return m_text; }
    /// The SQLite file.
    const QString& path() const { return m_path; }
    /// A SQLite database that lives in memory and is gone when its connection closes.
    bool isInMemory() const;
    /// The text with any password blanked out, for messages.
    QString redacted() const;

    /// Whether the text names a user or a password of its own.
    bool carriesLogin() const;
    /// The same data source reached with a login kept apart from the text, so that no
    /// message ever shows the password.
    ConnectionString withLogin(const QString& login, const QString& password) const;
    const QString& login() const { return m_login; }
    const QString& password() const { return m_password; }

private:
    SqlDialect m_dialect = SqlDialect::SQLite;
    QString m_text;
    QString m_path;
    QString m_login;
    QString m_password;
};

} // namespace kv
