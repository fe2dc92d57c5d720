#include "SqliteTableRebuild.h"

#include "SqlServerErrorText.h"
#include "SqlTranslator.h"
#include "SqliteDatabase.h"

#include <Error.h>

#include <sqlite3.h>

namespace kv {

namespace {

/// The copy of the rows while the table is made anew.
const QString CopyName = QStringLiteral("temp.kv_altered_rows");

} // namespace

SqliteTableRebuild::SqliteTableRebuild(SqliteDatabase& database, ColumnChange change)
    : m_database(database)
    , m_change(std::move(change))
{}

void SqliteTableRebuild::run()
{
    // The case-insensitive lookup yields the stored spelling, such as "Orders" for "orders", and
    // that spelling is used by every later query.
    const QStringList found =
        column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                              "COLLATE NOCASE"),
               {m_change.table});
    if (found.isEmpty())
        throw Error(ErrorNumber::SystemError,
                    SqlServerErrorText::invalidObjectName(m_change.table));
    const QString table = found.front();
    const QString create =
        column(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1"),
               {table})
            .value(0);
    // An empty result means the column was not found in the CREATE text.
    const auto redefined = SqlTranslator::withColumnChanged(create, m_change);
    if (!redefined)
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("ALTER TABLE ALTER COLUMN failed because column '%1' does not "
                                   "exist in table '%2'.")
                        .arg(m_change.column, table));
    const QStringList names =
        column(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {table});
    // Automatic indexes of UNIQUE and PRIMARY KEY constraints have NULL sql and are left out,
    // since the new CREATE makes them again; rowid order replays the rest in creation order.
    const QStringList others =
        column(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND type IN "
                              "('index', 'trigger') AND sql IS NOT NULL ORDER BY rowid"),
               {table});
    // sqlite_sequence exists only once a table has used AUTOINCREMENT, and reading it before that
    // would fail.
    const bool counted =
        !column(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'"))
             .isEmpty();
    const QStringList sequence =
        counted ? column(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?1"), {table})
                : QStringList();

    QStringList targets;
    QStringList values;
    for (const QString& name : names) {
        targets << quoted(name);
        // Only the changed column is converted. For a type decimal(10,2) on Price this yields
        // kv_columnvalue("Price", 'decimal(10,2)'). Single quotes are stripped from the type so
        // the literal stays closed.
        if (name.compare(m_change.column, Qt::CaseInsensitive) == 0)
            values << QStringLiteral("kv_columnvalue(%1, '%2')")
                          .arg(quoted(name), QString(m_change.sqlServerType).remove(u'\''));
        else
            values << quoted(name);
    }
    // A copy left under this name would make the CREATE below fail.
    execute(QStringLiteral("DROP TABLE IF EXISTS ") + CopyName);
    execute(
        QStringLiteral("CREATE TABLE %1 AS SELECT * FROM main.%2").arg(CopyName, quoted(table)));
    // The table must be gone before the redefined CREATE can take its name.
    execute(QStringLiteral("DROP TABLE main.") + quoted(table));
    execute(*redefined);
    execute(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4")
                .arg(quoted(table), targets.join(u", "), values.join(u", "), CopyName));
    execute(QStringLiteral("DROP TABLE ") + CopyName);
    // Indexes and triggers come back only after the rows, so no trigger fires during the copy
    // back.
    for (const QString& sql : others)
        execute(sql);
    if (!sequence.isEmpty()) {
        // The next identity continues where it was, not after the highest row kept.
        execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?1"), {table});
        execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"),
                {table, sequence.front()});
    }
}

bool SqliteTableRebuild::isReferenced() const
{
    return !column(QStringLiteral("SELECT m.name FROM sqlite_master m, "
                                  "pragma_foreign_key_list(m.name) f WHERE m.type = 'table' AND "
                                  "f.\"table\" = ?1 COLLATE NOCASE AND m.name <> ?1 COLLATE "
                                  "NOCASE LIMIT 1"),
                   {m_change.table})
                .isEmpty();
}

void SqliteTableRebuild::checkForeignKeys() const
{
    const QStringList broken =
        column(QStringLiteral("SELECT \"table\" FROM pragma_foreign_key_check WHERE \"table\" = ?1 "
                              "COLLATE NOCASE OR parent = ?1 COLLATE NOCASE LIMIT 1"),
               {m_change.table});
    if (!broken.isEmpty())
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("The ALTER TABLE statement conflicted with the FOREIGN KEY "
                                   "constraint of table \"%1\".")
                        .arg(broken.front()));
}

QStringList SqliteTableRebuild::column(const QString& sql, const QStringList& values) const
{
    sqlite3* handle = m_database.handle();
    // column: returns the first column of every row as text, binding values to ?1, ?2 and so on in
    // list order.
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &statement, nullptr);
    if (rc != SQLITE_OK)
        throw m_database.error(rc, {});
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QByteArray value = values[i].toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because value is destroyed
        // at the end of each iteration.
        sqlite3_bind_text(statement, int(i + 1), value.constData(), int(value.size()),
                          SQLITE_TRANSIENT);
    }
    QStringList result;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        result << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The error is taken before finalizing, and the statement is finalized on both the failing and
    // the succeeding path.
    if (rc != SQLITE_DONE) {
        const Error error = m_database.error(rc, {});
        sqlite3_finalize(statement);
        throw error;
    }
    sqlite3_finalize(statement);
    return result;
}

void SqliteTableRebuild::execute(const QString& sql, const QStringList& values) const
{
    column(sql, values);
}

// Doubles embedded quotes: a"b becomes "a""b".
QString SqliteTableRebuild::quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace kv
