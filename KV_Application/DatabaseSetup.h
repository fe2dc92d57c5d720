#pragma once

#include <QString>
#include <QStringList>

namespace kv {

/// The application's own tables and rows beside the system tables. The metadata setting
/// "DatabaseSetupScript" names a SQL file in ApplicationPath/database; its statements run
/// in order through the data service at every start, so the script must be safe to run
/// again (CREATE TABLE IF NOT EXISTS, INSERT ... WHERE NOT EXISTS). Without the setting
/// nothing runs.
class DatabaseSetup
{
public:
    static void Run();
    /// The statements of a script: a line ending in ";" ends a statement; lines starting
    /// with "--" and blank lines are skipped.
    static QStringList Statements(const QString& script);
    /// The script file the metadata names; empty when it names none.
    static QString ScriptPath();
};

} // namespace kv
