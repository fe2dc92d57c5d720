#pragma once

struct sqlite3;

namespace kv {

/// The functions of the statement dialect that SQLite lacks, registered on a handle:
/// getdate() (local time as "yyyy-MM-dd HH:mm:ss"), datediff(part, a, b) (date-part
/// boundaries crossed, SQL Server's date parts), and lower/upper for all of Unicode.
class SqliteFunctions
{
public:
    /// Returns an SQLite result code.
    static int registerOn(sqlite3* handle);
};

} // namespace kv
