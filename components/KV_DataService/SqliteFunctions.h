#pragma once

struct sqlite3;

namespace kv {

/// The functions of the statement dialect that SQLite lacks, registered on a handle:
/// getdate() (local time as "yyyy-MM-dd HH:mm:ss"), datediff, dateadd, datepart, year,
/// month, day and charindex with SQL Server's results, kv_datetext and kv_textdate
/// (convert between dates and text in SQL Server's styles), lower/upper and LIKE without
/// regard to case for all of Unicode, and the collation KV_NOCASE; SQL Server's string
/// functions (kv_left and kv_right for left and right, replicate, space, stuff, patindex,
/// reverse, concat, concat_ws, ascii, char, nchar, replace without regard to case),
/// isnumeric, newid, eomonth and datefromparts; the aggregate and window function kv_avg
/// (SQL Server's avg: whole numbers average to a whole number).
class SqliteFunctions
{
public:
    /// Compares text without regard to case in any script, as SQL Server's default
    /// collation does; columns declare it with "COLLATE KV_NOCASE".
    static constexpr const char* CollationName = "KV_NOCASE";

    /// Returns an SQLite result code.
    static int registerOn(sqlite3* handle);
};

} // namespace kv
