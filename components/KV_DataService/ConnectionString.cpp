#include "ConnectionString.h"

#include <Error.h>

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace kv {

namespace {

/// A name usable as one path element: no separators, no parent references.
QString safeFileName(const QString& name)
{
    QString safe = name.trimmed();
    // Anything other than ASCII letters, digits, a blank, '_', '.' or '-' becomes '_', and leading
    // dots then do too, so "../My App!" becomes "___My App_"; a name that is empty after trimming
    // becomes KV_Application.
    static const QRegularExpression unsafe(QStringLiteral(R"([^A-Za-z0-9 _.\-])"));
    safe.replace(unsafe, QStringLiteral("_"));
    while (safe.startsWith(u'.'))
        safe.replace(0, 1, u'_');
    return safe.isEmpty() ? QStringLiteral("KV_Application") : safe;
}

} // namespace

ConnectionString ConnectionString::parse(const QString& text)
{
    ConnectionString cs;
    cs.m_text = text.trimmed();
    if (cs.m_text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)) {
        cs.m_dialect = SqlDialect::SQLite;
        // Blanks around a path are a slip of the hand, never part of a file name.
        cs.m_path = cs.m_text.mid(7).trimmed();
        cs.m_text = cs.m_text.left(7) + cs.m_path;
        // An empty path falls through to the error below.
        if (!cs.m_path.isEmpty())
            return cs;
    } else if (cs.m_text.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
               cs.m_text.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive)) {
        cs.m_dialect = SqlDialect::PostgreSQL;
        // A PostgreSQL text is not checked further here.
        return cs;
    }
    // The message shows the redacted text, so a password in a rejected URI stays hidden.
    throw Error(ErrorNumber::SystemError,
                QStringLiteral("Unknown data source \"%1\": expected sqlite:PATH or "
                               "postgresql://user@host:port/database.")
                    .arg(cs.redacted()));
}

ConnectionString ConnectionString::embeddedDefault(const QString& registerName)
{
    const QString name = safeFileName(registerName);
    // Example: the register name "Shop" gives the file Shop.sqlite in a folder Shop under the
    // generic data location.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + name;
    return parse(QStringLiteral("sqlite:") +
                 QDir(folder).filePath(name + QStringLiteral(".sqlite")));
}

bool ConnectionString::isInMemory() const
{
    // Exact, case-sensitive comparison with ":memory:".
    return m_dialect == SqlDialect::SQLite && m_path == u":memory:";
}

QString ConnectionString::redacted() const
{
    QString shown = m_text;
    const QUrl url(m_text);
    // Only a valid URL with a password is rewritten here; the option pattern below runs on any
    // text.
    if (url.isValid() && !url.password().isEmpty()) {
        QUrl hidden = url;
        hidden.setPassword(QStringLiteral("*****"));
        shown = hidden.toString();
    }
    // Masks a lowercase password= option up to the next '&' or blank, so "?password=pw&x=1"
    // becomes "?password=*****&x=1".
    static const QRegularExpression passwordOption(QStringLiteral("(password=)[^&\\s]*"));
    return shown.replace(passwordOption, QStringLiteral("\\1*****"));
}

bool ConnectionString::carriesLogin() const
{
    // SQLite sources never carry a login.
    if (m_dialect != SqlDialect::PostgreSQL)
        return false;
    const QUrl url(m_text);
    const QUrlQuery query(url);
    return !url.userName().isEmpty() || !url.password().isEmpty() ||
           query.hasQueryItem(QStringLiteral("user")) ||
           query.hasQueryItem(QStringLiteral("password"));
}

ConnectionString ConnectionString::withLogin(const QString& login, const QString& password) const
{
    ConnectionString cs = *this;
    // m_text is left as it is, so the login and password appear neither in text() nor in
    // redacted().
    cs.m_login = login;
    cs.m_password = password;
    return cs;
}

} // namespace kv
