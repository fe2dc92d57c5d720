#pragma once

#include "EngineRecordset.h"
#include "SqliteDatabase.h"

#include <memory>
#include <vector>

namespace kv {

/// A forward-only result read straight from a running SQLite statement: values are
/// converted when asked for. The statement goes back to the cache at the end of the rows.
class SqliteRecordset : public EngineRecordset
{
public:
    /// hasRow: the first step delivered a row.
    SqliteRecordset(std::shared_ptr<SqliteDatabase> database, SqliteDatabase::Statement* statement,
                    bool hasRow);
    ~SqliteRecordset() override;

    bool IsEOF() const override;
    void MoveNext() override;
    void Close() override;
    Variant value(int column) const override;
    bool appendUtf8Text(int column, QByteArray& text) const override;

private:
    void finish();

    std::shared_ptr<SqliteDatabase> m_database;
    SqliteDatabase::Statement* m_statement;
    std::vector<int> m_types;
    bool m_eof;
};

} // namespace kv
