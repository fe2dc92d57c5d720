/*
 * Holds one record's attribute values, defined by metadata for a class, for report parameters or
 * for a class view's filter, and reads, writes and deletes that record through the registered data
 * service. All state sits in Private: the attribute collection keyed by name, the current and
 * prepared identifiers, an optional head identifier and an optional business object. Initialize
 * must come first; Load, Save and Delete then act only for class objects when mode is 1. A save
 * runs in one transaction that also lets the business object set values and announces the change,
 * and it may start again when the business object's value collides with a unique key.
 */
#include "DataObject.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <IBusinessObject.h>
#include <IDataService.h>
#include <IDatabaseChanges.h>
#include <MetaData.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <QStringList>

#include <cmath>

namespace kv {

namespace {

// Registers the prog id with the object factory; each request gets a new DataObject.
const ProgIdRegistration registration{QStringLiteral("KV_DataObject.DataObject"),
                                      [] { return std::make_shared<DataObject>(); }};

QString sourceOf(const char* member)
{
    return QStringLiteral("DataObject::") + QLatin1String(member);
}

// Marked UserCritical, unlike the plain SystemError throws elsewhere in this file.
[[noreturn]] void raiseUserMessage(const QString& text, const QString& where)
{
    throw Error(ErrorNumber::SystemError, text, where, UserCritical);
}

/// A name as a bracketed identifier; a name that could close the brackets is refused,
/// so metadata can never change what a statement does.
QString bracketed(const QString& name)
{
    // An empty name is refused too. "Name" becomes "[Name]", while "a]b" throws before any SQL is
    // built.
    if (name.isEmpty() || name.contains(u']') || name.contains(u'['))
        throw Error(ErrorNumber::SystemError,
                    Common::SystemString(QStringLiteral("ErrorMessageXMLAttributeNotFound")) +
                        QStringLiteral(" <") + name + u'>');
    return u'[' + name + u']';
}

Variant arrayOf(std::vector<Variant> items)
{
    VariantArray array;
    array.items = std::move(items);
    return Variant(std::move(array));
}

// Whitespace-only text counts as blank, so "   " fails a required field in CheckNullable and a
// prepared identifier in insert.
bool isBlank(const Variant& value)
{
    if (value.isMissing() || value.isEmpty() || value.isNull())
        return true;
    return value.isString() && value.toString().trimmed().isEmpty();
}

// Each part must be a whole number: " 3, 07,,12 " becomes "3,7,12", "3,x" is refused with nullopt,
// and "" or ",," gives null.
std::optional<Variant> convertSet(const Variant& value)
{
    QStringList ids;
    for (const QString& part : value.toString().split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        ids << QString::number(id);
    }
    if (ids.isEmpty())
        return Variant::null();
    return Variant(ids.join(u','));
}

// nullopt means the value is refused. Conversions that throw Error are caught by ConvertValue,
// which turns them into nullopt as well.
std::optional<Variant> convertChecked(const TClassAttribute& attribute, const Variant& value)
{
    switch (attribute.Type) {
    case TAttributeDataType::String: {
        const QString text = value.toString();
        // A FieldLengthMax of 0 or less sets no limit; a longer text is refused, not cut.
        if (attribute.FieldLengthMax > 0 && text.size() > attribute.FieldLengthMax)
            return std::nullopt;
        return Variant(text);
    }
    case TAttributeDataType::Long:
    case TAttributeDataType::Enum:
    case TAttributeDataType::Reference:
        return Variant(value.toLong());
    case TAttributeDataType::Float:
        return Variant(value.toDouble());
    case TAttributeDataType::Date:
        // Date keeps the whole day and Time keeps the fraction: 45000.75 gives 45000 as a Date and
        // 0.75 as a Time.
        return Variant::fromDate(std::floor(value.toDate()));
    case TAttributeDataType::DateTime:
        return Variant::fromDate(value.toDate());
    case TAttributeDataType::Time: {
        const double date = value.toDate();
        return Variant::fromDate(date - std::floor(date));
    }
    case TAttributeDataType::EnumSet:
    case TAttributeDataType::ReferenceSet:
        return convertSet(value);
    case TAttributeDataType::Boolean:
        return Variant(value.toBool());
    case TAttributeDataType::File:
        // File values, and any type not listed, pass through as they are.
        break;
    }
    return value;
}

/// How a value travels to the database: flags as integers.
Variant boundValue(const TClassAttribute& attribute)
{
    // A null flag stays null instead of becoming 0.
    if (attribute.Type == TAttributeDataType::Boolean && !attribute.Value.isNull())
        return Variant(std::int32_t(attribute.Value.toBool() ? 1 : 0));
    return attribute.Value;
}

/// An identifier read from the database or typed by the user: a whole number when it is
/// one, else the text.
Variant identifierValue(const Variant& id)
{
    // A numeric value becomes a long; when that conversion throws, the value falls through to the
    // text path. Text is trimmed, and other types are returned unchanged.
    if (id.isNull() || id.isEmpty() || id.isMissing())
        return Variant::null();
    try {
        if (id.isNumeric())
            return Variant(id.toLong());
    } catch (const Error&) {
    }
    return id.isString() ? Variant(id.toString().trimmed()) : id;
}

} // namespace

struct DataObject::Private
{
    /// Transactions one save may take when its business object takes a value that
    /// other programs take too.
    static constexpr int SaveAttempts = 5;

