#pragma once

#include <Recordset.h>

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv::testing {

/// An in-memory forward-only recordset of a few rows.
class FakeRecordset : public Recordset
{
public:
    /// names: the column names; rows: one Variant per column each. Every column is text
    /// (VarWChar) unless types gives ADO type codes.
    FakeRecordset(QStringList names, QList<QList<Variant>> rows, QList<int> types = {});
    ~FakeRecordset() override;

    bool IsEOF() const override;
    void MoveNext() override;
    void Close() override;
    int FieldCount() const override;
    Field& Fields(int index) override;
    Field& Fields(const QString& name) override;
    QString GetString(const QString& columnDelimiter, const QString& rowDelimiter,
                      const QString& nullExpr) override;

    bool isClosed() const { return m_closed; }

private:
    class FakeField;
    void requireOpen() const;

    QList<QList<Variant>> m_rows;
    std::vector<std::unique_ptr<FakeField>> m_fields;
    int m_row = 0;
    bool m_closed = false;
};

} // namespace kv::testing
