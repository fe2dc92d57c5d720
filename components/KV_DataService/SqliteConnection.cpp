/*
 * Opens a SQLite file through the C API and runs statements on it, with a shared SqliteDatabase
 * owning the handle and its prepared statements. The constructor creates a missing file owner-only
 * when asked, opens it, configures the handle, registers the dialect's functions and collation,
 * proves the file is a database and reindexes KV_NOCASE indexes when the file's user_version is
 * behind. Before a statement runs, checkFile compares the file at the path with the one opened and
 * closes the connection when they differ. Column changes go through SqliteTableRebuild, either in
 * a transaction of their own with foreign keys off and checked before the commit, or in a
 * savepoint of a transaction already open.
 */
#include "SqliteConnection.h"

#include "ServiceMessage.h"
#include "SqlTranslator.h"
#include "SqliteDatabase.h"
#include "SqliteFunctions.h"
#include "SqliteRecordset.h"
#include "SqliteTableRebuild.h"

#include <Error.h>

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// Only these kinds get a records-affected count in step; sqlite3_changes64 reports the last
// write's count, which would be meaningless for other statements.
bool isWrite(SqlStatementKind kind)
{
    return kind == SqlStatementKind::Insert || kind == SqlStatementKind::Update ||
           kind == SqlStatementKind::Delete;
}

// Always throws; the final true is the same flag SqliteDatabase::error sets for a lost database,
// so a failed open counts as a lost connection.
[[noreturn]] void throwConnectionError(const QString& where, const QString& reason)
{
    throw Error(ErrorNumber::SystemError,
                QStringLiteral("Cannot open the database \"%1\": %2").arg(where, reason), {},
                SystemCritical, true);
}

