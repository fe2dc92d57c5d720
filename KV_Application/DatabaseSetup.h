#pragma once

#include <QString>

namespace kv {

/// The application's own tables and rows beside the system tables. The metadata setting
/// "DatabaseSetupScript" names a SQL file in ApplicationPath/database; the engine runs
/// the whole file in one transaction, so a failing script changes nothing, and the script
/// must be safe to run again (CREATE TABLE IF NOT EXISTS, INSERT ... WHERE NOT EXISTS).
/// A start runs it when the database has not yet seen the script as it now reads: the
/// table DatabaseSetupRun keeps a SHA-256 of the name and text last run there. Without
/// the setting nothing runs.
class DatabaseSetup
{
public:
    enum class When { Changed, Always };
    /// Runs the script; When::Changed skips a script the database has already run.
    static void Run(When when = When::Changed);
    /// The script file the metadata names; empty when it names none.
    static QString ScriptPath();
};

} // namespace kv
