#pragma once

#include <QStringList>
#include <QStringView>

namespace kv {

/// SQLite reports no type for a computed column, so a result column written as
/// "CAST(expression AS decimal(12,2))" would lose the scale its author gave it. This reads
/// the declared types of such columns from the statement's own text.
class SelectListCasts
{
public:
    /// One entry per result column of the first SELECT of sql: the type of a column that
    /// is a CAST as a whole (with or without an alias), empty for any other column. Empty
    /// when the text is no plain SELECT.
    static QStringList declaredTypes(QStringView sql);
};

} // namespace kv