    // Chooses which metadata collection loadDefinitions reads; only ClassSource objects touch the
    // database.
    int source = ClassSource;
    TClassProperties properties;
    // Replaced as a whole by loadDefinitions, so a collection handed out earlier by Attributes()
    // no longer belongs to the object after Initialize.
    std::shared_ptr<CollectionW> attributes = std::make_shared<CollectionW>();
    // Null marks a new object: save then inserts instead of updating.
    Variant id = Variant::null();
    // Read only by insert, and only when the class generates its own identifiers.
    Variant preparedId = Variant::null();
    // Kept across Initialize, so definitions loaded later still get the head identifier.
    std::optional<std::int32_t> headId;
    std::shared_ptr<QObject> businessObject;

    // Throws when no MetaData is registered, instead of returning null.
    static std::shared_ptr<MetaData> metaData()
    {
        auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        if (!metaData)
            throw Error(ErrorNumber::SystemError, Common::SystemString(QStringLiteral(
                                                      "ErrorMessageRequiredSystemObjectNotFound")) +
                                                      QStringLiteral("MetaData"));
        return metaData;
    }

    static std::shared_ptr<IDataService> dataService()
    {
        auto service = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
        if (!service)
            throw Error(ErrorNumber::SystemError, Common::SystemString(QStringLiteral(
                                                      "ErrorMessageRequiredSystemObjectNotFound")) +
                                                      QStringLiteral("DataService"));
        return service;
    }

    bool isClassObject() const { return source == ClassSource; }

    // Returns a copy; a change only counts once it goes back through store.
    TClassAttribute attribute(const QString& name) const
    {
        if (!attributes->Exist(Variant(name)))
            throw Error(ErrorNumber::SystemError,
                        Common::SystemString(QStringLiteral("ErrorMessageClassAttributeNotFound")) +
                            u'<' + name + u'>');
        return attributes->record<TClassAttribute>(Variant(name));
    }

    // Replaces the collection item under the attribute's name with the updated record.
    void store(TClassAttribute attribute, const Variant& value)
    {
        attribute.Value = value;
        const Variant key(attribute.Name);
        attributes->setItem(key, Variant::fromRecord(std::move(attribute)));
    }

    // Copies in collection order; load, collectColumns and CheckNullable all follow this order.
    std::vector<TClassAttribute> records() const
    {
        std::vector<TClassAttribute> list;
        for (const Variant& item : *attributes)
            list.push_back(item.toRecord<TClassAttribute>());
        return list;
    }

