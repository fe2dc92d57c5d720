/*
 * Wraps a libpq text-format result as a forward-only recordset. The constructor maps each column's
 * server type to a column type once. value() then converts the current row's text for that column
 * type on each request. The result is owned until destruction; Close only marks the recordset
 * closed.
 */
#include "PostgresRecordset.h"

#include "SqlDateText.h"

#include <Recordset.h>

#include <libpq-fe.h>

#include <charconv>
#include <limits>

namespace kv {

namespace {

// Text that from_chars cannot read is returned as it stands. SmallInt is narrowed to 16 bits,
// values inside the 32-bit range become int32, and wider ones become double; for example
// "3000000000" gives 3e9.
Variant integerValue(const char* text, int length, int type)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    if (error != std::errc())
        return Variant(QString::fromUtf8(text, length));
    if (type == AdoType::SmallInt)
        return Variant(std::int16_t(value));
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max())
        return Variant(std::int32_t(value));
    return Variant(double(value));
}

Variant doubleValue(const char* text, int length)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    if (error == std::errc())
        return Variant(value);
    // "Infinity", "-Infinity", "NaN"
    return Variant(QString::fromUtf8(text, length).toDouble());
}

} // namespace

PostgresRecordset::PostgresRecordset(pg_result* result)
    : EngineRecordset(PQnfields(result))
    , m_result(result)
    , m_rowCount(PQntuples(result))
{
    const int count = PQnfields(result);
    m_types.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // A column that comes from no table column (an expression) is flagged, so the type mapping
        // can treat it as computed.
        const bool computed = PQftable(result, i) == InvalidOid;
        const ColumnType type =
            AdoTypeMapping::fromPostgres(PQftype(result, i), PQfmod(result, i), computed);
        addField(QString::fromUtf8(PQfname(result, i)), type);
        m_types.push_back(type.type);
    }
}

PostgresRecordset::~PostgresRecordset()
{
    // The result is freed only here, so values stay readable after Close marks the recordset
    // closed.
    PQclear(m_result);
}

bool PostgresRecordset::IsEOF() const
{
    checkOpen();
    return m_row >= m_rowCount;
}

void PostgresRecordset::MoveNext()
{
    // checkCurrentRow is told whether the cursor is already past the last row before it advances.
    checkCurrentRow(m_row >= m_rowCount);
    ++m_row;
}

void PostgresRecordset::Close()
{
    markClosed();
}

Variant PostgresRecordset::value(int column) const
{
    checkCurrentRow(m_row >= m_rowCount);
    // An index outside the columns is left to Fields to handle.
    if (column < 0 || column >= int(m_types.size()))
        return const_cast<PostgresRecordset*>(this)->Fields(column).Value();
    if (PQgetisnull(m_result, m_row, column))
        return Variant::null();
    const char* text = PQgetvalue(m_result, m_row, column);
    const int length = PQgetlength(m_result, m_row, column);
    switch (m_types[std::size_t(column)]) {
    case AdoType::Integer:
    case AdoType::SmallInt:
    case AdoType::BigInt:
        return integerValue(text, length, m_types[std::size_t(column)]);
    case AdoType::Double:
    case AdoType::Numeric:
    case AdoType::Currency:
        return doubleValue(text, length);
    case AdoType::Boolean:
        // libpq sends booleans as "t" or "f".
        return Variant(length > 0 && text[0] == 't');
    case AdoType::DBTimeStamp:
        // Text that is not a readable date, such as an out-of-range day, falls through and is
        // returned as a string.
        if (const auto date = SqlDateText::parseOleDate(text, length))
            return Variant::fromDate(*date);
        break;
    default:
        break;
    }
    return Variant(QString::fromUtf8(text, length));
}

} // namespace kv
