#pragma once

#include <QString>

namespace kv {

/// The application's own tables and rows beside the system tables. The metadata setting
/// "DatabaseSetupScript" names a SQL file in ApplicationPath/database; the engine runs
/// the whole file at every start in one transaction, so a failing script changes nothing
/// and the script must be safe to run again (CREATE TABLE IF NOT EXISTS, INSERT ... WHERE
/// NOT EXISTS). Without the setting nothing runs.
class DatabaseSetup
{
public:
    static void Run();
    /// The script file the metadata names; empty when it names none.
    static QString ScriptPath();
};

} // namespace kv