    // Properties start from defaults named after the trimmed name with an empty table. For
    // ClassSource the metadata replaces them entirely; the parameter sources keep the defaults.
    // Any other source throws InvalidProcedureCall.
    void loadDefinitions(const QString& name)
    {
        const auto store = metaData();
        properties = TClassProperties{};
        properties.Name = name.trimmed();
        properties.FormCaption = properties.Name;
        properties.TableName.clear();
        switch (source) {
        case ClassSource:
            properties = store->GetClassProperties(name);
            attributes = store->GetClassAttributeCollection(name);
            return;
        case ReportParametersSource:
            attributes = store->GetReportAttributeCollection(name);
            return;
        case ClassViewFilterSource:
            attributes = store->GetFilterAttributeCollection(name);
            return;
        default:
            throw Error(ErrorNumber::InvalidProcedureCall,
                        QStringLiteral("Unknown attribute source: ") + QString::number(source));
        }
    }

    /// Defaults evaluated by the metadata, brought to the attribute's type.
    void normaliseValues()
    {
        // A default that ConvertValue refuses becomes null; Boolean attributes without a default
        // become false.
        for (const TClassAttribute& attribute : records()) {
            const auto value = ConvertValue(attribute, attribute.Value);
            store(attribute, value ? *value : Variant::null());
        }
    }

    // Only class objects whose BusinessObjectName is not blank get one. A factory error is turned
    // into CantCreateObject, and so is an object that does not implement IBusinessObject, which is
    // then not kept.
    void createBusinessObject()
    {
        businessObject.reset();
        const QString progId = properties.BusinessObjectName.trimmed();
        if (!isClassObject() || progId.isEmpty())
            return;
        const QString failure =
            Common::SystemString(QStringLiteral("ErrorMessageCantCreateObject")) + progId;
        std::shared_ptr<QObject> created;
        try {
            created = ObjectFactory::create(progId);
        } catch (const Error&) {
            throw Error(ErrorNumber::CantCreateObject, failure);
        }
        if (!dynamic_cast<IBusinessObject*>(created.get()))
            throw Error(ErrorNumber::CantCreateObject, failure);
        businessObject = std::move(created);
    }

    // Does nothing until setHeadID has run; afterwards every IsHeadRef attribute gets the head
    // identifier.
    void applyHeadId()
    {
        if (!headId)
            return;
        for (const TClassAttribute& attribute : records()) {
            if (attribute.IsHeadRef)
                store(attribute, Variant(*headId));
        }
    }

    /// The number of rows the statement changed; -1 when the data service cannot tell.
    long long execute(const QString& sql, std::vector<Variant> values) const
    {
        // A null recordset gives -1, which update treats as neither zero rows nor too many.
        auto rs =
            dataService()->ExecuteSQL(sql, arrayOf(std::move(values)), properties.DataSourceName);
        if (!rs)
            return -1;
        const long long changed = rs->RecordsAffected();
        rs->Close();
        return changed;
    }

    [[noreturn]] void raiseNotFound() const
    {
        throw Error(ErrorNumber::SystemError,
                    Common::SystemString(QStringLiteral("ErrorMessageObjectNotFound")) + u'<' +
                        properties.TableName + QStringLiteral(", ") + id.toString() + u'>',
                    {}, UserCritical);
    }

    // Both throw through bracketed when the name is empty or holds a bracket.
    QString table() const { return bracketed(properties.TableName); }
    QString key() const { return bracketed(properties.PrimaryKeyName); }

