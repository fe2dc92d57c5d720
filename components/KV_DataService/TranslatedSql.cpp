/*
 * Renders a translated statement's text and its list of placeholders from one shared numbering
 * plan, so the two agree for any set of list sizes. planSlots walks the markers in order. A
 * positional marker always gets a new number. A named or list marker reuses the numbers of an
 * earlier marker of the same kind, name (ignoring case) and count; otherwise it gets new ones.
 * text joins the pieces with those numbers, prefixed '$' for PostgreSQL and '?' otherwise.
 * placeholders tells which marker and element fills each number.
 */
#include "TranslatedSql.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace kv {

namespace {

/// The slot numbers of every marker, numbered from 1 in order of first appearance.
struct SlotPlan
{
    // numbers[m] holds marker m's slot numbers: one for a positional or named marker, one per
    // value for a list marker.
    std::vector<std::vector<int>> numbers;
    // placeholders[n - 1] names the marker and element behind slot number n, so its size is the
    // highest number used.
    std::vector<TranslatedSql::Placeholder> placeholders;
};

SlotPlan planSlots(const std::vector<SqlMarker>& markers, const std::vector<int>& listSizes)
{
    SlotPlan plan;
    plan.numbers.resize(markers.size());
    // Slot 0 is for named markers and slot 1 for list markers, keyed by lower-cased name, so "@a"
    // and "@@a" never share numbers.
    QHash<QString, std::vector<int>> byName[2];
    std::size_t listIndex = 0;
    // Example: markers "@a", "?", "@A" give numbers {1}, {2}, {1} and two placeholders, {0,0} and
    // {1,0}.
    for (std::size_t m = 0; m < markers.size(); ++m) {
        const SqlMarker& marker = markers[m];
        int count = 1;
        if (marker.kind == SqlMarker::Kind::List) {
            // A missing, zero or negative size still gives one slot; listIndex advances once per
            // list marker, so sizes pair with list markers in order.
            count = listIndex < listSizes.size() ? std::max(1, listSizes[listIndex]) : 1;
            ++listIndex;
        }
        if (marker.kind != SqlMarker::Kind::Positional) {
            auto& names = byName[marker.kind == SqlMarker::Kind::List ? 1 : 0];
            const QString key = marker.name.toLower();
            auto known = names.constFind(key);
            // Numbers are reused only when the count matches; a same-named list of another size
            // gets fresh numbers, and the insert below replaces the remembered entry.
            if (known != names.constEnd() && int(known->size()) == count) {
                plan.numbers[m] = *known;
                continue;
            }
            for (int e = 0; e < count; ++e) {
                plan.placeholders.push_back({int(m), e});
                plan.numbers[m].push_back(int(plan.placeholders.size()));
            }
            names.insert(key, plan.numbers[m]);
            continue;
        }
        plan.placeholders.push_back({int(m), 0});
        plan.numbers[m].push_back(int(plan.placeholders.size()));
    }
    return plan;
}

} // namespace

bool TranslatedSql::hasListMarkers() const
{
    for (const SqlMarker& marker : markers) {
        if (marker.kind == SqlMarker::Kind::List)
            return true;
    }
    return false;
}

QString TranslatedSql::text(const std::vector<int>& listSizes) const
{
    const SlotPlan plan = planSlots(markers, listSizes);
    const QChar prefix = dialect == SqlDialect::PostgreSQL ? QChar('$') : QChar('?');
    QString out = pieces.value(0);
    for (std::size_t m = 0; m < markers.size(); ++m) {
        const std::vector<int>& numbers = plan.numbers[m];
        for (std::size_t e = 0; e < numbers.size(); ++e) {
            if (e > 0)
                out += QStringLiteral(", ");
            out += prefix;
            out += QString::number(numbers[e]);
        }
        out += pieces.value(qsizetype(m) + 1);
    }
    return out;
}

std::vector<TranslatedSql::Placeholder>
TranslatedSql::placeholders(const std::vector<int>& listSizes) const
{
    return planSlots(markers, listSizes).placeholders;
}

} // namespace kv
