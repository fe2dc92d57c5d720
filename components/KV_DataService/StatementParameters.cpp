/*
 * Supplies the values bound to a translated statement's markers from whatever the caller passed:
 * an array of positional values, a CollectionW of named items, one bare value, or nothing. The
 * constructor keeps the raw Variant and, when it is an object, also its collection view, which
 * every lookup then consults first. listSizes reports how many values each List marker holds,
 * never fewer than one. values takes element placeholder.element of that list for each placeholder
 * of the marker. Nothing is cached, so a list is rebuilt for each of its placeholders.
 */
#include "StatementParameters.h"

#include <CollectionW.h>
#include <Error.h>
#include <MetaDataRecords.h>

#include <QDateTime>
#include <QVariant>

#include <OleDate.h>

namespace kv {

namespace {

/// A Qt property value as a Variant.
Variant fromQVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Variant::null();
    // Types not listed become text; a qlonglong, for example, arrives as its digits in a string.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::Int:
        return Variant(std::int32_t(value.toInt()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(value.toDouble());
    case QMetaType::QDateTime:
        return Variant::fromDate(toOleDate(value.toDateTime()));
    case QMetaType::QDate:
        return Variant::fromDate(toOleDate(value.toDate()));
    default:
        return Variant(value.toString());
    }
}

/// The value of a parameter item: the item itself, its Value field or its Value property.
Variant itemValue(const Variant& item)
{
    if (item.isRecord())
        return item.toRecord<TClassAttribute>().Value;
    if (item.isObject()) {
        const std::shared_ptr<QObject> object = item.toObject();
        // An object pointer that is null gives Null.
        return object ? fromQVariant(object->property("Value")) : Variant::null();
    }
    return item;
}

bool isNothingGiven(const Variant& value)
{
    return value.isMissing() || value.isEmpty() || value.isNull();
}

/// "1, 2,x" as the values 1, 2 and "x": numbers become numbers so that they compare with
/// numeric columns on every engine.
std::vector<Variant> splitList(const QString& text)
{
    // "1, 2.5,,x" gives int32 1, double 2.5 and "x". SkipEmptyParts drops the empty piece, and the
    // trimmed check drops pieces of only spaces. "3000000000" fails toInt and becomes a double.
    std::vector<Variant> values;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        bool isInteger = false;
        const int integer = trimmed.toInt(&isInteger);
        if (isInteger) {
            values.emplace_back(std::int32_t(integer));
            continue;
        }
        bool isNumber = false;
        const double number = trimmed.toDouble(&isNumber);
        values.push_back(isNumber ? Variant(number) : Variant(trimmed));
    }
    return values;
}

} // namespace

StatementParameters::StatementParameters(const Variant& parameters)
    : m_parameters(parameters)
{
    if (parameters.isObject())
        m_collection = parameters.toObject<CollectionW>();
}

std::vector<int> StatementParameters::listSizes(const TranslatedSql& sql) const
{
    std::vector<int> sizes;
    for (const SqlMarker& marker : sql.markers) {
        if (marker.kind == SqlMarker::Kind::List)
            sizes.push_back(std::max<int>(1, int(list(marker.name).size())));
    }
    return sizes;
}

std::vector<Variant>
StatementParameters::values(const TranslatedSql& sql,
                            const std::vector<TranslatedSql::Placeholder>& placeholders) const
{
    // The count check comes first, so a mismatch throws before any value is read.
    checkPositionalCount(sql);
    std::vector<Variant> values;
    values.reserve(placeholders.size());
    for (const TranslatedSql::Placeholder& placeholder : placeholders) {
        const SqlMarker& marker = sql.markers[std::size_t(placeholder.marker)];
        switch (marker.kind) {
        case SqlMarker::Kind::Positional:
            values.push_back(positional(marker.position));
            break;
        case SqlMarker::Kind::Named:
            values.push_back(named(marker.name));
            break;
        case SqlMarker::Kind::List: {
            const std::vector<Variant> items = list(marker.name);
            const auto element = std::size_t(placeholder.element);
            values.push_back(element < items.size() ? items[element] : Variant::null());
            break;
        }
        }
    }
    return values;
}

void StatementParameters::checkPositionalCount(const TranslatedSql& sql) const
{
    // With a collection the count is not checked; a position beyond its items reads as Null.
    if (m_collection)
        return;
    int markers = 0;
    for (const SqlMarker& marker : sql.markers)
        markers += marker.kind == SqlMarker::Kind::Positional ? 1 : 0;
    int given = 0;
    // Two "?" markers with the single value 5 give given 1 and markers 2, which throws the message
    // below.
    if (m_parameters.isArray())
        given = int(m_parameters.toArray().items.size());
    else if (!isNothingGiven(m_parameters))
        given = 1;
    if (given == markers || (given == 0 && markers == 0))
        return;
    throw Error(ErrorNumber::SystemError,
                QStringLiteral("The statement has %1 parameter markers but %2 values were given.")
                    .arg(markers)
                    .arg(given));
}

Variant StatementParameters::positional(int position) const
{
    if (m_collection) {
        if (position >= m_collection->Count())
            return Variant::null();
        // Collection items are numbered from 1, while marker positions start at 0.
        return itemValue(m_collection->Item(Variant(std::int32_t(position + 1))));
    }
    if (m_parameters.isArray())
        return m_parameters.toArray().items.at(std::size_t(position));
    // A single value serves the only marker.
    return m_parameters;
}

Variant StatementParameters::named(const QString& name) const
{
    if (!m_collection || !m_collection->Exist(Variant(name)))
        return Variant::null();
    return itemValue(m_collection->Item(Variant(name)));
}

// An array is used as it is, a string is split at commas, and any other single value becomes a
// one-element list.
std::vector<Variant> StatementParameters::list(const QString& name) const
{
    const Variant value = named(name);
    if (isNothingGiven(value))
        return {};
    if (value.isArray())
        return value.toArray().items;
    if (value.isString())
        return splitList(value.toString());
    return {value};
}

} // namespace kv