    // A null id throws before any query is run. With no attributes only the key is selected, which
    // still checks that the row exists. For columns Name and Total the SQL is SELECT [Name],
    // [Total] FROM [Orders] WHERE [ID] = ?.
    void load()
    {
        if (id.isNull())
            throw Error(ErrorNumber::SystemError,
                        Common::SystemString(QStringLiteral("ErrorMessageObjectNotFound")) + u'<' +
                            properties.TableName + u'>');
        const std::vector<TClassAttribute> list = records();
        QStringList columns;
        for (const TClassAttribute& attribute : list)
            columns << bracketed(attribute.Name);
        if (columns.isEmpty())
            columns << key();
        const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                            QStringLiteral(" FROM ") + table() + QStringLiteral(" WHERE ") + key() +
                            QStringLiteral(" = ?");
        auto rs = dataService()->ExecuteSQL(sql, arrayOf({id}), properties.DataSourceName);
        if (rs->IsEOF()) {
            rs->Close();
            throw Error(ErrorNumber::SystemError,
                        Common::SystemString(QStringLiteral("ErrorMessageObjectNotFound")) + u'<' +
                            properties.TableName + QStringLiteral(", ") + id.toString() + u'>');
        }
        // A database value that ConvertValue refuses is stored raw, not dropped.
        for (const TClassAttribute& attribute : list) {
            const Variant raw = rs->Fields(attribute.Name).Value();
            const auto value = ConvertValue(attribute, raw);
            store(attribute, value ? *value : raw);
        }
        rs->Close();
    }

    /// The columns and values a save writes: the attributes, then the stamps the class
    /// asks for unless an attribute already is that column.
    void collectColumns(QStringList& columns, std::vector<Variant>& values,
                        QStringList& computed) const
    {
        // Every attribute is written, in collection order, with Boolean values bound as 1 or 0.
        for (const TClassAttribute& attribute : records()) {
            columns << bracketed(attribute.Name);
            values.push_back(boundValue(attribute));
        }
        const auto isAttribute = [this](const QString& name) {
            return attributes->Exist(Variant(name));
        };
        // Updatetime goes to computed, not to the bound values, because the database fills it with
        // getdate().
        if (properties.HasTimeStamp && !isAttribute(QStringLiteral("Updatetime")))
            computed << QStringLiteral("[Updatetime]");
        // The user stamp is bound from CurrentUserID; an empty setting writes null.
        if (properties.HasUserStamp && !isAttribute(QStringLiteral("User"))) {
            columns << QStringLiteral("[User]");
            const QString user = Common::SystemValue(QStringLiteral("CurrentUserID")).trimmed();
            values.push_back(user.isEmpty() ? Variant::null() : identifierValue(Variant(user)));
        }
    }

    // Markers are counted after the optional key is prepended, so placeholders and bound values
    // stay aligned; computed columns come last. For Name, Total and a timestamp the SQL is INSERT
    // INTO [T] ([Name], [Total], [Updatetime]) VALUES (?, ?, getdate()) RETURNING [ID].
    Variant insert()
    {
        QStringList columns;
        QStringList computed;
        std::vector<Variant> values;
        collectColumns(columns, values, computed);
        const bool ownId = properties.CustomIDGenerate;
        if (ownId) {
            // A class that generates its own identifiers cannot insert without a prepared
            // identifier.
            if (isBlank(preparedId))
                raiseUserMessage(Common::SystemString(QStringLiteral("MessageShouldBeSetIDValue")),
                                 sourceOf("Save"));
            columns.prepend(key());
            values.insert(values.begin(), identifierValue(preparedId));
        }
        QStringList markers;
        for (std::size_t i = 0; i < values.size(); ++i)
            markers << QStringLiteral("?");
        for (const QString& column : computed) {
            columns << column;
            markers << QStringLiteral("getdate()");
        }
        QString sql = QStringLiteral("INSERT INTO ") + table() + QStringLiteral(" (") +
                      columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                      markers.join(QStringLiteral(", ")) + u')';
        // With its own identifier the row is not read back; the prepared value, normalised,
        // becomes the id.
        if (ownId) {
            execute(sql, values);
            return identifierValue(preparedId);
        }
        // The key comes back through RETURNING; no returned row leaves the id null.
        sql += QStringLiteral(" RETURNING ") + key();
        auto rs =
            dataService()->ExecuteSQL(sql, arrayOf(std::move(values)), properties.DataSourceName);
        const Variant newId = rs->IsEOF() ? Variant::null() : rs->Fields(0).Value();
        rs->Close();
        return identifierValue(newId);
    }

