/*
 * Holds the ID/Value lists of reference attributes, each read from the DataService's master
 * recordset. The attribute's MasterViewType chooses where a list is kept. UseCache lists go in one
 * cache shared by the whole process, and DontUseCache lists in this object's form cache.
 * WithFilter lists go in a filter cache that ReloadMasterWithFilter replaces, and Dynamic lists
 * are read on each request unless the one-time cache is on. LoadMasterValues has to fill the first
 * three before GetMasterValues can return them. Each public method runs its work under trap with
 * its own source name.
 */
#include "DataCache.h"

#include "CollectionW.h"
#include "Common.h"
#include "MetaDataXml.h"

#include <Error.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <optional>

namespace kv {

using X = detail::MetaDataXml;

namespace {

// Registers, at static initialisation, a creator of new DataCache objects under this name.
const ProgIdRegistration registration{QStringLiteral("KV_SystemData.DataCache"),
                                      [] { return std::make_shared<DataCache>(); }};

const QString LoadSource = QStringLiteral("DataCache::prv_LoadMasterValuesToCollection");
const QString ReloadSource = QStringLiteral("DataCache::ReloadMasterWithFilter");

/// Lists of UseCache attributes, read once per process.
CollectionW& sharedCache()
{
    // A function-local static: it is built on first use and shared by every DataCache in the
    // process. Only resetSharedCacheForTests empties it, so the destructor leaves it alone.
    static CollectionW cache;
    return cache;
}

bool isReference(const TClassAttribute& attribute)
{
    return attribute.Type == TAttributeDataType::Reference ||
           attribute.Type == TAttributeDataType::ReferenceSet;
}

// The key is the master view name, or the class name when the view name is blank. A WithFilter
// attribute appends its own name: view "Clients" with attribute "Client" gives "ClientsClient". A
// blank key raises an error with ReloadSource as its source, whichever method asked.
QString cacheKey(const TClassAttribute& attribute)
{
    QString key = attribute.MasterViewName.trimmed();
    if (key.isEmpty())
        key = attribute.MasterClassName.trimmed();
    // Each filtered attribute keeps its own list, whatever master it shares.
    if (attribute.MasterViewType == TMasterViewType::WithFilter)
        key += attribute.Name;
    if (key.trimmed().isEmpty())
        Common::RaiseError(X::message("ErrorMessageClassViewAttributesNotFound", attribute.Name),
                           ReloadSource);
    return key;
}

// Used only to build the duplicate-value message. A value that cannot become text shows its type
// name, so the duplicate error is still the one reported.
QString textOf(const Variant& value)
{
    try {
        return value.isNull() ? QString() : value.toString();
    } catch (const Error&) {
        return value.typeName();
    }
}

/// Reads the current row; nothing when it lacks ID or Value or the ID is no 32-bit number.
std::optional<TMasterValue> masterValueOf(Recordset& rows)
{
    try {
        TMasterValue value;
        value.ID = rows.Fields(QStringLiteral("ID")).Value().toLong();
        value.Value = rows.Fields(QStringLiteral("Value")).Value();
        return value;
    } catch (const Error&) {
        return std::nullopt;
    }
}

/// Closes a recordset however its reading ends.
class CloseOnExit
{
public:
    explicit CloseOnExit(std::shared_ptr<Recordset> rows)
        : m_rows(std::move(rows))
    {}
    ~CloseOnExit()
    {
        try {
            m_rows->Close();
        } catch (...) {
            // The list is already read or already failed; a failed close changes neither.
        }
    }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    std::shared_ptr<Recordset> m_rows;
};

// Each row becomes a TMasterValue record keyed "key" plus its ID, so ID 42 gives "key42". A null
// recordset, an unreadable row or a repeated ID fails the whole list rather than returning part of
// it.
std::shared_ptr<CollectionW> readList(const std::shared_ptr<Recordset>& rows)
{
    if (!rows)
        throw Error(ErrorNumber::SystemError, X::message("ErrorMessageMasterClassViewIncorrect"));
    // Declared before the loop so the recordset is closed when a row throws as well as at EOF.
    const CloseOnExit closer(rows);
    auto list = std::make_shared<CollectionW>();
    for (; !rows->IsEOF(); rows->MoveNext()) {
        const std::optional<TMasterValue> value = masterValueOf(*rows);
        if (!value)
            throw Error(ErrorNumber::SystemError,
                        X::message("ErrorMessageMasterClassViewIncorrect"));
        const QString key = QStringLiteral("key") + QString::number(value->ID);
        if (list->Exist(key))
            throw Error(ErrorNumber::SystemError, X::message("ErrorMessageListValuesAreDublicated",
                                                             u'<' + textOf(value->Value) + u'>'));
        list->Add(Variant::fromRecord(*value), key);
    }
    return list;
}

std::shared_ptr<CollectionW> prv_LoadMasterValuesToCollection(const QString& className,
                                                              const TClassAttribute& attribute,
                                                              QObject* dataObject,
                                                              const Variant& filterValue)
{
    // A missing DataService reference, or one that is not an IDataService, raises a type mismatch.
    return trap(LoadSource, [&] {
        const auto service = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
        if (!service)
            throw Error::typeMismatch();
        return readList(service->GetMasterRecordset(className, attribute, dataObject, filterValue));
    });
}

} // namespace

struct DataCache::Private
{
    /// Lists of DontUseCache attributes.
    CollectionW formCache;
    /// Lists of WithFilter attributes.
    CollectionW filterCache;
    /// Lists of Dynamic attributes while the one-time cache is on.
    CollectionW oneTimeCache;
    bool useOneTimeCache = false;

