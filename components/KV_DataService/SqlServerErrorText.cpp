/*
 * Builds SQL Server-worded messages for constraint violations and unknown objects from a statement
 * kind and the names involved. Two local helpers supply the verb and the "dbo."-qualified table,
 * and conflictPlace adds the closing sentence shared by both kinds of reference conflict. Every
 * function only formats strings and shares no state, so calls may come in any order.
 */
#include "SqlServerErrorText.h"

namespace kv {

namespace {

// Any kind other than Insert, Update or Delete, such as Select or Schema, reads as MERGE.
QString verb(SqlStatementKind kind)
{
    switch (kind) {
    case SqlStatementKind::Insert:
        return QStringLiteral("INSERT");
    case SqlStatementKind::Update:
        return QStringLiteral("UPDATE");
    case SqlStatementKind::Delete:
        return QStringLiteral("DELETE");
    default:
        return QStringLiteral("MERGE");
    }
}

QString object(const QString& table)
{
    // Every table is named under dbo, whatever schema it has, e.g. Orders becomes dbo.Orders.
    return QStringLiteral("dbo.") + table;
}

/// The closing sentence naming where a reference conflict occurred.
QString conflictPlace(const QString& database, const QString& table, const QString& column)
{
    QString text = QStringLiteral(" The conflict occurred in database \"%1\", table \"%2\"")
                       .arg(database, object(table));
    // With an empty column the sentence ends right after the table: ... table "dbo.Orders".
    if (!column.isEmpty())
        text += QStringLiteral(", column '%1'").arg(column);
    return text + u'.';
}

} // namespace

QString SqlServerErrorText::invalidObjectName(const QString& name)
{
    return QStringLiteral("Invalid object name '%1'.").arg(name);
}

QString SqlServerErrorText::primaryKey(const QString& constraint, const QString& table)
{
    return QStringLiteral("Violation of PRIMARY KEY constraint '%1'. Cannot insert duplicate key "
                          "in object '%2'.")
        .arg(constraint, object(table));
}

QString SqlServerErrorText::uniqueConstraint(const QString& constraint, const QString& table)
{
    return QStringLiteral("Violation of UNIQUE KEY constraint '%1'. Cannot insert duplicate key in "
                          "object '%2'.")
        .arg(constraint, object(table));
}

QString SqlServerErrorText::uniqueIndex(const QString& index, const QString& table)
{
    // The table comes first and the index second here, the reverse of the constraint messages.
    return QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
        .arg(object(table), index);
}

QString SqlServerErrorText::nullColumn(SqlStatementKind kind, const QString& column,
                                       const QString& database, const QString& table)
{
    // Any kind but Update reports an INSERT failure. Database and qualified table are joined by a
    // dot, e.g. 'Shop.dbo.Orders'.
    return QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.%3'; column "
                          "does not allow nulls. %4 fails.")
        .arg(column, database, object(table),
             kind == SqlStatementKind::Update ? QStringLiteral("UPDATE")
                                              : QStringLiteral("INSERT"));
}

QString SqlServerErrorText::referenceConflict(SqlStatementKind kind, const QString& constraint,
                                              const QString& database, const QString& table,
                                              const QString& column)
{
    return QStringLiteral("The %1 statement conflicted with the REFERENCE constraint \"%2\".")
               .arg(verb(kind), constraint) +
           conflictPlace(database, table, column);
}

QString SqlServerErrorText::foreignKeyConflict(SqlStatementKind kind, const QString& constraint,
                                               const QString& database, const QString& table,
                                               const QString& column)
{
    return QStringLiteral("The %1 statement conflicted with the FOREIGN KEY constraint \"%2\".")
               .arg(verb(kind), constraint) +
           conflictPlace(database, table, column);
}

} // namespace kv
