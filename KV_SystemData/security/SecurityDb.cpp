/*
 * Gives the security services one way into the database: each statement goes to the data service
 * published as "DataService", with its values packed into a Variant array. query hands the result
 * to its caller, while execute and hasRows close it themselves through a Closer. Transaction and
 * Closer are scope guards whose destructors catch their own failures, so neither throws while the
 * stack unwinds.
 */
#include "SecurityDb.h"

#include "Common.h"

#include <IDataService.h>
#include <Recordset.h>

#include <QObject>

namespace kv {

std::shared_ptr<IDataService> SecurityDb::service()
{
    auto dataService = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
    if (!dataService)
        throw Error::typeMismatch();
    return dataService;
}

std::shared_ptr<Recordset> SecurityDb::query(const QString& sql,
                                             std::initializer_list<Variant> values)
{
    // The values are copied into the vector in the order written, so the first value binds to the
    // first "?".
    return service()->ExecuteSQL(sql, Variant(VariantArray{std::vector<Variant>(values), 0}));
}

void SecurityDb::execute(const QString& sql, std::initializer_list<Variant> values)
{
    // The Closer ends with this scope, so the result is closed before execute returns, even though
    // nothing reads it.
    Closer closer(query(sql, values));
}

bool SecurityDb::hasRows(const QString& sql, std::initializer_list<Variant> values)
{
    const std::shared_ptr<Recordset> rs = query(sql, values);
    Closer closer(rs);
    // The test runs while the Closer still holds the result; a null result counts as no rows.
    return rs && !rs->IsEOF();
}

QString SecurityDb::text(const Variant& value)
{
    if (value.isMissing() || value.isNull())
        return {};
    return value.toString();
}

bool SecurityDb::isTrue(const Variant& value)
{
    if (value.isMissing() || value.isNull() || value.isEmpty())
        return false;
    return value.toBool();
}

Variant SecurityDb::currentUserId()
{
    return Variant(Variant(Common::SystemValue(QStringLiteral("CurrentUserID"))).toLong());
}

void SecurityDb::raiseUserError(const QString& description)
{
    throw Error(ErrorNumber::SystemError, description, QString(), UserCritical);
}

void SecurityDb::raiseError(const QString& description)
{
    throw Error(ErrorNumber::SystemError, description);
}

QString SecurityDb::message(const QString& key)
{
    return Common::SystemString(key);
}

SecurityDb::Transaction::Transaction()
{
    execute(QStringLiteral("BEGIN TRANSACTION"), {});
}

SecurityDb::Transaction::~Transaction()
{
    // A committed transaction skips the rollback, so commit is not followed by a stray ROLLBACK.
    if (!m_open)
        return;
    try {
        execute(QStringLiteral("ROLLBACK TRANSACTION"), {});
    } catch (...) {
        // A connection that failed has given the transaction up already.
    }
}

void SecurityDb::Transaction::commit()
{
    execute(QStringLiteral("COMMIT TRANSACTION"), {});
    // Cleared only after COMMIT succeeded, so a failed commit is still rolled back by the
    // destructor.
    m_open = false;
}

SecurityDb::Closer::Closer(std::shared_ptr<Recordset> rs)
    : m_rs(std::move(rs))
{}

SecurityDb::Closer::~Closer()
{
    try {
        if (m_rs)
            m_rs->Close();
    } catch (...) {
        // A result that cannot be closed has nothing left to give.
    }
}

} // namespace kv
