#pragma once

#include <QStringView>

namespace kv {

/// The order and equality of KV_NOCASE: equal when equal without regard to case in any
/// script; ordered by the case-folded characters, except that ё sorts as е, a tie between
/// otherwise equal texts putting е first, as the PostgreSQL databases' ICU collation
/// orders Russian. The same on every computer: indexes rely on it.
class NoCaseCollation
{
public:
    /// Negative, zero or positive as left sorts before, with or after right.
    static int compare(QStringView left, QStringView right);
    static int compareUtf8(const char* left, qsizetype leftBytes, const char* right,
                           qsizetype rightBytes);

    /// SQLite's collation callbacks, for databases in UTF-8 and in UTF-16 of the
    /// machine's byte order.
    static int sqliteUtf8(void*, int leftBytes, const void* left, int rightBytes,
                          const void* right);
    static int sqliteUtf16(void*, int leftBytes, const void* left, int rightBytes,
                           const void* right);
};

} // namespace kv