    // The id is bound last, for the WHERE marker. Without any assignment nothing is executed and
    // nothing is checked.
    void update()
    {
        QStringList columns;
        QStringList computed;
        std::vector<Variant> values;
        collectColumns(columns, values, computed);
        QStringList assignments;
        for (const QString& column : columns)
            assignments << column + QStringLiteral(" = ?");
        for (const QString& column : computed)
            assignments << column + QStringLiteral(" = getdate()");
        if (assignments.isEmpty())
            return;
        values.push_back(id);
        const long long changed =
            execute(QStringLiteral("UPDATE ") + table() + QStringLiteral(" SET ") +
                        assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + key() +
                        QStringLiteral(" = ?"),
                    std::move(values));
        // No row: another user deleted the object meanwhile, and the edits would be lost.
        if (changed == 0)
            raiseNotFound();
        // Called inside inTransaction, so this throw also rolls back the update that touched
        // several rows.
        if (changed > 1)
            throw Error(ErrorNumber::SystemError,
                        QStringLiteral("The key %1 of the table %2 names %3 rows; nothing was "
                                       "saved.")
                            .arg(properties.PrimaryKeyName, properties.TableName)
                            .arg(changed));
    }

    /// Text the database could not store as it is, named by the field's caption.
    void checkTexts() const
    {
        // Only string values are checked, before the transaction starts. A NUL character or broken
        // UTF-16, such as a lone surrogate, stops the save with the field's caption in the
        // message.
        for (const TClassAttribute& attribute : records()) {
            if (!attribute.Value.isString())
                continue;
            const QString text = attribute.Value.toString();
            QString key;
            if (text.contains(QChar(u'\0')))
                key = QStringLiteral("ErrorMessageTextHoldsNulCharacter");
            else if (!QStringView(text).isValidUtf16())
                key = QStringLiteral("ErrorMessageTextHoldsBrokenCharacter");
            if (!key.isEmpty())
                raiseUserMessage(Common::SystemString(key) + QStringLiteral(" (") +
                                     attribute.FieldCaption + u')',
                                 sourceOf("Save"));
        }
    }

    /// Runs body in one transaction of the class's data source: all or nothing.
    template <class Body> void inTransaction(Body&& body)
    {
        // BEGIN runs outside the try block, so when it fails no rollback is attempted.
        execute(QStringLiteral("BEGIN TRANSACTION"), {});
        try {
            body();
            // A deferred constraint fails only here: the COMMIT is inside the rollback too.
            execute(QStringLiteral("COMMIT TRANSACTION"), {});
        } catch (...) {
            // A failing rollback is swallowed so that the rethrow below reports the body's error.
            try {
                execute(QStringLiteral("ROLLBACK TRANSACTION"), {});
            } catch (...) {
                // The first failure is the one worth reporting.
            }
            throw;
        }
    }

    /// Tells the other programs on the database, as part of the open transaction: they
    /// hear of it only if it commits.
    void announce(const Variant& changedId) const
    {
        // Data services that do not implement IDatabaseChanges are not told.
        const auto service = dataService();
        if (auto* changes = dynamic_cast<IDatabaseChanges*>(service.get()))
            changes->AnnounceChange(properties.Name, changedId, properties.DataSourceName);
    }

    /// Lets the business object set values inside the saving transaction; true when it
    /// took a value that another program may have taken too.
    bool callBusinessObject(DataObject& self)
    {
        // The last argument tells the business object whether this save inserts.
        auto* hooks = dynamic_cast<IBusinessObject*>(businessObject.get());
        if (!hooks)
            return false;
        return hooks->BeforeSaveInTransaction(self, *dataService(), id.isNull());
    }

