#pragma once

#include <MetaDataRecords.h>

#include <Variant.h>

#include <QString>

#include <cstdint>

namespace kv {

/// Turns class views, reports and report totals into SQL Server text, and generates the
/// filter of fully automatic views. Common's query members forward here.
///
/// Generated text uses the alias HeadTable for the listed class's table, brackets around
/// identifiers, "?" for positional values and "@Name" / "@@Name" for the value or the
/// value list of a named parameter; the data service binds every marker.
class QueryBuilder
{
public:
    /// The statement that lists the record's rows.
    ///
    /// parameters: a CollectionW of TClassAttribute records keyed by attribute name (a
    /// condition of the query counts when its attribute has a non-Null Value there), a
    /// VariantArray of positional values (no condition counts), or Empty. Nothing counts as
    /// a collection without items: only the conditions without an attribute name apply.
    /// filterConditions: when given, the statement is wrapped as
    /// "SELECT * FROM (...) T WHERE <conditions> ORDER BY Value" without its own ORDER BY.
    /// maxRowCount >= 0 limits a statement that starts with SELECT to that many rows.
    ///
    /// Stores the statement without ORDER BY and wrapping in Query.PreparedSQL. Views of an
    /// automatic type get their SELECT, FROM and WHERE parts generated from BasedClass
    /// first, into the record and into the metadata store.
    static QString buildQuery(TClassView& view, const Variant& parameters,
                              const Variant& filterConditions, std::int32_t maxRowCount);
    static QString buildQuery(TReport& report, const Variant& parameters,
                              const Variant& filterConditions, std::int32_t maxRowCount);
    static QString buildQuery(TReportTotal& total, const Variant& parameters,
                              const Variant& filterConditions, std::int32_t maxRowCount);

    /// Adds, in the metadata store, a filter attribute and a query condition for every
    /// visible attribute of the view's BasedClass that is not a head reference.
    static void buildFilterAutomatically(const TClassView& view);
};

} // namespace kv
