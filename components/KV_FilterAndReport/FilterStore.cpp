/*
 * Keeps one filter per user and class view as a row in UnstructedStorage named "Filter:" plus the
 * class view name. The row's Data holds compact JSON: a version, the filter text and a list of
 * stored values, each with a name, a type code and a value. Read loads that row and rebuilds the
 * parameters from the class view's filter attributes in MetaData, then applies each stored value.
 * Any entry that no longer fits makes the whole reading Broken. Write replaces the row by deleting
 * and then inserting. Without a current user, Read reports None and Write and Delete do nothing. A
 * missing DataService or MetaData reference throws a type mismatch.
 */
#include "FilterStore.h"

#include <CollectionW.h>
#include <Common.h>
#include <DataObject.h>
#include <IDataService.h>
#include <MetaData.h>
#include <MetaDataRecords.h>
#include <Recordset.h>
#include <Variant.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kv {

namespace {

// Deserialize rejects any other version, so a row in another format reads as Broken and is then
// dropped by Filter.cpp.
constexpr int FormatVersion = 1;

const QString ReadSql =
    QStringLiteral("SELECT Data FROM UnstructedStorage WHERE UserID = ? AND Name = ?");
const QString DeleteSql =
    QStringLiteral("DELETE FROM UnstructedStorage WHERE UserID = ? AND Name = ?");
const QString InsertSql =
    QStringLiteral("INSERT INTO UnstructedStorage (UserID, Name, Data) VALUES (?, ?, ?)");

QString storageName(const QString& classViewName)
{
    return QStringLiteral("Filter:") + classViewName;
}

/// The logged-in user's ID; nothing before a login.
std::optional<Variant> currentUser()
{
    const QString id = Common::SystemValue(QStringLiteral("CurrentUserID")).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    // The text ID is turned into a long, so the parameter binds as a number rather than as text.
    return Variant(Variant(id).toLong());
}

std::shared_ptr<Recordset> run(const QString& sql, std::vector<Variant> values)
{
    auto service = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
    if (!service)
        throw Error::typeMismatch();
    // The values are passed in order as the positional ? parameters of sql.
    return service->ExecuteSQL(sql, Variant(VariantArray{std::move(values), 0}));
}

void runAndClose(const QString& sql, std::vector<Variant> values)
{
    // Closes the recordset whenever the statement returns one, because DELETE and INSERT give no
    // rows to read.
    if (const std::shared_ptr<Recordset> rs = run(sql, std::move(values)))
        rs->Close();
}

QJsonValue toJson(const Variant& value)
{
    // Every numeric kind is stored as a JSON double and read back as a double. applyStored then
    // converts it to the attribute's type through ConvertValue.
    switch (value.type()) {
    case Variant::Type::Boolean:
        return value.toBool();
    case Variant::Type::Integer:
    case Variant::Type::Long:
    case Variant::Type::Single:
    case Variant::Type::Double:
        return value.toDouble();
    case Variant::Type::Date:
        // Wrapped in an object so that fromJson can tell a date from a plain number.
        return QJsonObject{{QStringLiteral("date"), value.toDate()}};
    case Variant::Type::String:
        return value.toString();
    default:
        // Any other type, null included, is stored as JSON null and read back as Variant::null().
        return QJsonValue::Null;
    }
}

std::optional<Variant> fromJson(const QJsonValue& json)
{
    if (json.isNull())
        return Variant::null();
    if (json.isBool())
        return Variant(json.toBool());
    if (json.isDouble())
        return Variant(json.toDouble());
    if (json.isString())
        return Variant(json.toString());
    if (json.isObject() && json.toObject().value(QStringLiteral("date")).isDouble())
        return Variant::fromDate(json.toObject().value(QStringLiteral("date")).toDouble());
    // Arrays, and objects without a numeric "date", give nothing, so applyStored refuses the
    // entry.
    return std::nullopt;
}

/// Puts one stored value into its attribute of parameters; false when it does not fit.
bool applyStored(const QJsonObject& stored, CollectionW& parameters)
{
    // Four checks must all pass: the name exists among the parameters, the type code is the same
    // as when stored, the value decodes, and ConvertValue accepts it for the attribute. For
    // example, an attribute whose type changed since it was stored fails the type check.
    const QString name = stored.value(QStringLiteral("name")).toString();
    if (name.isEmpty() || !parameters.Exist(name))
        return false;
    auto attribute = parameters.record<TClassAttribute>(name);
    if (static_cast<int>(attribute.Type) != stored.value(QStringLiteral("type")).toInt(-1))
        return false;
    const std::optional<Variant> raw = fromJson(stored.value(QStringLiteral("value")));
    if (!raw)
        return false;
    const std::optional<Variant> value = DataObject::ConvertValue(attribute, *raw);
    if (!value)
        return false;
    attribute.Value = *value;
    // setItem stores the updated attribute under the same name.
    parameters.setItem(name, Variant::fromRecord(attribute));
    return true;
}

} // namespace

