/*
 * Runs the data service's SQL on a PostgreSQL server through libpq. The constructor starts a
 * non-blocking connect and hands it to PostgresConnector to finish. It then sets the session time
 * zone and loads a case-insensitive map of table and column names. run binds Variant values as
 * text parameters and executes them through named prepared statements, cached per statement text
 * and parameter types, then wraps the result in a PostgresRecordset. raise turns failures into
 * Error exceptions; it closes the connection when the connection is lost and rewords constraint
 * violations through describe.
 */
#include "PostgresConnection.h"

#include "PostgresConnectParams.h"
#include "PostgresConnector.h"
#include "PostgresRecordset.h"
#include "ServiceMessage.h"
#include "SqlDateText.h"
#include "SqlServerErrorText.h"

#include <Error.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <cctype>

#include <libpq-fe.h>

#include <vector>

namespace kv {

namespace {

// Type OIDs of the PostgreSQL catalog (pg_type.dat); they never change.
constexpr Oid InferredOid = 0;
constexpr Oid Int4Oid = 23;
constexpr Oid TextOid = 25;
constexpr Oid Float8Oid = 701;
constexpr Oid TimestampOid = 1114;

/// Statements kept prepared per connection.
constexpr qsizetype PreparedLimit = 500;

// Ties a PGresult to a unique_ptr, so an early return or throw still clears it. Results handed on
// are released from it first.
struct ResultDeleter
{
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString errorField(const PGresult* result, int field)
{
    return QString::fromUtf8(PQresultErrorField(result, field));
}

bool isConnectionState(const QString& sqlState)
{
    // Connection exceptions, and the server shutting down or being gone.
    return sqlState.startsWith(QStringLiteral("08")) || sqlState.startsWith(QStringLiteral("57P"));
}

} // namespace

/// Bound values as libpq takes them: text, or null, with a type each.
struct PostgresConnection::Parameters
{
    // Owns the text of each value. values points into it and is filled only after storage is
    // complete, so no later push_back moves the bytes those pointers refer to.
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    std::vector<Oid> types;
    // One letter per parameter, part of the prepared-statement cache key. The same SQL with
    // differently typed values gets its own statement, because types are fixed when a statement is
    // prepared. An upper-case letter marks a parameter forced to text.
    QByteArray typeKey;

    explicit Parameters(const std::vector<Variant>& variants)
    {
        storage.reserve(variants.size());
        for (const Variant& v : variants)
            add(v);
        for (std::size_t i = 0; i < storage.size(); ++i)
            values.push_back(storage[i].isNull() ? nullptr : storage[i].constData());
    }

    /// Gives the parameter at index the type text, for a context that names no type.
    bool typeAsText(int index)
    {
        // Only a parameter the server was left to infer can be retyped. So a second
        // untyped-parameter error naming the same one returns false, and prepare raises instead of
        // looping.
        if (index < 0 || index >= count() || types[std::size_t(index)] != InferredOid)
            return false;
        types[std::size_t(index)] = TextOid;
        typeKey[index] = char(std::toupper(static_cast<unsigned char>(typeKey[index])));
        return true;
    }

