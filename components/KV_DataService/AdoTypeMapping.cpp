/*
 * Turns column type information into an ADO type code, a defined size and, for exact numbers, a
 * scale. It does this for three kinds of input: a declared SQL type name, a PostgreSQL type OID
 * with its modifier, and the storage class of a computed SQLite value. For declared names it tests
 * case-insensitive prefixes in a fixed order, and two small parsers read the length and scale out
 * of the parentheses. Text with no usable length gets UnlimitedSize and the long text type. An
 * unrecognised declared type yields an all-zero ColumnType whose isKnown() is false.
 */
#include "AdoTypeMapping.h"

#include <Recordset.h>

#include <QString>

#include <sqlite3.h>

#include <limits>

namespace kv {

namespace {

// Marks text with no length limit: declaredLength returns it for "max", and textType uses it to
// choose the long type.
constexpr int UnlimitedSize = std::numeric_limits<int>::max();
// Size given to text whose length cannot be known: computed text values and any PostgreSQL OID the
// switch does not list.
constexpr int ComputedTextSize = 255;

/// The length in parentheses of "varchar(50)", or fallback.
int declaredLength(QStringView declared, int fallback)
{
    const qsizetype open = declared.indexOf(u'(');
    // The search for ')' starts after '(', so "varchar(50)" reads 50; a missing '(' makes open+1
    // zero, but the check below returns fallback anyway.
    const qsizetype close = declared.indexOf(u')', open + 1);
    if (open < 0 || close < 0)
        return fallback;
    const QStringView inside = declared.mid(open + 1, close - open - 1).trimmed();
    // "varchar(max)" counts as unlimited; a length that is not a number, as in "char(x)", returns
    // fallback.
    if (inside.compare(u"max", Qt::CaseInsensitive) == 0)
        return UnlimitedSize;
    bool ok = false;
    const int length = inside.toInt(&ok);
    return ok ? length : fallback;
}

/// The scale of "numeric(p,s)": s; 0 for "numeric(p)"; -1 without arguments.
int declaredScale(QStringView declared)
{
    const qsizetype open = declared.indexOf(u'(');
    const qsizetype close = declared.indexOf(u')', open + 1);
    if (open < 0 || close < 0)
        return -1;
    const QStringView inside = declared.mid(open + 1, close - open - 1);
    const qsizetype comma = inside.indexOf(u',');
    // "numeric(10)" has no comma and gives scale 0; "numeric(10, 2)" trims the blank and gives 2.
    if (comma < 0)
        return 0;
    bool ok = false;
    const int scale = inside.mid(comma + 1).trimmed().toInt(&ok);
    return ok ? scale : -1;
}

bool startsWith(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

ColumnType textType(QStringView declared, int sized, int unsized)
{
    // No parentheses, "max" or an unreadable length all come back as UnlimitedSize, so "varchar"
    // maps to the unsized type and "varchar(50)" to the sized type with size 50.
    const int length = declaredLength(declared, UnlimitedSize);
    if (length == UnlimitedSize)
        return {unsized, UnlimitedSize};
    return {sized, length};
}

} // namespace

ColumnType AdoTypeMapping::fromDeclaredType(QStringView declared)
{
    const QStringView t = declared.trimmed();
    if (startsWith(t, u"nvarchar"))
        return textType(t, AdoType::VarWChar, AdoType::LongVarWChar);
    if (startsWith(t, u"varchar") || startsWith(t, u"character varying"))
        return textType(t, AdoType::VarChar, AdoType::LongVarChar);
    if (startsWith(t, u"nchar"))
        return {AdoType::WChar, declaredLength(t, 1)};
    // Tested after the varchar branch, because "character varying" also starts with "char"; a bare
    // "char" defaults to length 1.
    if (startsWith(t, u"char") || startsWith(t, u"character"))
        return {AdoType::Char, declaredLength(t, 1)};
    if (startsWith(t, u"ntext"))
        return {AdoType::LongVarWChar, UnlimitedSize};
    if (startsWith(t, u"text") || startsWith(t, u"clob"))
        return {AdoType::LongVarChar, UnlimitedSize};
    if (startsWith(t, u"bigint"))
        return {AdoType::BigInt, 8};
    if (startsWith(t, u"smallint") || startsWith(t, u"tinyint"))
        return {AdoType::SmallInt, 2};
    // The prefix "int" also matches "integer"; bigint, smallint and tinyint are taken by the tests
    // above.
    if (startsWith(t, u"int"))
        return {AdoType::Integer, 4};
    if (startsWith(t, u"real") || startsWith(t, u"float") || startsWith(t, u"double"))
        return {AdoType::Double, 8};
    // The size stays 19 whatever precision is declared; only the scale is read from the
    // declaration.
    if (startsWith(t, u"numeric") || startsWith(t, u"decimal"))
        return {AdoType::Numeric, 19, declaredScale(t)};
    // Money keeps four digits after the point.
    if (startsWith(t, u"money") || startsWith(t, u"smallmoney"))
        return {AdoType::Currency, 8, 4};
    // The "date" prefix also matches datetime and datetime2.
    if (startsWith(t, u"date") || startsWith(t, u"timestamp") || startsWith(t, u"smalldatetime"))
        return {AdoType::DBTimeStamp, 16};
    if (startsWith(t, u"bit") || startsWith(t, u"bool"))
        return {AdoType::Boolean, 2};
    // Unknown names give type 0, which isKnown() reports as false.
    return {};
}

ColumnType AdoTypeMapping::fromPostgres(unsigned oid, int typmod, bool computed)
{
    // Type OIDs of the PostgreSQL catalog (pg_type.dat); they never change.
    switch (oid) {
    case 16:
        return {AdoType::Boolean, 2};
    case 20:
        // The computed flag turns this OID into Integer; a stored column keeps BigInt.
        return computed ? ColumnType{AdoType::Integer, 4} : ColumnType{AdoType::BigInt, 8};
    case 21:
        return {AdoType::SmallInt, 2};
    case 23:
    case 26:
        return {AdoType::Integer, 4};
    case 700:
    case 701:
        return {AdoType::Double, 8};
    // Example numeric(10,2): the modifier is (655360 | 2) + 4 = 655366, and (655366 - 4) & 0xffff
    // gives scale 2; a modifier below 4, as for a bare numeric, gives scale -1.
    case 1700:
        // The modifier of numeric(p,s) is ((p << 16) | s) + 4.
        return {AdoType::Numeric, 19, typmod >= 4 ? (typmod - 4) & 0xffff : -1};
    case 790:
        return {AdoType::Currency, 8};
    case 1082:
    case 1083:
    case 1114:
    case 1184:
        return {AdoType::DBTimeStamp, 16};
    case 1042:
        // The modifier is the declared length plus 4, so 14 gives size 10; with no length declared
        // the size is 1.
        return {AdoType::Char, typmod > 4 ? typmod - 4 : 1};
    case 1043:
        // With a declared length the column is VarChar of that size; without one, a computed value
        // gets 255 and a stored column the unlimited long type.
        if (typmod > 4)
            return {AdoType::VarChar, typmod - 4};
        return computed ? ColumnType{AdoType::VarChar, ComputedTextSize}
                        : ColumnType{AdoType::LongVarChar, UnlimitedSize};
    case 25:
        return computed ? ColumnType{AdoType::VarChar, ComputedTextSize}
                        : ColumnType{AdoType::LongVarChar, UnlimitedSize};
    default:
        // Any OID not listed here reads as VarChar of 255.
        return {AdoType::VarChar, ComputedTextSize};
    }
}

ColumnType AdoTypeMapping::fromSqliteValue(int storageClass, long long integerValue)
{
    switch (storageClass) {
    case SQLITE_INTEGER:
        // An integer that fits in int is Integer; 3000000000 does not, so it becomes BigInt.
        if (integerValue >= std::numeric_limits<int>::min() &&
            integerValue <= std::numeric_limits<int>::max())
            return {AdoType::Integer, 4};
        return {AdoType::BigInt, 8};
    case SQLITE_FLOAT:
        return {AdoType::Double, 8};
    default:
        // Text, blob, null and any other storage class read as VarChar of 255.
        return {AdoType::VarChar, ComputedTextSize};
    }
}

} // namespace kv
