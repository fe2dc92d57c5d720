#pragma once

#include <Variant.h>

#include <QByteArray>
#include <QString>

namespace kv {

/// ADO DataTypeEnum codes of the field types the system reads.
namespace AdoType {
constexpr int SmallInt = 2;
constexpr int Integer = 3;
constexpr int Single = 4;
constexpr int Double = 5;
constexpr int Currency = 6;
constexpr int Date = 7;
constexpr int BSTR = 8;
constexpr int Boolean = 11;
constexpr int BigInt = 20;
constexpr int Char = 129;
constexpr int WChar = 130;
constexpr int Numeric = 131;
constexpr int DBTimeStamp = 135;
constexpr int VarChar = 200;
/// Text without a declared length (text, varchar(max)).
constexpr int LongVarChar = 201;
constexpr int VarWChar = 202;
constexpr int LongVarWChar = 203;
} // namespace AdoType

/// One column of a recordset; Value reads the current row.
class Field
{
public:
    virtual ~Field() = default;
    virtual QString Name() const = 0;
    /// An ADO DataTypeEnum code (AdoType).
    virtual int Type() const = 0;
    /// Declared size for text columns, the storage size otherwise.
    virtual int DefinedSize() const = 0;
    /// The value in the current row; Null for SQL NULL.
    virtual Variant Value() const = 0;
    /// Digits after the decimal point of an exact numeric column (numeric(18,2): 2); -1
    /// when the column has none or it is not known.
    virtual int NumericScale() const { return -1; }
};

/// A forward-only result of the data service.
class Recordset
{
public:
    virtual ~Recordset() = default;
    /// True once the cursor is past the last row (at once for an empty result).
    virtual bool IsEOF() const = 0;
    virtual void MoveNext() = 0;
    virtual void Close() = 0;
    virtual int FieldCount() const = 0;
    /// The field at a 0-based index.
    virtual Field& Fields(int index) = 0;
    /// The field of that name, compared without regard to case; raises when unknown.
    virtual Field& Fields(const QString& name) = 0;
    /// The rows from the current one on, as text: columns joined by columnDelimiter, rows
    /// ended by rowDelimiter, Null written as nullExpr; moves to the end.
    virtual QString GetString(const QString& columnDelimiter = QStringLiteral("\t"),
                              const QString& rowDelimiter = QStringLiteral("\r"),
                              const QString& nullExpr = QString()) = 0;
    /// The rows an INSERT, UPDATE or DELETE changed; -1 for other statements.
    virtual long long RecordsAffected() const { return -1; }
    /// Appends the current row's value in the column as UTF-8 when it is text as the
    /// engine holds it (the text Value would give); false, appending nothing, for anything
    /// else, which Value then tells. Spares a reader of many rows the trip through QString.
    virtual bool appendUtf8Text(int column, QByteArray& text) const
    {
        Q_UNUSED(column);
        Q_UNUSED(text);
        return false;
    }
};

} // namespace kv