    int count() const { return int(types.size()); }

private:
    void add(const Variant& v)
    {
        switch (v.type()) {
        case Variant::Type::Missing:
        case Variant::Type::Empty:
        case Variant::Type::Null:
            // The null QByteArray becomes a null pointer in values, which libpq sends as SQL NULL.
            push(QByteArray(), InferredOid, 'n');
            return;
        case Variant::Type::Boolean:
            // As the literal '1' or '0': fits integer flags and boolean columns alike.
            push(v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0"), InferredOid, 'b');
            return;
        case Variant::Type::Integer:
        case Variant::Type::Long:
            push(QByteArray::number(v.toLong()), Int4Oid, 'i');
            return;
        case Variant::Type::Single:
        case Variant::Type::Double:
            // 17 significant digits let any double survive the trip through text exactly.
            push(QByteArray::number(v.toDouble(), 'g', 17), Float8Oid, 'f');
            return;
        case Variant::Type::Date: {
            const std::optional<QByteArray> text = SqlDateText::fromOleDate(v.toDate());
            // A date that SqlDateText cannot write raises an overflow error.
            if (!text)
                throw Error::overflow();
            push(*text, TimestampOid, 'd');
            return;
        }
        case Variant::Type::String: {
            QByteArray text = v.toString().toUtf8();
            // An empty QString can convert to a null QByteArray, which would be sent as NULL. An
            // empty but non-null array keeps it an empty string.
            if (text.isNull())
                text = QByteArray("");
            push(std::move(text), InferredOid, 's');
            return;
        }
        default:
            // Any other Variant type cannot be bound.
            throw Error::typeMismatch();
        }
    }

    void push(QByteArray value, Oid type, char key)
    {
        storage.push_back(std::move(value));
        types.push_back(type);
        typeKey.append(key);
    }
};

PostgresConnection::PostgresConnection(const ConnectionString& where)
    : Connection(where)
{
    // A connect_timeout in the connection string wins over the default; the session
    // settings the data service relies on, and a login kept apart, win over the string's.
    const PostgresConnectParams params(
        where, "10",
        {{"client_encoding", "UTF8"},
         {"application_name", "KV_DataService"},
         {"options", "-c DateStyle=ISO,YMD -c extra_float_digits=3"}});
    // Starts without blocking. complete drives the handshake and throws when the connection cannot
    // be made; the half-open handle is then finished before the error goes on.
    m_connection = PQconnectStartParams(params.keywords(), params.values(), 1);
    try {
        PostgresConnector::complete(m_connection, where.redacted());
    } catch (...) {
        close();
        throw;
    }
    // The database actually connected to, which may come from a dbname inside the connection
    // string.
    m_databaseName = QString::fromUtf8(PQdb(m_connection));
    setLocalTimeZone();
    loadCatalog();
}

PostgresConnection::~PostgresConnection()
{
    close();
}

bool PostgresConnection::isOpen() const
{
    return m_connection && PQstatus(m_connection) == CONNECTION_OK;
}

bool PostgresConnection::inTransaction() const
{
    if (!m_connection)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(m_connection);
    // A transaction in the error state and one still running a command both count as open.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void PostgresConnection::close()
{
    if (m_connection)
        PQfinish(m_connection);
    m_connection = nullptr;
    // Statement names live only as long as the server session, so the cache empties with the
    // connection.
    m_prepared.clear();
}

void PostgresConnection::notify(const QString& channel, const QByteArray& payload)
{
    const QByteArray name = channel.toUtf8();
    const char* values[] = {name.constData(), payload.constData()};
    // pg_notify with parameters instead of NOTIFY text, so neither the channel nor the payload
    // needs quoting.
    Result result(PQexecParams(connection(), "SELECT pg_notify($1, $2)", 2, nullptr, values,
                               nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        raise(result.release(), {});
}

int PostgresConnection::serverProcessId() const
{
    return isOpen() ? PQbackendPID(m_connection) : 0;
}

void PostgresConnection::executeScript(const QString& script)
{
    // Without parameters, PQexec runs every statement of the script and returns the result of the
    // last one, or of the first that failed.
    Result result(PQexec(connection(), script.toUtf8().constData()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        raise(result.release(), {});
}

std::shared_ptr<Recordset> PostgresConnection::run(const TranslatedSql& sql, const QString& text,
                                                   const std::vector<Variant>& values)
{
    Parameters parameters(values);
    const QByteArray utf8 = text.toUtf8();
    Result result(executePrepared(utf8, parameters));
    if (PQresultStatus(result.get()) == PGRES_FATAL_ERROR &&
        errorField(result.get(), PG_DIAG_SQLSTATE) == u"0A000") {
        // A table changed under a prepared statement ("cached plan must not change result
        // type"): prepare it again.
        Result(PQexec(connection(), "DEALLOCATE ALL"));
        m_prepared.clear();
        result.reset(executePrepared(utf8, parameters));
    }
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        raise(result.release(), sql);
    // Read before the result moves into the recordset. PQcmdTuples is empty for commands that
    // report no count.
    const QByteArray changed = PQcmdTuples(result.get());
    auto recordset = std::make_shared<PostgresRecordset>(result.release());
    // A SELECT reports its row count here as well, which is not a number of records affected.
    if (!changed.isEmpty() && sql.kind != SqlStatementKind::Select)
        recordset->setRecordsAffected(changed.toLongLong());
    return recordset;
}

PGresult* PostgresConnection::executePrepared(const QByteArray& text, const Parameters& parameters)
{
    // For "SELECT $1" bound to an integer, the key is the text, a zero byte, then "i". The same
    // text bound to a string ends in "s" and gets a statement of its own.
    const QByteArray key = text + '\0' + parameters.typeKey;
    QByteArray name = m_prepared.value(key);
    if (name.isEmpty()) {
        name = prepare(text, parameters);
        m_prepared.insert(key, name);
    }
    // Parameters go as text (null lengths and formats), and results come back as text (format 0).
    return PQexecPrepared(connection(), name.constData(), parameters.count(),
                          parameters.values.data(), nullptr, nullptr, 0);
}

/// Prepares text under a new name. A parameter whose type the server cannot tell from its
/// context ("? IS NULL" alone) is typed as text, and the statement prepared again.
QByteArray PostgresConnection::prepare(const QByteArray& text, const Parameters& given)
{
    // Past the limit, every statement is deallocated rather than one being evicted. Names keep
    // counting up, so none is reused.
    if (m_prepared.size() >= PreparedLimit) {
        Result(PQexec(connection(), "DEALLOCATE ALL"));
        m_prepared.clear();
    }
    // A copy: retyping here leaves the caller's typeKey untouched. The cache key stays the one the
    // same inputs will compute next time.
    Parameters parameters = given;
    static const QRegularExpression parameterNumber(QStringLiteral("\\$(\\d+)"));
    for (;;) {
        const QByteArray name = "kv" + QByteArray::number(++m_nextStatement);
        Result result(PQprepare(connection(), name.constData(), text.constData(),
                                parameters.count(), parameters.types.data()));
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
            return name;
        const bool untyped = errorField(result.get(), PG_DIAG_SQLSTATE) == u"42P18";
        // The server names the parameter as $n, and n - 1 is the index. "could not determine data
        // type of parameter $2" types index 1 as text, then the loop prepares again.
        const auto match = parameterNumber.match(errorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
        // Any other error, a message without $n, or a parameter that is already typed ends in
        // raise, which always throws.
        if (!untyped || !match.hasMatch() || !parameters.typeAsText(match.captured(1).toInt() - 1))
            raise(result.release(), {});
    }
}

void PostgresConnection::raise(PGresult* failed, const TranslatedSql& sql)
{
    Result result(failed);
    const QString sqlState = errorField(result.get(), PG_DIAG_SQLSTATE);
    // When the connection is broken, the failure is reported as a lost connection and the handle
    // closed, whichever statement failed. The connection's own message is used when the result has
    // none.
    if (!m_connection || PQstatus(m_connection) != CONNECTION_OK || isConnectionState(sqlState)) {
        QString reason = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
        if (reason.isEmpty() && m_connection)
            reason = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        close();
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("The connection to the data source \"%1\" was lost: %2")
                        .arg(where().redacted(), reason),
                    {}, SystemCritical, true);
    }
    // disk_full: the server's disk; the transaction is rolled back and the connection kept.
    if (sqlState == u"53100")
        throw ServiceMessage::diskFull(errorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
    throw Error(ErrorNumber::SystemError, describe(result.get(), sql));
}

/// The error text, worded as SQL Server words constraint violations.
QString PostgresConnection::describe(PGresult* result, const TranslatedSql& sql)
{
    const QString sqlState = errorField(result, PG_DIAG_SQLSTATE);
    const QString constraint = errorField(result, PG_DIAG_CONSTRAINT_NAME);
    const QString table = errorField(result, PG_DIAG_TABLE_NAME);
    if (sqlState == u"42P01") {
        // relation "X" does not exist
        const QString primary = errorField(result, PG_DIAG_MESSAGE_PRIMARY);
        // For relation "orders" does not exist, the text between the first and last quote gives
        // orders.
        const qsizetype open = primary.indexOf(u'"');
        const qsizetype close = primary.lastIndexOf(u'"');
        if (open >= 0 && close > open)
            return SqlServerErrorText::invalidObjectName(primary.mid(open + 1, close - open - 1));
    }
    // Not-null violation: the column comes from the error, the table from the result.
    if (sqlState == u"23502")
        return SqlServerErrorText::nullColumn(sql.kind, errorField(result, PG_DIAG_COLUMN_NAME),
                                              m_databaseName, table);
    if (sqlState == u"23505") {
        // contype p marks a primary key and u a unique constraint. Anything else, including a
        // unique index with no constraint row, is worded as a unique index.
        const auto kind = query("SELECT c.contype FROM pg_constraint c JOIN pg_class t ON t.oid = "
                                "c.conrelid WHERE c.conname = $1 AND t.relname = $2",
                                {constraint.toUtf8(), table.toUtf8()});
        const QString type = kind.empty() ? QString() : kind.front().front();
        if (type == u"p")
            return SqlServerErrorText::primaryKey(constraint, table);
        if (type == u"u")
            return SqlServerErrorText::uniqueConstraint(constraint, table);
        return SqlServerErrorText::uniqueIndex(constraint, table);
    }
    if (sqlState == u"23503") {
        // table is the referencing one; the columns come from the constraint.
        const auto columns =
            query("SELECT a.attname, p.relname, pa.attname FROM pg_constraint c "
                  "JOIN pg_class t ON t.oid = c.conrelid "
                  "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] "
                  "JOIN pg_class p ON p.oid = c.confrelid "
                  "JOIN pg_attribute pa ON pa.attrelid = c.confrelid AND pa.attnum = c.confkey[1] "
                  "WHERE c.conname = $1 AND t.relname = $2",
                  {constraint.toUtf8(), table.toUtf8()});
        // Only the first column of a multi-column key is looked up (conkey[1]). With no catalog
        // row, all three names are empty.
        const std::vector<QString> row =
            columns.empty() ? std::vector<QString>(3) : columns.front();
        // The detail's wording tells a delete of a still-referenced row apart from an insert or
        // update that points at a missing one.
        const bool referenced = errorField(result, PG_DIAG_MESSAGE_DETAIL)
                                    .contains(QStringLiteral("is still referenced"));
        if (referenced)
            return SqlServerErrorText::referenceConflict(sql.kind, constraint, m_databaseName,
                                                         table, row[0]);
        return SqlServerErrorText::foreignKeyConflict(sql.kind, constraint, m_databaseName, row[1],
                                                      row[2]);
    }
    const QString primary = errorField(result, PG_DIAG_MESSAGE_PRIMARY);
    // Falls back to the whole error message when there is no primary field.
    return primary.isEmpty() ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed() : primary;
}

// A failing statement gives no rows instead of an error, so describe and loadCatalog carry on with
// empty names.
std::vector<std::vector<QString>> PostgresConnection::query(const char* sql,
                                                            const std::vector<QByteArray>& values)
{
    std::vector<const char*> pointers;
    for (const QByteArray& value : values)
        pointers.push_back(value.constData());
    Result result(PQexecParams(connection(), sql, int(values.size()), nullptr, pointers.data(),
                               nullptr, nullptr, 0));
    std::vector<std::vector<QString>> rows;
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            row.push_back(QString::fromUtf8(PQgetvalue(result.get(), r, c)));
        rows.push_back(std::move(row));
    }
    return rows;
}

void PostgresConnection::loadCatalog()
{
    m_catalog.clear();
    // Tables, views, materialized views, partitioned and foreign tables in the search path,
    // followed by their live, non-system columns.
    const auto names = query(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = ANY (current_schemas(false)) AND c.relkind IN ('r','v','m','p','f') "
        "UNION ALL "
        "SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = ANY (current_schemas(false)) AND c.relkind IN ('r','v','m','p','f') "
        "AND a.attnum > 0 AND NOT a.attisdropped",
        {});
    for (const auto& row : names) {
        // Keyed by lower case, and the first spelling returned wins. So a name used with several
        // casings maps to one of them.
        const QString key = row.front().toLower();
        if (!m_catalog.contains(key))
            m_catalog.insert(key, row.front());
    }
}

/// getdate() gives the local time of the user, as SQL Server's gives that of its host.
void PostgresConnection::setLocalTimeZone()
{
    // An empty id leaves the server's default zone in place.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!zone.isEmpty())
        query("SELECT set_config('TimeZone', $1, false)", {zone});
}

void PostgresConnection::schemaChanged()
{
    if (isOpen()) {
        // Drops the server's prepared statements, which may rely on the old schema, then re-reads
        // the names. The local cache is cleared even when the connection is closed.
        Result(PQexec(m_connection, "DEALLOCATE ALL"));
        loadCatalog();
    }
    m_prepared.clear();
    Connection::schemaChanged();
}

pg_conn* PostgresConnection::connection() const
{
    // Reached after close, including the close done inside raise, so using a lost connection fails
    // with a critical error.
    if (!m_connection)
        throw Error(ErrorNumber::SystemError, QStringLiteral("The connection is closed."), {},
                    SystemCritical, true);
    return m_connection;
}

} // namespace kv