std::pair<FilterStore::Reading, std::optional<FilterStore::Filter>>
FilterStore::Read(const QString& classViewName)
{
    const std::optional<Variant> user = currentUser();
    if (!user)
        return {Reading::None, std::nullopt};
    const std::shared_ptr<Recordset> rs = run(ReadSql, {*user, storageName(classViewName)});
    // No row for this user and class view is a normal None, not Broken.
    if (!rs || rs->IsEOF()) {
        if (rs)
            rs->Close();
        return {Reading::None, std::nullopt};
    }
    const Variant data = rs->Fields(0).Value();
    rs->Close();
    auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    if (!metaData)
        throw Error::typeMismatch();
    const std::shared_ptr<CollectionW> attributes =
        metaData->GetFilterAttributeCollection(classViewName);
    // A NULL Data column reads as empty text. That text does not parse as a JSON object, so it
    // ends up as Broken.
    std::optional<Filter> filter =
        Deserialize(data.isNull() ? QString() : data.toString(), *attributes);
    return {filter ? Reading::Fits : Reading::Broken, std::move(filter)};
}

void FilterStore::Write(const QString& classViewName, const CollectionW& parameters,
                        const QString& text)
{
    const std::optional<Variant> user = currentUser();
    if (!user)
        return;
    const QString name = storageName(classViewName);
    // Deleting first means repeated writes replace the row instead of adding another one under the
    // same user and name.
    runAndClose(DeleteSql, {*user, name});
    runAndClose(InsertSql, {*user, name, Serialize(parameters, text)});
}

void FilterStore::Delete(const QString& classViewName)
{
    if (const std::optional<Variant> user = currentUser())
        runAndClose(DeleteSql, {*user, storageName(classViewName)});
}

QString FilterStore::Serialize(const CollectionW& parameters, const QString& text)
{
    QJsonArray values;
    // Writes one entry for every parameter, in the order Keys() gives, whatever its value.
    for (const QString& name : parameters.Keys()) {
        const auto attribute = parameters.record<TClassAttribute>(name);
        values.append(QJsonObject{{QStringLiteral("name"), attribute.Name},
                                  {QStringLiteral("type"), static_cast<int>(attribute.Type)},
                                  {QStringLiteral("value"), toJson(attribute.Value)}});
    }
    const QJsonObject root{{QStringLiteral("version"), FormatVersion},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("values"), values}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

std::optional<FilterStore::Filter> FilterStore::Deserialize(const QString& data,
                                                            const CollectionW& filterAttributes)
{
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
    const QJsonObject root = document.object();
    // For text that is not a JSON object, object() yields an empty object, so the version check
    // fails as well.
    if (!document.isObject() || root.value(QStringLiteral("version")).toInt() != FormatVersion ||
        !root.value(QStringLiteral("values")).isArray())
        return std::nullopt;
    // Starts from every filter attribute of the class view under the same keys. Stored values then
    // overwrite the ones they name, and attributes with no stored entry keep what MetaData gave
    // them.
    auto parameters = std::make_shared<CollectionW>();
    for (const QString& name : filterAttributes.Keys())
        parameters->Add(filterAttributes.Item(name), name);
    for (const QJsonValue& stored : root.value(QStringLiteral("values")).toArray()) {
        // One unusable entry rejects the whole filter rather than applying part of it.
        if (!stored.isObject() || !applyStored(stored.toObject(), *parameters))
            return std::nullopt;
    }
    // A missing "text" gives an empty string; GetFilterLastSavedParameters builds the text again
    // from the values anyway.
    return Filter{parameters, root.value(QStringLiteral("text")).toString()};
}

} // namespace kv
