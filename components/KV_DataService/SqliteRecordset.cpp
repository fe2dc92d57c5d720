/*
 * Reads rows from an SQLite statement that the constructor receives already stepped once, and
 * turns each cell into a Variant only when value() or appendUtf8Text() asks for it. The
 * constructor fixes one type per column, from the declared type or, for a computed column, from
 * the first row's value, and keeps the codes in m_types to steer the conversions. MoveNext steps
 * the statement. At the end of the rows, on a step error, on Close and in the destructor, finish
 * hands the statement back to the database once and clears the pointer, so later calls to finish
 * do nothing.
 */
#include "SqliteRecordset.h"

#include "SqlDateText.h"

#include <Recordset.h>

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace kv {

namespace {

// Type given to a computed column when the result has no first row to take a type from.
constexpr ColumnType UnknownComputed{AdoType::VarChar, 255};

// Picks the Variant type for an SQLite integer from the column's type code. An out-of-range
// SmallInt such as 40000 falls through to the int32 check, and 3000000000 in an integer column
// exceeds 2147483647 and comes back as the double 3e9.
Variant integerValue(sqlite3_int64 value, int type)
{
    if (type == AdoType::Boolean)
        return Variant(value != 0);
    // SQLite keeps a whole amount of a decimal column as an integer; it still reads as the
    // column's number, as on PostgreSQL.
    if (type == AdoType::Numeric || type == AdoType::Currency || type == AdoType::Double)
        return Variant(double(value));
    if (type == AdoType::SmallInt && value >= std::numeric_limits<std::int16_t>::min() &&
        value <= std::numeric_limits<std::int16_t>::max())
        return Variant(std::int16_t(value));
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max())
        return Variant(std::int32_t(value));
    return Variant(double(value));
}

} // namespace

SqliteRecordset::SqliteRecordset(std::shared_ptr<SqliteDatabase> database,
                                 SqliteDatabase::Statement* statement, bool hasRow)
    : EngineRecordset(int(statement->columns->size()))
    , m_database(std::move(database))
    , m_statement(statement)
    , m_eof(!hasRow)
{
    const auto& columns = *statement->columns;
    m_types.reserve(columns.size());
    for (int i = 0; i < int(columns.size()); ++i) {
        ColumnType type = columns[std::size_t(i)].declared;
        if (!type.isKnown()) {
            // A computed column: the type of its first value.
            type = hasRow
                       ? AdoTypeMapping::fromSqliteValue(sqlite3_column_type(statement->handle, i),
                                                         sqlite3_column_int64(statement->handle, i))
                       : UnknownComputed;
        }
        addField(columns[std::size_t(i)].name, type);
        m_types.push_back(type.type);
    }
    // With no row, the statement is released at once and m_eof is already true.
    if (!hasRow)
        finish();
}

SqliteRecordset::~SqliteRecordset()
{
    finish();
}

bool SqliteRecordset::IsEOF() const
{
    checkOpen();
    return m_eof;
}

void SqliteRecordset::MoveNext()
{
    checkCurrentRow(m_eof);
    const int rc = sqlite3_step(m_statement->handle);
    if (rc == SQLITE_ROW)
        return;
    m_eof = true;
    if (rc == SQLITE_DONE) {
        finish();
        return;
    }
    // The error is built from rc while the statement is still held, and the statement is still
    // released although the call then throws.
    const Error error = m_database->error(rc, {});
    finish();
    throw error;
}

void SqliteRecordset::Close()
{
    // Close may follow the end of the rows: finish() then finds no statement and returns.
    finish();
    m_eof = true;
    markClosed();
}

Variant SqliteRecordset::value(int column) const
{
    checkCurrentRow(m_eof);
    if (column < 0 || column >= int(m_types.size()))
        return const_cast<SqliteRecordset*>(this)->Fields(column).Value();
    // One lookup of the column, then the value's own accessors.
    sqlite3_value* cell = sqlite3_column_value(m_statement->handle, column);
    const int type = m_types[std::size_t(column)];
    // The storage class of the cell decides the conversion; the column type only refines integers
    // and text.
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        return Variant::null();
    case SQLITE_INTEGER:
        return integerValue(sqlite3_value_int64(cell), type);
    case SQLITE_FLOAT:
        return Variant(sqlite3_value_double(cell));
    default:
        break;
    }
    // Text and blob cells both land here; sqlite3_value_text is called before sqlite3_value_bytes
    // so the byte count is that of the UTF-8 form just produced.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
    const int length = sqlite3_value_bytes(cell);
    if (type == AdoType::DBTimeStamp) {
        // Text that does not parse as a date falls through and is returned as a string.
        if (const auto date = SqlDateText::parseOleDate(text, length))
            return Variant::fromDate(*date);
    }
    return Variant(QString::fromUtf8(text, length));
}

bool SqliteRecordset::appendUtf8Text(int column, QByteArray& text) const
{
    // Dates read as dates: value() tells them.
    if (m_eof || !m_statement || column < 0 || column >= int(m_types.size()) ||
        m_types[std::size_t(column)] == AdoType::DBTimeStamp)
        return false;
    sqlite3_value* cell = sqlite3_column_value(m_statement->handle, column);
    // Only TEXT cells are copied raw; false sends the caller to value() for nulls, numbers and
    // blobs.
    if (sqlite3_value_type(cell) != SQLITE_TEXT)
        return false;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(cell));
    const int length = sqlite3_value_bytes(cell);
    // Grown in place: QByteArray::append goes through the general insert, a noticeable
    // share of a long load.
    const qsizetype start = text.size();
    // For an empty text, the resize changes nothing and the copy is skipped.
    text.resize(start + length);
    if (length > 0)
        std::memcpy(text.data() + start, bytes, std::size_t(length));
    return true;
}

void SqliteRecordset::finish()
{
    if (!m_statement)
        return;
    m_database->release(m_statement);
    m_statement = nullptr;
}

} // namespace kv
