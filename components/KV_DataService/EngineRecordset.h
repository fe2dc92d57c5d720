#pragma once

#include "AdoTypeMapping.h"

#include <Recordset.h>

#include <vector>

namespace kv {

/// What the recordsets of both engines share: the fields, lookup by name, the row text,
/// and the errors ADO raises for a closed recordset or a missing current row.
class EngineRecordset : public Recordset
{
public:
    int FieldCount() const override { return int(m_fields.size()); }
    Field& Fields(int index) override;
    Field& Fields(const QString& name) override;
    QString GetString(const QString& columnDelimiter, const QString& rowDelimiter,
                      const QString& nullExpr) override;

    /// The value of a column in the current row.
    virtual Variant value(int column) const = 0;

    long long RecordsAffected() const override { return m_recordsAffected; }
    void setRecordsAffected(long long count) { m_recordsAffected = count; }

protected:
    /// Reserves room for the fields; they must not move once handed out.
    explicit EngineRecordset(int fieldCount);

    void addField(const QString& name, ColumnType type);
    void setFieldType(int index, ColumnType type);
    /// Raises unless the recordset is open and on a row.
    void checkCurrentRow(bool eof) const
    {
        if (m_closed || eof)
            throwNoCurrentRow();
    }
    void checkOpen() const
    {
        if (m_closed)
            throwClosed();
    }
    void markClosed() { m_closed = true; }
    bool isClosed() const { return m_closed; }

private:
    [[noreturn]] void throwNoCurrentRow() const;
    [[noreturn]] static void throwClosed();

    class EngineField : public Field
    {
    public:
        EngineField(const EngineRecordset* owner, int index, QString name, ColumnType type)
            : m_owner(owner)
            , m_index(index)
            , m_name(std::move(name))
            , m_type(type)
        {}
        QString Name() const override { return m_name; }
        int Type() const override { return m_type.type; }
        int DefinedSize() const override { return m_type.size; }
        int NumericScale() const override { return m_type.scale; }
        Variant Value() const override { return m_owner->value(m_index); }
        void setType(ColumnType type) { m_type = type; }

    private:
        const EngineRecordset* m_owner;
        int m_index;
        QString m_name;
        ColumnType m_type;
    };

    std::vector<EngineField> m_fields;
    bool m_closed = false;
    long long m_recordsAffected = -1;
};

} // namespace kv
