#pragma once

#include <QStringView>

namespace kv {

/// The ADO type code (AdoType) and defined size of a column.
struct ColumnType
{
    int type = 0;
    int size = 0;
    /// Digits after the point of an exact number; -1 unknown.
    int scale = -1;
    bool isKnown() const { return type != 0; }
};

/// Maps the column types of the engines to ADO type codes.
class AdoTypeMapping
{
public:
    /// From a declared SQL type: varchar(n) 200 with size n, char(n) 129, int 3,
    /// smallint 2, bigint 20, real/float/double 5, numeric/decimal 131,
    /// date/datetime/timestamp 135, bit/boolean 11, text 201. Unknown type: type 0.
    static ColumnType fromDeclaredType(QStringView declared);
    /// From a PostgreSQL type OID and type modifier. Computed columns take the type of
    /// their value, so a computed bigint (count, sum) reads as an integer.
    static ColumnType fromPostgres(unsigned oid, int typmod, bool computed);
    /// A computed SQLite column by the storage class of its first value (SQLITE_INTEGER ...).
    static ColumnType fromSqliteValue(int storageClass, long long integerValue);
};

} // namespace kv
