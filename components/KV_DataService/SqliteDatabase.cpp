#include "SqliteDatabase.h"

#include "SelectListCasts.h"
#include "ServiceMessage.h"
#include "SqlDateText.h"
#include "SqlServerErrorText.h"

#include <Error.h>
#include <SystemText.h>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <optional>

namespace kv {

namespace {

/// Statements kept prepared; the system uses far fewer distinct ones.
constexpr qsizetype StatementCacheLimit = 500;
// The schema name SQLite puts before table names in messages, and that the error texts report as
// the database.
const QString DatabaseName = QStringLiteral("main");

// Embedded quotes are doubled: a"b becomes "a""b".
QString quoteName(QString name)
{
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Drops the first and last character when the first is a double quote, bracket or backtick: [Order
// Id] gives Order Id.
QString unquoteName(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'[' || name.front() == u'`'))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Lowercased and unquoted, so column lists compare without case, quoting or order; a name listed
// twice counts once.
QSet<QString> nameSet(const QStringList& names)
{
    QSet<QString> set;
    for (const QString& name : names)
        set.insert(unquoteName(name).toLower());
    return set;
}

/// "UNIQUE constraint failed: T.a, T.b" -> table T, columns a and b.
bool parseFailedColumns(const QString& message, QString& table, QStringList& columns)
{
    // "failed: " is 8 characters long, hence the offset. For "UNIQUE constraint failed: T.a, T.b"
    // the parts are "T.a" and "T.b"; each splits at its last dot, giving table T and columns a and
    // b. One part without a dot makes the whole parse fail.
    const qsizetype colon = message.indexOf(QStringLiteral("failed: "));
    if (colon < 0)
        return false;
    for (const QString& part : message.mid(colon + 8).split(u',')) {
        const QString qualified = part.trimmed();
        const qsizetype dot = qualified.lastIndexOf(u'.');
        if (dot < 0)
            return false;
        // Each part overwrites table, so the table of the last part is the one kept.
        table = qualified.left(dot);
        columns.append(qualified.mid(dot + 1));
    }
    return !columns.isEmpty();
}

} // namespace

SqliteDatabase::SqliteDatabase(sqlite3* handle)
    : m_handle(handle)
{}

SqliteDatabase::~SqliteDatabase()
{
    // Only cached statements are in the map; one made uncached by clearCache while busy is
    // finalized by its own release.
    for (Statement* statement : std::as_const(m_cache)) {
        sqlite3_finalize(statement->handle);
        delete statement;
    }
    // sqlite3_close_v2 keeps the connection alive until statements still unfinalized are
    // finalized, so closing here is allowed while a recordset still holds one.
    sqlite3_close_v2(m_handle);
}

SqliteDatabase::Statement* SqliteDatabase::acquire(const QString& text)
{
    const auto found = m_cache.constFind(text);
    // A cached statement is reused only when idle. While a recordset is still on it, a second copy
    // of the same text is prepared and, since the text is already in the map, left uncached so
    // that release finalizes it.
    if (found != m_cache.constEnd() && !(*found)->busy) {
        (*found)->busy = true;
        return *found;
    }
    const bool cache = found == m_cache.constEnd();
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* handle = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused.
    const int rc = sqlite3_prepare_v3(m_handle, utf8.constData(), int(utf8.size()),
                                      cache ? SQLITE_PREPARE_PERSISTENT : 0, &handle, nullptr);
    if (rc != SQLITE_OK)
        throw error(rc, {});
    // Text made only of whitespace or comments prepares without error to a null handle.
    if (!handle)
        throw Error(ErrorNumber::SystemError, QStringLiteral("The statement is empty."));
    auto columns = std::make_shared<std::vector<Column>>();
    const int count = sqlite3_column_count(handle);
    // A column computed by an expression has no declared type, so the select list's casts are read
    // from the text, parsed at most once per statement; a column with neither gets an empty
    // ColumnType.
    std::optional<QStringList> casts;
    for (int i = 0; i < count; ++i) {
        const char* declared = sqlite3_column_decltype(handle, i);
        QString type = QString::fromUtf8(declared);
        if (!declared) {
            if (!casts)
                casts = SelectListCasts::declaredTypes(text);
            type = casts->value(i);
        }
        columns->push_back(
            {QString::fromUtf8(sqlite3_column_name(handle, i)),
             type.isEmpty() ? ColumnType{} : AdoTypeMapping::fromDeclaredType(type)});
    }
    // busy is true because the caller gets the statement now.
    auto* statement = new Statement{handle, std::move(columns), true, cache};
    if (cache) {
        // A full cache is emptied rather than trimmed; the new statement then starts the fresh
        // cache.
        if (m_cache.size() >= StatementCacheLimit)
            clearCache();
        m_cache.insert(text, statement);
    }
    return statement;
}

void SqliteDatabase::bind(Statement* statement, const std::vector<Variant>& values)
{
    sqlite3_stmt* s = statement->handle;
    for (int i = 0; i < int(values.size()); ++i) {
        const Variant& v = values[std::size_t(i)];
        // SQLite numbers its parameters from 1.
        const int slot = i + 1;
        switch (v.type()) {
        case Variant::Type::Missing:
        case Variant::Type::Empty:
        case Variant::Type::Null:
            sqlite3_bind_null(s, slot);
            break;
        case Variant::Type::Boolean:
            sqlite3_bind_int(s, slot, v.toBool() ? 1 : 0);
            break;
        case Variant::Type::Integer:
        case Variant::Type::Long:
            sqlite3_bind_int(s, slot, v.toLong());
            break;
        case Variant::Type::Single:
        case Variant::Type::Double:
            sqlite3_bind_double(s, slot, v.toDouble());
            break;
        case Variant::Type::Date: {
            // Dates are bound as text from SqlDateText; a date it cannot write raises an overflow,
            // with earlier slots already bound.
            const std::optional<QByteArray> text = SqlDateText::fromOleDate(v.toDate());
            if (!text)
                throw Error::overflow();
            sqlite3_bind_text(s, slot, text->constData(), int(text->size()), SQLITE_TRANSIENT);
            break;
        }
        case Variant::Type::String: {
            const QString text = v.toString();
            // bind_text16 takes a length in bytes, two per UTF-16 unit; SQLITE_TRANSIENT makes
            // SQLite copy the text, which lives only in this block.
            sqlite3_bind_text16(s, slot, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        default:
            // Any other Variant type raises a type mismatch.
            throw Error::typeMismatch();
        }
    }
}

void SqliteDatabase::release(Statement* statement)
{
    if (!statement->cached) {
        sqlite3_finalize(statement->handle);
        delete statement;
        return;
    }
    // sqlite3_reset keeps the earlier bindings; the next bind overwrites the slots it is given.
    sqlite3_reset(statement->handle);
    statement->busy = false;
}

void SqliteDatabase::clearCache()
{
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        Statement* statement = *it;
        if (statement->busy) {
            // Its recordset finalizes it.
            statement->cached = false;
        } else {
            sqlite3_finalize(statement->handle);
            delete statement;
        }
        // Every entry leaves the map, busy or not.
        it = m_cache.erase(it);
    }
}

namespace {

/// The busy message in the application's language; %2 is the engine's own text.
QString busyText(const QString& engineMessage)
{
    // The text comes from SystemText by key, with the English default used when no translation is
    // found.
    const QString text = SystemText::get(
        QStringLiteral("ErrorMessageDatabaseBusy"),
        QStringLiteral("The database is busy: another program holds its lock and did not "
                       "release it within %1 {second|seconds} (%2). Try again."));
    // withNumber fills %1 with whole seconds and picks the matching {second|seconds} form: a
    // timeout of 5000 gives "5 seconds", and integer division turns 1500 into 1.
    return SystemText::withNumber(text, SqliteDatabase::BusyTimeout / 1000)
        .replace(QStringLiteral("%2"), engineMessage);
}

} // namespace

Error SqliteDatabase::error(int resultCode, const TranslatedSql& sql) const
{
    QString message = QString::fromUtf8(sqlite3_errmsg(m_handle));
    // Extended codes carry the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT and the like
    // count as busy.
    const int primary = resultCode & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return Error(ErrorNumber::SystemError, busyText(message));
    // A full disk is not a lost database: the file is intact and takes writes again once
    // space is freed.
    if (primary == SQLITE_FULL ||
        (primary == SQLITE_IOERR && sqlite3_system_errno(m_handle) == ENOSPC))
        return ServiceMessage::diskFull(message);
    static const QString noSuchTable = QStringLiteral("no such table: ");
    // Reported with SQL Server's invalid object name text, without the main. prefix: "no such
    // table: main.Orders" names Orders.
    if (message.startsWith(noSuchTable)) {
        QString table = message.mid(noSuchTable.size());
        if (table.startsWith(DatabaseName + u'.'))
            table = table.mid(DatabaseName.size() + 1);
        return Error(ErrorNumber::SystemError, SqlServerErrorText::invalidObjectName(table));
    }
    if (primary == SQLITE_CONSTRAINT) {
        // SQLite's own message stays when no better description is found.
        const QString described = describeConstraint(resultCode, message, sql);
        if (!described.isEmpty())
            message = described;
    }
    // Only these codes mark the connection as lost; an IOERR with ENOSPC has already returned as a
    // full disk above.
    const bool lost =
        primary == SQLITE_CANTOPEN || primary == SQLITE_NOTADB || primary == SQLITE_IOERR;
    return Error(ErrorNumber::SystemError, message, {}, SystemCritical, lost);
}

QString SqliteDatabase::describeConstraint(int resultCode, const QString& message,
                                           const TranslatedSql& sql) const
{
    // The switch is on the full extended code, so a bare SQLITE_CONSTRAINT or another kind of
    // constraint gives no description.
    switch (resultCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
        return describeUnique(message, false);
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return describeUnique(message, true);
    case SQLITE_CONSTRAINT_NOTNULL: {
        QString table;
        QStringList columns;
        if (!parseFailedColumns(message, table, columns))
            return {};
        // Only the first failed column is named.
        return SqlServerErrorText::nullColumn(sql.kind, columns.front(), DatabaseName, table);
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return describeForeignKey(sql);
    default:
        return {};
    }
}

/// Names the unique index or constraint whose columns are those of the message.
QString SqliteDatabase::describeUnique(const QString& message, bool primaryKey) const
{
    QString table;
    QStringList columns;
    if (!parseFailedColumns(message, table, columns))
        return {};
    const QSet<QString> failed = nameSet(columns);
    // Constraints named in the table's definition.
    static const QRegularExpression named(
        QStringLiteral(
            R"(CONSTRAINT\s+("[^"]+"|\[[^\]]+\]|\S+)\s+(UNIQUE|PRIMARY\s+KEY)\s*\(([^)]*)\))"),
        QRegularExpression::CaseInsensitiveOption);
    QString namedConstraint;
    // A constraint counts only when its kind and its column set both match; when several do, the
    // last one found wins.
    for (auto match = named.globalMatch(tableSql(table)); match.hasNext();) {
        const auto m = match.next();
        const bool isPrimary = m.captured(2).startsWith(u'P', Qt::CaseInsensitive);
        if (isPrimary == primaryKey && nameSet(m.captured(3).split(u',')) == failed)
            namedConstraint = unquoteName(m.captured(1));
    }
    // The origin column tells how the index came about: c for CREATE INDEX, u for a UNIQUE
    // constraint, pk for a primary key.
    const auto indexes = query(QStringLiteral("SELECT name, origin FROM pragma_index_list(?1) "
                                              "WHERE \"unique\" = 1"),
                               {table});
    for (const auto& index : indexes) {
        QStringList indexColumns;
        for (const auto& row :
             query(QStringLiteral("SELECT name FROM pragma_index_info(?1)"), {index[0]}))
            indexColumns.append(row[0]);
        if (nameSet(indexColumns) != failed)
            continue;
        if (index[1] == u"c")
            return SqlServerErrorText::uniqueIndex(index[0], table);
        // The matching index belongs to the primary key, so the primary key text below is used.
        if (index[1] == u"pk")
            break;
        // A UNIQUE constraint: its name from the CREATE text when found, else SQLite's automatic
        // index name.
        return SqlServerErrorText::uniqueConstraint(
            namedConstraint.isEmpty() ? index[0] : namedConstraint, table);
    }
    // Reached for a primary key index, for a key with no index of its own (an INTEGER PRIMARY KEY
    // is the rowid) and for no match at all; a table Orders without a named key gives PK_Orders.
    return SqlServerErrorText::primaryKey(
        namedConstraint.isEmpty() ? QStringLiteral("PK_") + table : namedConstraint, table);
}

/// SQLite does not say which reference failed: the rows still there tell.
QString SqliteDatabase::describeForeignKey(const TranslatedSql& sql) const
{
    // targetTable is the table the statement writes; without it SQLite's message stays.
    const QString target = sql.targetTable;
    if (target.isEmpty())
        return {};
    // A row of child whose column from refers to column to of parent.
    struct Reference
    {
        QString child;
        QString from;
        QString parent;
        QString to;
    };
    auto constraintName = [this](const Reference& r) {
        // Finds "CONSTRAINT name FOREIGN KEY (from) REFERENCES parent" in the child's CREATE text;
        // the column list must equal from as a whole, so only a single-column key matches, and the
        // fallback is FK_child_parent.
        static const QRegularExpression named(
            QStringLiteral(
                R"(CONSTRAINT\s+("[^"]+"|\[[^\]]+\]|\S+)\s+FOREIGN\s+KEY\s*\(([^)]*)\)\s*REFERENCES\s+("[^"]+"|\[[^\]]+\]|[^\s(]+))"),
            QRegularExpression::CaseInsensitiveOption);
        for (auto match = named.globalMatch(tableSql(r.child)); match.hasNext();) {
            const auto m = match.next();
            if (unquoteName(m.captured(2)).compare(r.from, Qt::CaseInsensitive) == 0 &&
                unquoteName(m.captured(3)).compare(r.parent, Qt::CaseInsensitive) == 0)
                return unquoteName(m.captured(1));
        }
        return QStringLiteral("FK_%1_%2").arg(r.child, r.parent);
    };
    auto referencesOf = [this](const QString& child) {
        std::vector<Reference> references;
        for (const auto& row : query(QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM "
                                                    "pragma_foreign_key_list(?1)"),
                                     {child}))
            references.push_back({child, row[1], row[0], row[2]});
        return references;
    };
    // Deleting or updating a parent: every reference to the target from any table is a candidate.
    if (sql.kind == SqlStatementKind::Delete || sql.kind == SqlStatementKind::Update) {
        std::vector<Reference> candidates;
        for (const auto& table :
             query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            for (Reference& r : referencesOf(table[0])) {
                if (r.parent.compare(target, Qt::CaseInsensitive) != 0)
                    continue;
                // An empty to means the reference points at the parent's primary key; rowid is
                // used for the check.
                if (r.to.isEmpty())
                    r.to = QStringLiteral("rowid");
                candidates.push_back(r);
            }
        }
        for (const Reference& r : candidates) {
            // Looks for a child row whose value still matches a parent row; the first candidate
            // table with one is named.
            const QString check = QStringLiteral("SELECT 1 FROM %1 WHERE %2 IN (SELECT %3 FROM %4) "
                                                 "LIMIT 1")
                                      .arg(quoteName(r.child), quoteName(r.from), quoteName(r.to),
                                           quoteName(r.parent));
            if (!query(check).empty())
                return SqlServerErrorText::referenceConflict(sql.kind, constraintName(r),
                                                             DatabaseName, r.child, r.from);
        }
        // A delete with no such row found still names the first candidate.
        if (sql.kind == SqlStatementKind::Delete && !candidates.empty())
            return SqlServerErrorText::referenceConflict(sql.kind, constraintName(candidates[0]),
                                                         DatabaseName, candidates[0].child,
                                                         candidates[0].from);
    }
    // Otherwise, as for an insert, the target is the child and its first reference is named as the
    // conflict.
    const std::vector<Reference> own = referencesOf(target);
    if (own.empty())
        return {};
    return SqlServerErrorText::foreignKeyConflict(sql.kind, constraintName(own.front()),
                                                  DatabaseName, own.front().parent, own.front().to);
}

// Runs outside the statement cache with every value bound as text; a statement that cannot be
// prepared gives no rows, so the describers fall back.
std::vector<std::vector<QString>> SqliteDatabase::query(const QString& sql,
                                                        const QStringList& values) const
{
    std::vector<std::vector<QString>> rows;
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &s, nullptr) != SQLITE_OK)
        return rows;
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values[i].toUtf8();
        sqlite3_bind_text(s, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<QString> row;
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            row.push_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return rows;
}

QString SqliteDatabase::tableSql(const QString& table) const
{
    // The name is matched without case, as SQLite matches table names; an unknown table gives an
    // empty text, in which no constraint is found.
    const auto rows = query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' "
                                           "AND name = ?1 COLLATE NOCASE"),
                            {table});
    return rows.empty() ? QString() : rows.front().front();
}

} // namespace kv
