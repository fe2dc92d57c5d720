/*
 * Turns a Variant or a typed record into query SQL and builds filters automatically, passing the
 * work to QueryBuilder. heldRecord pulls a record of one type out of a Variant, and buildHeld
 * builds the query from that copy and writes the copy back into the Variant. For a Variant, the
 * three record types are tried in turn. A Variant that holds none of them ends in a recorded type
 * mismatch.
 */
#include "Common.h"

#include <ErrorTrap.h>
#include <MetaDataRecords.h>
#include <QueryBuilder.h>

#include <optional>

namespace kv {

namespace {

// Gives nothing when the Variant holds no record, or when it holds a record that fails to convert
// to Record with an Error. Exceptions of other types still propagate.
template <class Record> std::optional<Record> heldRecord(const Variant& holder)
{
    if (!holder.isRecord())
        return std::nullopt;
    try {
        return holder.toRecord<Record>();
    } catch (const Error&) {
        return std::nullopt;
    }
}

/// Builds the query of the record a Variant holds and puts the updated record back.
template <class Record>
std::optional<QString> buildHeld(Variant& holder, const Variant& parameters,
                                 const Variant& filterConditions, std::int32_t maxRowCount)
{
    // The record is taken out as a copy, so the write-back below is what keeps whatever buildQuery
    // does to it in the caller's Variant.
    std::optional<Record> record = heldRecord<Record>(holder);
    if (!record)
        return std::nullopt;
    const QString sql =
        QueryBuilder::buildQuery(*record, parameters, filterConditions, maxRowCount);
    holder = Variant::fromRecord(std::move(*record));
    return sql;
}

/// Records and raises a type mismatch: the Variant holds no record with a query.
[[noreturn]] void raiseNotAQuery(const QString& source)
{
    // The function is declared [[noreturn]], and Q_UNREACHABLE marks the end of the trap call as
    // never reached.
    trap(source, [] { throw Error::typeMismatch(); });
    Q_UNREACHABLE();
}

} // namespace

QString Common::BuildQueryByClassView(Variant& vClassView, const Variant& vParameters,
                                      const Variant& vFilterConditions, std::int32_t vMaxRowCount)
{
    // The record types are tried in the order TClassView, TReport, TReportTotal, and the first one
    // the Variant holds wins. buildHeld leaves the Variant untouched when its type does not match.
    if (auto sql = buildHeld<TClassView>(vClassView, vParameters, vFilterConditions, vMaxRowCount))
        return *sql;
    if (auto sql = buildHeld<TReport>(vClassView, vParameters, vFilterConditions, vMaxRowCount))
        return *sql;
    if (auto sql =
            buildHeld<TReportTotal>(vClassView, vParameters, vFilterConditions, vMaxRowCount))
        return *sql;
    raiseNotAQuery(QStringLiteral("Common::BuildQueryByClassView"));
}

QString Common::BuildQueryByClassView(TClassView& vClassView, const Variant& vParameters,
                                      const Variant& vFilterConditions, std::int32_t vMaxRowCount)
{
    return QueryBuilder::buildQuery(vClassView, vParameters, vFilterConditions, vMaxRowCount);
}

QString Common::BuildQueryByClassView(TReport& vClassView, const Variant& vParameters,
                                      const Variant& vFilterConditions, std::int32_t vMaxRowCount)
{
    return QueryBuilder::buildQuery(vClassView, vParameters, vFilterConditions, vMaxRowCount);
}

QString Common::BuildQueryByClassView(TReportTotal& vClassView, const Variant& vParameters,
                                      const Variant& vFilterConditions, std::int32_t vMaxRowCount)
{
    return QueryBuilder::buildQuery(vClassView, vParameters, vFilterConditions, vMaxRowCount);
}

// Only a TClassView is accepted here, unlike BuildQueryByClassView, which also takes reports. The
// Variant is const, so it works on a copy and nothing is written back.
void Common::BuildFilterAutomatically(const Variant& vClassView)
{
    const std::optional<TClassView> view = heldRecord<TClassView>(vClassView);
    if (!view)
        raiseNotAQuery(QStringLiteral("Common::BuildFilterAutomatically"));
    QueryBuilder::buildFilterAutomatically(*view);
}

void Common::BuildFilterAutomatically(const TClassView& vClassView)
{
    QueryBuilder::buildFilterAutomatically(vClassView);
}

} // namespace kv
