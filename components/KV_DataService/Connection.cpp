/*
 * Base of the engine connections. open picks a PostgreSQL or SQLite subclass from the connection
 * string's dialect. execute passes each statement through a translation cache, parameter binding
 * and a text check before the subclass's run. Translations are cached by statement text up to a
 * size limit. They are dropped whenever schemaChanged is called, which execute does after schema
 * statements and runScript after every script. runScript wraps a whole translated script in BEGIN
 * and COMMIT through executeScript, and a failed script or COMMIT ends in a quiet ROLLBACK.
 */
#include "Connection.h"

#include "PostgresConnection.h"
#include "ServiceMessage.h"
#include "SqlTranslator.h"
#include "SqliteConnection.h"
#include "StatementParameters.h"

#include <Error.h>
#include <Recordset.h>

namespace kv {

namespace {

/// Statements kept translated per connection; the system uses far fewer distinct ones.
constexpr qsizetype TranslationCacheLimit = 2000;

// Every string value goes through ServiceMessage::checkBoundText before run; values of other kinds
// are not checked.
void checkTexts(const std::vector<Variant>& values)
{
    for (const Variant& value : values) {
        if (value.isString())
            ServiceMessage::checkBoundText(value.toString());
    }
}

// Leading blanks and letter case are ignored, so "  commit transaction" counts as a commit.
bool isCommit(const QString& sql)
{
    return sql.trimmed().startsWith(QStringLiteral("COMMIT"), Qt::CaseInsensitive);
}

} // namespace

// Shared as a pointer to const, so that execute keeps its entry alive even when the cache is
// cleared while the statement runs.
struct Connection::CachedTranslation
{
    TranslatedSql sql;
    /// Text and placeholders when no marker takes a list.
    QString text;
    std::vector<TranslatedSql::Placeholder> placeholders;
};

Connection::Connection(ConnectionString where)
    : m_where(std::move(where))
{}

Connection::~Connection() = default;

std::shared_ptr<Connection> Connection::open(const ConnectionString& where, bool createFile)
{
    if (where.dialect() == SqlDialect::PostgreSQL)
        return std::make_shared<PostgresConnection>(where);
    return std::make_shared<SqliteConnection>(where, createFile);
}

std::shared_ptr<Recordset> Connection::execute(const QString& sql,
                                               const StatementParameters& parameters)
{
    // Held here: a schema change below may drop the cache entry.
    const std::shared_ptr<const CachedTranslation> cached = translation(sql);
    // The flag comes from the cached translation, so a text with several statements is refused on
    // every call.
    if (cached->sql.hasSeveralStatements)
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("Only one statement can run at a time."));
    std::shared_ptr<Recordset> result;
    // With list markers, the final text and placeholders depend on how many values each list
    // holds, so they are rebuilt per call from the parameters; otherwise the precomputed ones are
    // used.
    if (cached->sql.hasListMarkers()) {
        const std::vector<int> sizes = parameters.listSizes(cached->sql);
        const auto placeholders = cached->sql.placeholders(sizes);
        result = runChecked(cached->sql, cached->sql.text(sizes),
                            parameters.values(cached->sql, placeholders));
    } else {
        result = runChecked(cached->sql, cached->text,
                            parameters.values(cached->sql, cached->placeholders));
    }
    // Reached only after the statement succeeded; a failing schema statement leaves the cache as
    // it was.
    if (cached->sql.kind == SqlStatementKind::Schema)
        schemaChanged();
    return result;
}

std::shared_ptr<Recordset> Connection::runChecked(const TranslatedSql& sql, const QString& text,
                                                  const std::vector<Variant>& values)
{
    checkTexts(values);
    try {
        return run(sql, text, values);
    } catch (...) {
        // SQLite keeps a transaction open when its COMMIT fails (a deferred foreign key):
        // every later BEGIN would fail until the program ends.
        if (isCommit(text) && isOpen() && inTransaction())
            rollBackQuietly();
        throw;
    }
}

void Connection::rollBackQuietly()
{
    try {
        executeScript(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // The failure that led here is the one to report.
    }
}

void Connection::runScript(const QString& script)
{
    const TranslatedSql translated = SqlTranslator::translate(script, dialect(), catalog());
    // Checked before BEGIN, so a script with markers starts no transaction.
    if (!translated.markers.empty())
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("A script cannot take parameters: it has a \"?\" or \"@\" "
                                   "marker outside its literals."));
    // BEGIN is outside the try: if it fails, there is no transaction to roll back.
    executeScript(QStringLiteral("BEGIN"));
    try {
        executeScript(translated.text());
        executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        rollBackQuietly();
        schemaChanged();
        throw;
    }
    schemaChanged();
}

std::shared_ptr<const Connection::CachedTranslation> Connection::translation(const QString& sql)
{
    auto found = m_translations.constFind(sql);
    if (found != m_translations.constEnd())
        return *found;
    // A full cache is emptied at once rather than trimmed; the statements that follow are
    // translated again.
    if (m_translations.size() >= TranslationCacheLimit)
        m_translations.clear();
    auto entry = std::make_shared<CachedTranslation>();
    entry->sql = SqlTranslator::translate(sql, dialect(), catalog());
    // Entries with list markers leave text and placeholders empty; execute builds them per call.
    if (!entry->sql.hasListMarkers()) {
        entry->text = entry->sql.text();
        entry->placeholders = entry->sql.placeholders();
    }
    // insert returns an iterator to the stored entry, which is returned as the shared pointer.
    return *m_translations.insert(sql, std::move(entry));
}

const IdentifierCatalog& Connection::catalog() const
{
    // The base class returns one empty catalog shared by all connections; subclasses may override
    // catalog.
    static const IdentifierCatalog none;
    return none;
}

void Connection::schemaChanged()
{
    m_translations.clear();
}

QVariant Connection::activeConnection() const
{
    // Gives the redacted text, so reading the property never shows a password; a closed connection
    // gives an invalid QVariant.
    return isOpen() ? QVariant(m_where.redacted()) : QVariant();
}

void Connection::setActiveConnection(const QVariant&)
{
    // The value is ignored: any assignment closes the connection.
    close();
}

} // namespace kv
