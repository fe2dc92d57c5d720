/*
 * Turns a filter's attribute values into one label line. Build first makes a ValueCaptions, which
 * takes the MetaData system reference and loads, in a single LoadMasterValues call, the master
 * lists of every visible reference attribute that has a value. Build then walks the parameters in
 * key order, skips hidden or valueless ones, asks shown() for each value's caption by type, and
 * joins the results. The cache must be loaded before shown() runs, so the constructor has to come
 * first.
 */
#include "FilterText.h"

#include <CollectionW.h>
#include <Common.h>
#include <DataCache.h>
#include <Error.h>
#include <MetaData.h>
#include <MetaDataRecords.h>

namespace kv {

namespace {

// Splits a comma-separated set value into trimmed IDs, dropping empty pieces: "3, 5,,7" gives 3, 5
// and 7.
QStringList setIds(const Variant& value)
{
    QStringList ids;
    for (const QString& id : value.toString().split(u',', Qt::SkipEmptyParts))
        ids << id.trimmed();
    return ids;
}

/// Captions of the enumeration's values whose IDs are in ids, in the enumeration's order.
QString enumCaptions(MetaData& metaData, const QString& enumName, const QStringList& ids)
{
    // Captions and IDs are parallel lists matched by index; the loop stops at the shorter one, and
    // each stored ID is trimmed before the match.
    const QStringList captions = metaData.GetEnumValues(enumName);
    const QStringList all = metaData.GetEnumIDValues(enumName);
    QStringList shown;
    for (int k = 0; k < captions.size() && k < all.size(); ++k) {
        if (ids.contains(all.at(k).trimmed()))
            shown << captions.at(k);
    }
    return shown.join(QStringLiteral(", "));
}

/// Captions of the master values whose IDs are in ids, in the list's order.
QString masterCaptions(DataCache& cache, const TClassAttribute& attribute, const QStringList& ids)
{
    QStringList shown;
    // Reads the master list that the ValueCaptions constructor loaded; a master matches only when
    // its numeric ID, written as text, equals an ID exactly, so "05" does not match 5.
    for (const Variant& item : *cache.GetMasterValues(attribute)) {
        const auto& master = item.toRecord<TMasterValue>();
        if (ids.contains(QString::number(master.ID)))
            shown << master.Value.toString();
    }
    return shown.join(QStringLiteral(", "));
}

QString booleanCaption(MetaData& metaData, const Variant& value)
{
    // False yields empty text, which Build drops, so a false boolean never appears in the label;
    // true shows the second Boolean enumeration caption, or nothing if there are fewer than two.
    if (!value.toBool())
        return {};
    const QStringList names = metaData.GetEnumValues(QStringLiteral("Boolean"));
    return names.size() > 1 ? names.at(1) : QString();
}

/// Shows values as the dialog does.
class ValueCaptions
{
public:
    ValueCaptions(const CollectionW& parameters, const QString& classViewName)
        : m_metaData(Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData")))
    {
        // Without MetaData no caption can be looked up, so construction fails at once.
        if (!m_metaData)
            throw Error::typeMismatch();
        // The reference lists are read once for the whole filter.
        auto references = std::make_shared<CollectionW>();
        for (const QString& name : parameters.Keys()) {
            TClassAttribute attribute = parameters.record<TClassAttribute>(name);
            const bool reference = attribute.Type == TAttributeDataType::Reference ||
                                   attribute.Type == TAttributeDataType::ReferenceSet;
            if (!reference || !attribute.Visible || attribute.Value.isNull())
                continue;
            // Only the copy placed in the load collection is changed; the caller's parameters stay
            // as they are.
            attribute.IsHeadRef = false;
            references->Add(Variant::fromRecord(std::move(attribute)), name);
        }
        // When no reference attribute has a value, the master lists are not loaded at all.
        if (references->Count() > 0)
            m_cache.LoadMasterValues(classViewName, references);
    }

    QString shown(const TClassAttribute& attribute)
    {
        const Variant& value = attribute.Value;
        switch (attribute.Type) {
        case TAttributeDataType::Enum:
            return enumCaptions(*m_metaData, attribute.EnumName, {value.toString().trimmed()});
        case TAttributeDataType::EnumSet:
            return enumCaptions(*m_metaData, attribute.EnumName, setIds(value));
        case TAttributeDataType::Reference:
            return masterCaptions(m_cache, attribute, {value.toString().trimmed()});
        case TAttributeDataType::ReferenceSet:
            return masterCaptions(m_cache, attribute, setIds(value));
        case TAttributeDataType::Boolean:
            return booleanCaption(*m_metaData, value);
        default:
            return value.toString();
        }
    }

private:
    std::shared_ptr<MetaData> m_metaData;
    DataCache m_cache;
};

} // namespace

QString FilterText::Build(const CollectionW& parameters, const QString& classViewName)
{
    ValueCaptions captions(parameters, classViewName);
    QStringList parts;
    for (const QString& name : parameters.Keys()) {
        const auto attribute = parameters.record<TClassAttribute>(name);
        const Variant& value = attribute.Value;
        // Null, empty and missing values are all left out.
        if (!attribute.Visible || value.isNull() || value.isEmpty() || value.isMissing())
            continue;
        const QString shown = captions.shown(attribute).trimmed();
        // A value whose caption comes out empty, such as an ID not found in its list, is left out
        // with its caption.
        if (!shown.isEmpty())
            parts.append(attribute.FieldCaption + QStringLiteral(": ") + shown);
    }
    // Two attributes give, for example, "Status: Open; Kind: A, B".
    return parts.join(QStringLiteral("; "));
}

} // namespace kv