    // Without the one-time cache every call reads a fresh list. With it, the first list read for a
    // key is returned until the cache is turned off.
    std::shared_ptr<CollectionW> dynamicList(const TClassAttribute& attribute, const QString& key,
                                             QObject* dataObject)
    {
        const auto load = [&] {
            return prv_LoadMasterValuesToCollection(attribute.MasterClassName, attribute,
                                                    dataObject, Variant::missing());
        };
        if (!useOneTimeCache)
            return load();
        // The key comes from cacheKey, so Dynamic attributes sharing a master view or class share
        // one list.
        if (!oneTimeCache.Exist(key))
            oneTimeCache.Add(Variant(std::shared_ptr<QObject>(load())), key);
        return oneTimeCache.Item(key).toObject<CollectionW>();
    }

    bool isHeld(const QString& key) const
    {
        return sharedCache().Exist(key) || formCache.Exist(key) || filterCache.Exist(key);
    }
};

DataCache::DataCache(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{}

// Only this object's lists are emptied here; the shared cache outlives every instance.
DataCache::~DataCache()
{
    d->oneTimeCache.Clear();
    d->formCache.Clear();
}

void DataCache::resetSharedCacheForTests()
{
    sharedCache().Clear();
}

void DataCache::LoadMasterValues(const QString& sClassName,
                                 const std::shared_ptr<CollectionW>& vAttributesProperty,
                                 QObject* oDataObject, const Variant& vFilterValue)
{
    // Filtered attributes are reloaded with their own Value, never with this argument.
    Q_UNUSED(vFilterValue);
    trap(QStringLiteral("DataCache::LoadMasterValues"), [&] {
        const auto loadInto = [&](CollectionW& cache, const TClassAttribute& attribute) {
            const QString key = cacheKey(attribute);
            // A key already held is not read again, so a shared list keeps its first load for the
            // life of the process.
            if (cache.Exist(key))
                return;
            cache.Add(Variant(std::shared_ptr<QObject>(prv_LoadMasterValuesToCollection(
                          sClassName, attribute, oDataObject, Variant::missing()))),
                      key);
        };
        if (!vAttributesProperty)
            throw Error::typeMismatch();
        for (const Variant& item : *vAttributesProperty) {
            const TClassAttribute& attribute = item.toRecord<TClassAttribute>();
            // Only Reference and ReferenceSet attributes that are not head references have master
            // lists.
            if (!isReference(attribute) || attribute.IsHeadRef)
                continue;
            switch (attribute.MasterViewType) {
            case TMasterViewType::WithFilter:
                // A filtered list is read again on every call, with -1 as the filter when the
                // attribute has no value.
                ReloadMasterWithFilter(sClassName, attribute, oDataObject,
                                       attribute.Value.isNull() ? Variant(std::int32_t(-1))
                                                                : attribute.Value);
                break;
            case TMasterViewType::UseCache:
                loadInto(sharedCache(), attribute);
                break;
            case TMasterViewType::DontUseCache:
                loadInto(d->formCache, attribute);
                break;
            case TMasterViewType::Dynamic:
                // Dynamic lists are read on demand by GetMasterValues, never here.
                break;
            }
        }
    });
}

void DataCache::ReloadMasterWithFilter(const QString& sClassName, const TClassAttribute& vAttribute,
                                       QObject* oDataObject, const Variant& vFilterValue)
{
    trap(ReloadSource, [&] {
        const QString key = cacheKey(vAttribute);
        // The old list is dropped before the new read, so a failing read leaves no list under this
        // key.
        if (d->filterCache.Exist(key))
            d->filterCache.Remove(key);
        const std::shared_ptr<CollectionW> list =
            prv_LoadMasterValuesToCollection(sClassName, vAttribute, oDataObject, vFilterValue);
        d->filterCache.Add(Variant(std::shared_ptr<QObject>(list)), key);
    });
}

std::shared_ptr<CollectionW> DataCache::GetMasterValues(const TClassAttribute& vAttribute,
                                                        QObject* oDataObject)
{
    return trap(QStringLiteral("DataCache::GetMasterValues"), [&] {
        const QString key = cacheKey(vAttribute);
        if (vAttribute.MasterViewType == TMasterViewType::Dynamic)
            return d->dynamicList(vAttribute, key, oDataObject);
        // Lists other than Dynamic must already be loaded by LoadMasterValues or
        // ReloadMasterWithFilter; otherwise this raises an error naming the attribute.
        if (!d->isHeld(key))
            throw Error(ErrorNumber::SystemError,
                        X::message("ErrorMessageCantFindMasterValue", vAttribute.Name));
        // Same mapping as LoadMasterValues: WithFilter and anything else read from the filter
        // cache.
        const CollectionW& cache =
            vAttribute.MasterViewType == TMasterViewType::UseCache       ? sharedCache()
            : vAttribute.MasterViewType == TMasterViewType::DontUseCache ? d->formCache
                                                                         : d->filterCache;
        return cache.Item(key).toObject<CollectionW>();
    });
}

void DataCache::setUseOneTimeMasterValueCache(bool value)
{
    trap(QStringLiteral("DataCache::UseOneTimeMasterValueCache"), [&] {
        d->useOneTimeCache = value;
        if (value)
            return;
        // Turning the cache off empties each held list and then the cache itself, so the next
        // Dynamic request reads afresh.
        for (const Variant& list : d->oneTimeCache)
            list.toObject<CollectionW>()->Clear();
        d->oneTimeCache.Clear();
    });
}

} // namespace kv
