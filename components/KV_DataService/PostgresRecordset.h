#pragma once

#include "EngineRecordset.h"

#include <vector>

struct pg_result;

namespace kv {

/// The rows of a PostgreSQL result, read forward; values are converted from their text
/// when asked for.
class PostgresRecordset : public EngineRecordset
{
public:
    /// Takes ownership of result (which may hold no columns, for a command).
    explicit PostgresRecordset(pg_result* result);
    ~PostgresRecordset() override;

    bool IsEOF() const override;
    void MoveNext() override;
    void Close() override;
    Variant value(int column) const override;

private:
    pg_result* m_result;
    int m_row = 0;
    int m_rowCount = 0;
    std::vector<int> m_types;
};

} // namespace kv
