/*
 * Implements the recordset base shared by both engines: field lookup by position or by name, the
 * row text, field registration and the ADO-numbered errors. Fields live in a vector whose room is
 * reserved in the constructor, so references returned by Fields stay valid. Each field reads its
 * value back through the owner's value().
 */
#include "EngineRecordset.h"

#include <Error.h>

namespace kv {

namespace {

// ADO's own error numbers and texts, which callers may know.
constexpr int ItemNotFound = 3265;
constexpr int NoCurrentRecord = 3021;
constexpr int ObjectClosed = 3704;

[[noreturn]] void throwItemNotFound()
{
    throw Error(ItemNotFound, QStringLiteral("Item cannot be found in the collection "
                                             "corresponding to the requested name or ordinal."));
}

} // namespace

EngineRecordset::EngineRecordset(int fieldCount)
{
    // A negative count reserves nothing, so addField's assertion holds only when fieldCount covers
    // every field later added.
    m_fields.reserve(std::size_t(std::max(0, fieldCount)));
}

Field& EngineRecordset::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throwItemNotFound();
    return m_fields[std::size_t(index)];
}

Field& EngineRecordset::Fields(const QString& name)
{
    // The requested name is trimmed and compared case-insensitively; with duplicate names the
    // first field wins.
    const QString wanted = name.trimmed();
    for (EngineField& field : m_fields) {
        if (field.Name().compare(wanted, Qt::CaseInsensitive) == 0)
            return field;
    }
    throwItemNotFound();
}

QString EngineRecordset::GetString(const QString& columnDelimiter, const QString& rowDelimiter,
                                   const QString& nullExpr)
{
    checkOpen();
    QString text;
    // Reads from the current row on and leaves the recordset at EOF; every row, the last included,
    // ends with rowDelimiter. Two rows (1, null) with ",", "\n", "NULL" give "1,NULL\n1,NULL\n".
    while (!IsEOF()) {
        for (int i = 0; i < FieldCount(); ++i) {
            if (i > 0)
                text += columnDelimiter;
            const Variant v = value(i);
            text += v.isNull() ? nullExpr : v.toString();
        }
        text += rowDelimiter;
        MoveNext();
    }
    return text;
}

void EngineRecordset::addField(const QString& name, ColumnType type)
{
    // Staying within capacity means emplace_back never reallocates and never moves fields already
    // handed out.
    Q_ASSERT_X(m_fields.size() < m_fields.capacity(), "EngineRecordset::addField",
               "fields must not move once handed out");
    m_fields.emplace_back(this, int(m_fields.size()), name, type);
}

void EngineRecordset::setFieldType(int index, ColumnType type)
{
    m_fields[std::size_t(index)].setType(type);
}

void EngineRecordset::throwClosed()
{
    throw Error(ObjectClosed,
                QStringLiteral("Operation is not allowed when the object is closed."));
}

void EngineRecordset::throwNoCurrentRow() const
{
    // Checked first, so a closed recordset reports error 3704 rather than 3021.
    checkOpen();
    throw Error(NoCurrentRecord, QStringLiteral("Either BOF or EOF is True, or the current record "
                                                "has been deleted. Requested operation requires a "
                                                "current record."));
}

} // namespace kv