    /// Inserts or updates in one transaction. When the business object took a value from
    /// the stored rows and another program saved the same value first (a unique index
    /// refuses it), the save starts again, so the business object takes the next one.
    void save(DataObject& self)
    {
        // id changes only after a commit, so a failed attempt leaves it null and the next attempt
        // inserts again. A retry needs a retryable business-object value, a duplicate-key error
        // and an attempt below five: attempt 5 always rethrows.
        for (int attempt = 1;; ++attempt) {
            bool retryable = false;
            Variant newId = id;
            // The error collection is backed up only with a business object; a retry also needs
            // one, so RestoreErrorCollection always follows a backup.
            if (businessObject)
                Common::BackUpErrorCollection();
            try {
                inTransaction([&] {
                    retryable = callBusinessObject(self);
                    if (id.isNull())
                        newId = insert();
                    else
                        update();
                    announce(newId);
                });
                id = newId;
                return;
            } catch (const Error& error) {
                if (!retryable || attempt == SaveAttempts || !isDuplicateKey(error))
                    throw;
            }
            Common::RestoreErrorCollection();
        }
    }

    // Matches by text only, case-insensitively, anywhere in the description.
    static bool isDuplicateKey(const Error& error)
    {
        // The data service words unique key violations as SQL Server does on every engine.
        return error.description().contains(QStringLiteral("duplicate key"), Qt::CaseInsensitive);
    }