/// Creates the missing folders of path owner-only, one by one from the top.
void makeOwnerOnlyFolders(const QString& folder)
{
    // Walks up from folder to its first existing ancestor, prepending each missing one so the list
    // runs from the top down: for /a/b/c with only /a present it gives /a/b, then /a/b/c. isRoot
    // ends the walk when even the root is missing.
    QStringList missing;
    for (QDir dir(folder); !dir.exists(); dir.setPath(QFileInfo(dir.absolutePath()).path())) {
        missing.prepend(dir.absolutePath());
        if (dir.isRoot())
            break;
    }
    for (const QString& path : std::as_const(missing)) {
        // EEXIST is accepted because another process may create the folder between the walk and
        // mkdir; the 0700 mode is still reduced by the process umask.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            throwConnectionError(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
}

/// The file holds password hashes: it is created for its owner only (SQLite gives its
/// journal files the mode of the database).
void createOwnerOnlyFile(const QString& path)
{
    // An existing file keeps whatever mode it has; only a file created here is made owner-only.
    if (QFileInfo::exists(path))
        return;
    makeOwnerOnlyFolders(QFileInfo(path).absolutePath());
    // O_EXCL makes the call fail rather than open a file that appeared after the exists check, and
    // that EEXIST is not an error. The file is left empty and closed at once; SQLite opens it
    // afterwards.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST)
        throwConnectionError(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (fd >= 0)
        ::close(fd);
}

/// The revision of KV_NOCASE's order, kept in the file's user_version.
constexpr int CollationRevision = 1;

int userVersion(sqlite3* handle)
{
    sqlite3_stmt* statement = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

/// Indexes over KV_NOCASE columns are stored in the collation's order: a file last indexed
/// under an earlier order is indexed again, once. A file that cannot be written now (read
/// only, another program writing) is tried again on the next connection.
void reindexForCollation(sqlite3* handle)
{
    if (userVersion(handle) >= CollationRevision)
        return;
    // One script, so the reindex and the new user_version commit together; BEGIN IMMEDIATE takes
    // the write lock first, so a file that is busy or read-only fails before any work.
    const QByteArray script =
        QByteArrayLiteral("BEGIN IMMEDIATE; REINDEX ") + SqliteFunctions::CollationName +
        QByteArrayLiteral("; PRAGMA user_version = ") + QByteArray::number(CollationRevision) +
        QByteArrayLiteral("; COMMIT;");
    // A failure after BEGIN leaves a transaction open (autocommit 0), which is rolled back here;
    // no error is raised, so the connection still opens and the next one tries again.
    if (sqlite3_exec(handle, script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK &&
        sqlite3_get_autocommit(handle) == 0)
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace

SqliteConnection::SqliteConnection(const ConnectionString& where, bool createFile)
    : Connection(where)
{
    // Created before sqlite3_open_v2 so that SQLite finds the file already in place with mode
    // 0600, and its journal files take that mode.
    if (createFile)
        createOwnerOnlyFile(where.path());
    sqlite3* handle = nullptr;
    // NOMUTEX opens the handle without SQLite's own serialization, so it must be used by one
    // thread at a time; EXRESCODE gives extended codes from the open itself.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                      (createFile ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(where.path().toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even on failure; its message is more specific
        // than the code's generic text, and the handle must still be closed.
        const QString reason = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                      : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throwConnectionError(where.path(), reason);
    }
    // From here m_database owns the handle, so resetting it on each failure below also closes the
    // handle.
    m_database = std::make_shared<SqliteDatabase>(handle);
    sqlite3_extended_result_codes(handle, 1);
    // BusyTimeout is in milliseconds: a statement waits that long for another program's lock
    // before failing with SQLITE_BUSY.
    sqlite3_busy_timeout(handle, SqliteDatabase::BusyTimeout);
    // A misspelt "name" must fail as it does on PostgreSQL, not read back as the text itself.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Registered before anything runs: the system tables' indexes use the collation.
    if (SqliteFunctions::registerOn(handle) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(handle));
        m_database.reset();
        throwConnectionError(where.path(), reason);
    }
    char* message = nullptr;
    // Reading the schema also proves that the file is a database.
    const int setup = sqlite3_exec(handle,
                                   "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; "
                                   "SELECT count(*) FROM sqlite_master;",
                                   nullptr, nullptr, &message);
    const QString reason = QString::fromUtf8(message);
    sqlite3_free(message);
    // The mask keeps the primary code, so an extended busy code such as SQLITE_BUSY_RECOVERY (261)
    // still counts as busy.
    if ((setup & 0xff) == SQLITE_BUSY) {
        // Another program holds the file: busy, not gone.
        const Error busy = m_database->error(setup, {});
        m_database.reset();
        throw busy;
    }
    if (setup != SQLITE_OK) {
        m_database.reset();
        throwConnectionError(where.path(), reason);
    }
    // Runs after registerOn, since REINDEX needs the KV_NOCASE collation on the handle.
    reindexForCollation(handle);
    // An in-memory database has no file to watch, so m_file stays empty and checkFile returns at
    // once.
    if (!where.isInMemory())
        m_file = SqliteFileIdentity::of(where.path());
}

SqliteConnection::~SqliteConnection() = default;

// The script goes to sqlite3_exec as written, without translation; execution stops at the first
// failing statement, and statements before it stay applied unless a transaction is open.
void SqliteConnection::executeScript(const QString& script)
{
    checkFile();
    const int rc =
        sqlite3_exec(database().handle(), script.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw database().error(rc, {});
}

// Autocommit 0 means a BEGIN has run without its COMMIT or ROLLBACK; a closed connection is never
// in a transaction.
bool SqliteConnection::inTransaction() const
{
    return m_database && sqlite3_get_autocommit(m_database->handle()) == 0;
}

// Drops this connection's reference to the database; afterwards isOpen and inTransaction give
// false and database() throws.
void SqliteConnection::close()
{
    m_database.reset();
}

std::optional<qint64> SqliteConnection::dataVersion()
{
    if (!m_database)
        return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_database->handle(), "PRAGMA data_version", -1, &statement, nullptr) !=
        SQLITE_OK)
        return std::nullopt;
    std::optional<qint64> version;
    if (sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

void SqliteConnection::runScript(const QString& script)
{
    std::vector<TranslatedSql> statements;
    std::vector<ColumnChange> changes;
    // Every statement is translated first: any parameter marker, or no column change at all, sends
    // the whole script to Connection::runScript unchanged.
    for (const QString& statement : SqlTranslator::statements(script)) {
        statements.push_back(SqlTranslator::translate(statement, SqlDialect::SQLite));
        if (!statements.back().markers.empty())
            return Connection::runScript(script);
        if (statements.back().columnChange)
            changes.push_back(*statements.back().columnChange);
    }
    if (changes.empty())
        return Connection::runScript(script);
    // Each statement then runs by itself in one transaction: a column change rebuilds its table,
    // any other statement runs its translated text, and a failure anywhere rolls back the whole
    // script.
    checkFile();
    try {
        inOwnTransaction(changes, [&] {
            for (const TranslatedSql& statement : statements) {
                if (statement.columnChange)
                    SqliteTableRebuild(database(), *statement.columnChange).run();
                else
                    executeScript(statement.text());
            }
        });
    } catch (...) {
        // schemaChanged runs on failure as on success, before the exception goes on.
        schemaChanged();
        throw;
    }
    schemaChanged();
}

bool SqliteConnection::foreignKeysEnforced()
{
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves statement null, so the step gives no row and the result is false.
    sqlite3_prepare_v2(database().handle(), "PRAGMA foreign_keys", -1, &statement, nullptr);
    const bool enforced = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return enforced;
}

void SqliteConnection::inOwnTransaction(const std::vector<ColumnChange>& changes,
                                        const std::function<void()>& work)
{
    // The setting cannot change inside a transaction.
    const bool enforced = foreignKeysEnforced();
    if (enforced)
        executeScript(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        executeScript(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            work();
            // With enforcement off during work, each changed table is checked before COMMIT, so a
            // broken reference aborts the whole transaction; when the setting was already off
            // nothing is checked.
            for (const ColumnChange& change : changes) {
                if (enforced)
                    SqliteTableRebuild(database(), change).checkForeignKeys();
            }
            executeScript(QStringLiteral("COMMIT"));
        } catch (...) {
            // The inner handler rolls back and rethrows; the outer one then turns foreign keys
            // back on, also when BEGIN itself failed.
            rollBackQuietly();
            throw;
        }
    } catch (...) {
        if (enforced)
            executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    if (enforced)
        executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
}

void SqliteConnection::changeColumn(const ColumnChange& change)
{
    SqliteTableRebuild rebuild(database(), change);
    // Outside a transaction the rebuild gets the full procedure of inOwnTransaction.
    if (!inTransaction())
        return inOwnTransaction({change}, [&] { rebuild.run(); });
    // Foreign keys stay on in a transaction: dropping the table would delete the rows
    // that refer to it, or refuse.
    if (foreignKeysEnforced() && rebuild.isReferenced())
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("The column of table \"%1\", which other tables refer to, "
                                   "can change only outside a transaction.")
                        .arg(change.table));
    // Inside the caller's transaction a savepoint confines a failed rebuild to its own work and
    // leaves that transaction open.
    executeScript(QStringLiteral("SAVEPOINT kv_alter_column"));
    try {
        rebuild.run();
        executeScript(QStringLiteral("RELEASE kv_alter_column"));
    } catch (...) {
        try {
            // ROLLBACK TO keeps the savepoint in place, so RELEASE follows to remove it.
            executeScript(QStringLiteral("ROLLBACK TO kv_alter_column; RELEASE kv_alter_column"));
        } catch (...) {
            // The failure that led here is the one to report.
        }
        throw;
    }
}

std::shared_ptr<Recordset> SqliteConnection::run(const TranslatedSql& sql, const QString& text,
                                                 const std::vector<Variant>& values)
{
    checkFile();
    // A column change's translated text is not executed: changeColumn does the work, and step then
    // gives an empty recordset.
    if (!sql.columnChange)
        return step(sql, text, values);
    changeColumn(*sql.columnChange);
    // Like any schema change it gives no rows: a statement that restates a setting.
    return step(sql,
                foreignKeysEnforced() ? QStringLiteral("PRAGMA foreign_keys = ON")
                                      : QStringLiteral("PRAGMA foreign_keys = OFF"),
                {});
}

std::shared_ptr<Recordset> SqliteConnection::step(const TranslatedSql& sql, const QString& text,
                                                  const std::vector<Variant>& values)
{
    SqliteDatabase& db = database();
    // acquire gives a statement marked busy, cached or not; each failure path below releases it,
    // while on success it goes to the recordset instead.
    SqliteDatabase::Statement* statement = db.acquire(text);
    try {
        db.bind(statement, values);
    } catch (...) {
        db.release(statement);
        throw;
    }
    // Only the first step happens here; the flag tells the recordset whether it already stands on
    // a row.
    const int rc = sqlite3_step(statement->handle);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        auto recordset = std::make_shared<SqliteRecordset>(m_database, statement, rc == SQLITE_ROW);
        if (isWrite(sql.kind))
            recordset->setRecordsAffected(sqlite3_changes64(db.handle()));
        return recordset;
    }
    // The Error is built before release, since resetting the statement can replace the handle's
    // error message.
    const Error error = db.error(rc, sql);
    db.release(statement);
    throw error;
}

void SqliteConnection::schemaChanged()
{
    // Cached statements are dropped before the base class is told; busy ones are left for their
    // recordsets to finalize.
    if (m_database)
        m_database->clearCache();
    Connection::schemaChanged();
}

void SqliteConnection::checkFile()
{
    // Nothing to compare for an in-memory database or a closed connection; otherwise the identity
    // of the file now at the path must equal the one taken at open.
    if (!m_file || !m_database || SqliteFileIdentity::of(where().path()) == m_file)
        return;
    close();
    throw ServiceMessage::databaseFileChanged(where().path());
}

SqliteDatabase& SqliteConnection::database() const
{
    // The final true marks the connection as lost, as for a file that cannot be opened.
    if (!m_database)
        throw Error(ErrorNumber::SystemError, QStringLiteral("The connection is closed."), {},
                    SystemCritical, true);
    return *m_database;
}

} // namespace kv
