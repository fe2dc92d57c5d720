/*
 * An in-memory, forward-only recordset that raises ADO-numbered errors for closed use, reads at
 * EOF and unknown fields. Each FakeField keeps a reference to its recordset and reads the current
 * row when asked, so fields fetched once keep following MoveNext. GetString walks the remaining
 * rows through those same fields.
 */
#include "FakeRecordset.h"

#include <Error.h>

namespace kv::testing {

// A field reads no value of its own; it reads the owner's current row at call time.
class FakeRecordset::FakeField : public Field
{
public:
    FakeField(const FakeRecordset& owner, int column, QString name, int type)
        : m_owner(owner)
        , m_column(column)
        , m_name(std::move(name))
        , m_type(type)
    {}

    QString Name() const override { return m_name; }
    int Type() const override { return m_type; }
    int DefinedSize() const override { return 255; }
    Variant Value() const override
    {
        m_owner.requireOpen();
        if (m_owner.IsEOF())
            throw Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record "
                                             "has been deleted."));
        // A row shorter than the column list gives Null for the missing columns.
        return m_owner.m_rows[m_owner.m_row].value(m_column, Variant::null());
    }

private:
    // Fields are owned by the recordset through unique_ptr, so this reference lives exactly as
    // long as they do.
    const FakeRecordset& m_owner;
    int m_column;
    QString m_name;
    int m_type;
};

FakeRecordset::FakeRecordset(QStringList names, QList<QList<Variant>> rows, QList<int> types)
    : m_rows(std::move(rows))
{
    // One field per name; a column with no entry in types defaults to VarWChar. Row values past
    // the last name are never read.
    for (int i = 0; i < names.size(); ++i)
        m_fields.push_back(
            std::make_unique<FakeField>(*this, i, names[i], types.value(i, AdoType::VarWChar)));
}

FakeRecordset::~FakeRecordset() = default;

void FakeRecordset::requireOpen() const
{
    if (m_closed)
        throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
}

bool FakeRecordset::IsEOF() const
{
    requireOpen();
    // With no rows, the recordset is at EOF from the start. After Close, this raises 3704 instead
    // of answering.
    return m_row >= m_rows.size();
}

void FakeRecordset::MoveNext()
{
    // Moving past the end raises 3021 rather than staying at EOF.
    if (IsEOF())
        throw Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record has "
                                         "been deleted."));
    ++m_row;
}

void FakeRecordset::Close()
{
    // Closing twice raises 3704.
    requireOpen();
    m_closed = true;
}

int FakeRecordset::FieldCount() const
{
    return int(m_fields.size());
}

Field& FakeRecordset::Fields(int index)
{
    // Ordinals count from 0.
    if (index < 0 || index >= FieldCount())
        throw Error(3265, QStringLiteral("Item cannot be found in the collection corresponding "
                                         "to the requested name or ordinal."));
    return *m_fields[std::size_t(index)];
}

Field& FakeRecordset::Fields(const QString& name)
{
    for (const auto& field : m_fields) {
        // Names match without regard to case, and with duplicate names the first field wins.
        if (field->Name().compare(name, Qt::CaseInsensitive) == 0)
            return *field;
    }
    throw Error(3265, QStringLiteral("Item cannot be found in the collection corresponding to "
                                     "the requested name or ordinal."));
}

QString FakeRecordset::GetString(const QString& columnDelimiter, const QString& rowDelimiter,
                                 const QString& nullExpr)
{
    QString text;
    // Consumes every remaining row and leaves the recordset at EOF. Every row, the last included,
    // ends with rowDelimiter. For example, rows {"a", Null} with ",", ";" and "-" give "a,-;", and
    // no rows gives empty text.
    for (; !IsEOF(); MoveNext()) {
        for (int c = 0; c < FieldCount(); ++c) {
            if (c > 0)
                text += columnDelimiter;
            const Variant value = m_fields[std::size_t(c)]->Value();
            text += value.isNull() ? nullExpr : value.toString();
        }
        text += rowDelimiter;
    }
    return text;
}

} // namespace kv::testing