    // Enum values map through a 1-based index into the enum's names: index 2 gives names[1]. An
    // index out of range, or any other type, falls back to the value's own text; null or empty
    // gives an empty caption.
    QString captionText(const TClassAttribute& attribute) const
    {
        if (attribute.Value.isNull() || attribute.Value.isEmpty())
            return {};
        if (attribute.Type == TAttributeDataType::Enum) {
            const auto store = metaData();
            const Variant index = store->GetEnumIDIndex(attribute.EnumName, attribute.Value);
            const QStringList names = store->GetEnumValues(attribute.EnumName);
            if (!index.isNull() && index.toLong() >= 1 && index.toLong() <= names.size())
                return names.at(index.toLong() - 1);
        }
        return attribute.Value.toString();
    }
};

DataObject::DataObject(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{}

DataObject::~DataObject() = default;

bool DataObject::IsParameterObject() const
{
    return !d->isClassObject();
}

TClassProperties DataObject::ClassProperties() const
{
    return d->properties;
}

// The reserved argument is ignored. The head identifier is applied now and again by every later
// Initialize.
void DataObject::setHeadID(std::int32_t headId, const Variant& reserved)
{
    Q_UNUSED(reserved);
    trap(sourceOf("setHeadID"), [&] {
        d->headId = headId;
        d->applyHeadId();
    });
}

std::shared_ptr<CollectionW> DataObject::Attributes() const
{
    return d->attributes;
}

// Both identifiers are cleared first. Values are normalised before the head identifier is applied,
// so the head reference is not reset, and the business object is created last, once the properties
// are known.
void DataObject::Initialize(int classPropertiesSource, const QString& name)
{
    trap(sourceOf("Initialize"), [&] {
        d->source = classPropertiesSource;
        d->id = Variant::null();
        d->preparedId = Variant::null();
        d->loadDefinitions(name);
        d->normaliseValues();
        d->applyHeadId();
        d->createBusinessObject();
    });
}

// Only mode 1 on a class object reads the row; every other call returns without doing anything.
void DataObject::Load(std::int32_t& mode)
{
    trap(sourceOf("Load"), [&] {
        if (mode == 1 && d->isClassObject())
            d->load();
    });
}

// Texts are checked before the transaction, so a bad text never opens one.
void DataObject::Save(std::int32_t& mode)
{
    trap(sourceOf("Save"), [&] {
        if (mode != 1 || !d->isClassObject())
            return;
        d->checkTexts();
        d->save(*this);
    });
}

// A null id or another mode does nothing. The row count is not checked, and id keeps its value
// after the delete.
void DataObject::Delete(std::int32_t& mode)
{
    trap(sourceOf("Delete"), [&] {
        if (mode != 1 || !d->isClassObject() || d->id.isNull())
            return;
        d->inTransaction([&] {
            d->execute(QStringLiteral("DELETE FROM ") + d->table() + QStringLiteral(" WHERE ") +
                           d->key() + QStringLiteral(" = ?"),
                       {d->id});
            d->announce(d->id);
        });
    });
}

int DataObject::AttributeCount() const
{
    return d->attributes->Count();
}

// A string argument looks the attribute up by name and throws when it is unknown; any other value
// is turned into a long and used as the collection key.
TClassAttribute DataObject::AttributeProperties(const Variant& indexOrName) const
{
    return trap(sourceOf("AttributeProperties"), [&] {
        if (indexOrName.isString())
            return d->attribute(indexOrName.toString());
        return d->attributes->record<TClassAttribute>(Variant(indexOrName.toLong()));
    });
}

Variant DataObject::Value(const QString& attributeName) const
{
    return trap(sourceOf("Value"), [&] { return d->attribute(attributeName).Value; });
}

// A refused value is dropped without an error and the old value stays: twelve characters into a
// String with FieldLengthMax 10 leave it unchanged.
void DataObject::setValue(const QString& attributeName, const Variant& value)
{
    trap(sourceOf("setValue"), [&] {
        const TClassAttribute attribute = d->attribute(attributeName);
        if (const auto converted = ConvertValue(attribute, value))
            d->store(attribute, *converted);
    });
}

// Booleans are normalised to false and so are never blank here. The result is empty when every
// required field has a value, else the message followed by the captions joined by ", ".
QString DataObject::CheckNullable() const
{
    return trap(sourceOf("CheckNullable"), [&] {
        QStringList empty;
        for (const TClassAttribute& attribute : d->records()) {
            if (!attribute.Nullable && isBlank(attribute.Value))
                empty << attribute.FieldCaption;
        }
        if (empty.isEmpty())
            return QString();
        return Common::SystemString(QStringLiteral("MessageFieldsMustBeFilled")) + u' ' +
               empty.join(QStringLiteral(", "));
    });
}

Variant DataObject::ID() const
{
    return d->id;
}

// Normalised at once, while setPreparedID keeps its value raw until insert normalises it.
void DataObject::setID(const Variant& id)
{
    d->id = identifierValue(id);
}

void DataObject::setPreparedID(const Variant& id)
{
    d->preparedId = id;
}

std::shared_ptr<QObject> DataObject::BusinessObject() const
{
    return d->businessObject;
}

bool DataObject::IsBusinessObjectExist() const
{
    return d->businessObject != nullptr;
}

// Empty when the class names no caption attribute or names one it does not have.
QString DataObject::GetCaptionAttributeValue() const
{
    return trap(sourceOf("GetCaptionAttributeValue"), [&] {
        const QString name = d->properties.FormCaptionAttributeName.trimmed();
        if (name.isEmpty() || !d->attributes->Exist(Variant(name)))
            return QString();
        return d->captionText(d->attribute(name));
    });
}

// Visible attributes only, each group once, in the order first seen, with the group as both key
// and value.
std::shared_ptr<CollectionW> DataObject::Groups() const
{
    auto groups = std::make_shared<CollectionW>();
    for (const TClassAttribute& attribute : d->records()) {
        if (attribute.Visible && !groups->Exist(Variant(attribute.Group)))
            groups->Add(Variant(attribute.Group), Variant(attribute.Group));
    }
    return groups;
}

// Missing, empty or null values, and whitespace-only text for non-String types, give false for
// Boolean and null otherwise. An empty String value becomes null, while "  " stays text. Any Error
// while converting gives nullopt.
std::optional<Variant> DataObject::ConvertValue(const TClassAttribute& attribute,
                                                const Variant& value)
{
    const bool boolean = attribute.Type == TAttributeDataType::Boolean;
    if (value.isMissing() || value.isEmpty() || value.isNull())
        return boolean ? Variant(false) : Variant::null();
    if (value.isString() && attribute.Type != TAttributeDataType::String &&
        value.toString().trimmed().isEmpty())
        return boolean ? Variant(false) : Variant::null();
    if (value.isString() && attribute.Type == TAttributeDataType::String &&
        value.toString().isEmpty())
        return Variant::null();
    try {
        return convertChecked(attribute, value);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace kv
