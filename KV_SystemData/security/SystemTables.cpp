/*
 * Checks at start-up that the system tables can be read and hold their fixed rows, then brings
 * older schemas up to date. Check tests the connection, then walks Minimums in order;
 * CheckSystemTable counts each table's rows and raises at the first table that cannot be read or
 * holds too few. Check then raises any such failure again as one not-found error of its own.
 * UpgradeOlderTables probes and changes the schema, swallowing every failure and clearing the
 * error collection.
 */
#include "SystemTables.h"

#include <Common.h>
#include <IDataService.h>
#include <Recordset.h>

#include <QObject>

namespace kv {

namespace {

const QString TableSource = QStringLiteral("GlobalFunctions::CheckSystemTable");
const QString CheckSource = QStringLiteral("GlobalFunctions::prv_ChecAllSystemTables");

/// A system string, or fallback when the metadata gives none.
QString message(const QString& key, const QString& fallback)
{
    const QString text = Common::SystemString(key);
    return text.isEmpty() ? fallback : text;
}

QString notFoundText()
{
    return message(QStringLiteral("ErrorMessageSystemTableNotFound"),
                   QStringLiteral("System table not found: "));
}

std::shared_ptr<IDataService> dataService()
{
    const auto service = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
    if (!service)
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("Required system reference not created. Name: DataService"));
    return service;
}

std::int32_t countRows(const QString& table)
{
    // The event types' captions are rows of EnumValues too, as many as there are types;
    // the minimum counts the fixed enumerations only.
    const QString rows = table == QLatin1String("EnumValues")
                             ? table + QStringLiteral(" WHERE EnumName <> 'SystemEventType'")
                             : table;
    const std::shared_ptr<Recordset> rs =
        dataService()->ExecuteSQL(QStringLiteral("SELECT count(*) FROM ") + rows);
    // An empty result counts as 0, so a table that returns no count row fails every nonzero
    // minimum.
    const std::int32_t count = rs->IsEOF() ? 0 : rs->Fields(0).Value().toLong();
    rs->Close();
    return count;
}

const QString AddSessionColumn = QStringLiteral("ALTER TABLE ObjectLock ADD SessionID int NULL");
const QString SetPasswordEventQuery =
    QStringLiteral("SELECT ID FROM SystemEventType WHERE Name = 'SetPassword'");
const QString AddSetPasswordEvent =
    QStringLiteral("INSERT INTO SystemEventType (Name) SELECT 'SetPassword' WHERE NOT EXISTS "
                   "(SELECT ID FROM SystemEventType WHERE Name = 'SetPassword')");

/// Whether the table has the column: read from the structure of an empty result, so that
/// no statement fails (a failing one would end a PostgreSQL transaction).
bool hasColumn(const QString& table, const QString& column)
{
    const std::shared_ptr<Recordset> rs = dataService()->ExecuteSQL(
        QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
    bool found = false;
    for (int i = 0; i < rs->FieldCount(); ++i)
        found = found || rs->Fields(i).Name().compare(column, Qt::CaseInsensitive) == 0;
    rs->Close();
    return found;
}

bool hasRow(const QString& sql)
{
    const std::shared_ptr<Recordset> rs = dataService()->ExecuteSQL(sql);
    const bool found = !rs->IsEOF();
    rs->Close();
    return found;
}

void runIgnoringFailure(const QString& sql)
{
    try {
        dataService()->ExecuteSQL(sql)->Close();
    } catch (...) {
        // Clears whatever error the failed statement left in the collection, so nothing of an
        // ignored failure remains.
        Common::ClearErrorCollection();
    }
}

} // namespace

const std::vector<std::pair<QString, int>>& SystemTables::Minimums()
{
    // A minimum of 0 only asks that the table can be read; the first table in this list that fails
    // is the one reported.
    static const std::vector<std::pair<QString, int>> minimums = {
        {QStringLiteral("EnumValues"), 17},     {QStringLiteral("ObjectLock"), 0},
        {QStringLiteral("Permission"), 0},      {QStringLiteral("PermissionParameter"), 0},
        {QStringLiteral("RoleInfo"), 0},        {QStringLiteral("Session"), 0},
        {QStringLiteral("SystemEvent"), 0},     {QStringLiteral("SystemEventType"), 21},
        {QStringLiteral("SystemParameter"), 5}, {QStringLiteral("UnstructedStorage"), 0},
        {QStringLiteral("UserInfo"), 0},        {QStringLiteral("UserRoleLink"), 0},
        {QStringLiteral("VersionControl"), 0},
    };
    return minimums;
}

void SystemTables::Check()
{
    try {
        // An unreachable source fails here, before any table is counted, and meets the same catch
        // below.
        dataService()->TestConnection(QString());
        for (const auto& [table, minimum] : Minimums())
            CheckSystemTable(table, minimum);
    } catch (...) {
        // Every failure ends here, the per-table errors from CheckSystemTable included, so the
        // caller gets the not-found message with this source whatever went wrong.
        Common::RaiseError(notFoundText(), CheckSource);
    }
}

void SystemTables::CheckAndReadSystemParameters()
{
    Check();
    UpgradeOlderTables();
    Common::ReadSystemSettings();
}

void SystemTables::UpgradeOlderTables()
{
    try {
        // The ALTER runs only when the probe did not find the column, so an upgraded database runs
        // none.
        if (!hasColumn(QStringLiteral("ObjectLock"), QStringLiteral("SessionID")))
            runIgnoringFailure(AddSessionColumn);
    } catch (...) {
        Common::ClearErrorCollection();
    }
    try {
        // The INSERT also guards itself with NOT EXISTS, so a row that appears between the probe
        // and the insert is not added twice.
        if (!hasRow(SetPasswordEventQuery))
            runIgnoringFailure(AddSetPasswordEvent);
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

void SystemTables::CheckSystemTable(const QString& table, int minimum)
{
    std::int32_t count = 0;
    try {
        count = countRows(table);
    } catch (const Error& e) {
        // A missing table says all there is to say; corruption or a locked file keep the
        // engine's own words in the chain, or nobody could tell them apart.
        if (e.description().contains(QStringLiteral("Invalid object name")))
            Common::ClearErrorCollection();
        Common::RaiseError(notFoundText() + table, TableSource);
    } catch (...) {
        Common::RaiseError(notFoundText() + table, TableSource);
    }
    // For example, a SystemEventType with 20 rows is below its minimum of 21 and is reported with
    // the empty-table message, even though it holds rows.
    if (count < minimum)
        Common::RaiseError(message(QStringLiteral("ErrorMessageSystemTableIsEmpty"),
                                   QStringLiteral("System table is empty: ")) +
                               table,
                           TableSource);
}

} // namespace kv
