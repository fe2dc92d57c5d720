#pragma once

#include "kv_systemdata_export.h"

#include <QString>

#include <utility>
#include <vector>

namespace kv {

/// The check of the system tables that runs before the first login of a run.
class KV_SYSTEMDATA_EXPORT SystemTables
{
public:
    /// The system tables and the fewest rows each must hold, in the order of the check.
    static const std::vector<std::pair<QString, int>>& Minimums();

    /// Reaches the default data source (TestConnection), then counts the rows of every
    /// system table against its minimum, stopping at the first failure. A table with too
    /// few rows is reported as ErrorMessageSystemTableIsEmpty followed by its name, a
    /// table that cannot be read (the engine's error dropped from the error collection)
    /// as ErrorMessageSystemTableNotFound followed by its name, both with the source
    /// "GlobalFunctions::CheckSystemTable"; any failure is then raised as
    /// ErrorMessageSystemTableNotFound alone with the source
    /// "GlobalFunctions::prv_ChecAllSystemTables".
    static void Check();
    /// Check, then UpgradeOlderTables, then the system parameters are read
    /// (Common::ReadSystemSettings).
    static void CheckAndReadSystemParameters();
    /// Brings tables made by an earlier version up to date where the database login may
    /// change them: the column ObjectLock.SessionID and the event type "SetPassword".
    /// Failures are ignored; a login without the right to alter the tables meets them
    /// again where the missing piece is used.
    static void UpgradeOlderTables();

private:
    static void CheckSystemTable(const QString& table, int minimum);
};

} // namespace kv
