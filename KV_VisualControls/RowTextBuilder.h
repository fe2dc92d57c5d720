#pragma once

#include <Variant.h>

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kv {

class Recordset;

namespace detail {

/// Builds the grid text of records, in the UTF-8 the grid keeps: cells as the values' own
/// text (as CStr writes it), Null as empty text, tabs inside values as spaces, each cell
/// after a tab. Built from the values themselves, so no character inside a value can shift
/// the cells. Dates are the bulk of the cost of a long list; their texts are made without
/// time-zone lookups and remembered per day for the builder's lifetime (one load).
class RowTextBuilder
{
public:
    RowTextBuilder();

    /// The current record of rs; valid until the next call.
    const QByteArray& rowText(Recordset& rs);
    /// One value as a cell text.
    void appendCell(QByteArray& text, const Variant& value);

private:
    void appendDate(QByteArray& text, double oleDate);
    void appendDouble(QByteArray& text, double value);

    QString m_dateFormat;
    QByteArray m_decimalPoint;
    QByteArray m_row;
    QHash<qint64, QByteArray> m_days;
};

} // namespace detail
} // namespace kv
