#pragma once

#include "kv_systemdata_export.h"
#include <MetaDataRecords.h>

#include <Variant.h>

#include <QObject>
#include <QString>

#include <memory>

namespace kv {

class CollectionW;

/// The lists of choices of reference attributes (ProgID "KV_SystemData.DataCache"),
/// loaded through the data service's GetMasterRecordset and kept by MasterViewType:
/// UseCache lists once per process (shared by every DataCache), DontUseCache lists once
/// per DataCache, WithFilter lists again whenever their filter changes, Dynamic lists on
/// every request or once while the one-time cache is on.
///
/// A list is a CollectionW of TMasterValue records keyed "key" & ID, in the order of the
/// rows. The cache key of an attribute is its MasterViewName, else its MasterClassName;
/// WithFilter adds the attribute's Name. Every failure is recorded with the member's
/// source and raised as a kv::Error.
class KV_SYSTEMDATA_EXPORT DataCache : public QObject
{
    Q_OBJECT

public:
    explicit DataCache(QObject* parent = nullptr);
    /// Empties the form and one-time caches; the shared cache stays.
    ~DataCache() override;

    /// Prepares the lists of every Reference and ReferenceSet attribute of a collection of
    /// TClassAttribute records that is not a head reference. UseCache and DontUseCache
    /// lists already held are not read again; WithFilter lists are reloaded with the
    /// attribute's Value as filter (-1 when Null); Dynamic lists are left to
    /// GetMasterValues. vFilterValue is not used.
    void LoadMasterValues(const QString& sClassName,
                          const std::shared_ptr<CollectionW>& vAttributesProperty,
                          QObject* oDataObject = nullptr,
                          const Variant& vFilterValue = Variant::missing());
    /// Reads one WithFilter list again with a filter value, replacing the held one.
    void ReloadMasterWithFilter(const QString& sClassName, const TClassAttribute& vAttribute,
                                QObject* oDataObject = nullptr,
                                const Variant& vFilterValue = Variant::missing());
    /// The list of one attribute. Lists of UseCache, DontUseCache and WithFilter
    /// attributes must have been loaded before; Dynamic lists are read from the master
    /// class here.
    std::shared_ptr<CollectionW> GetMasterValues(const TClassAttribute& vAttribute,
                                                 QObject* oDataObject = nullptr);
    /// True keeps each Dynamic list read from now on until it is set to False again, which
    /// clears those lists and forgets them.
    void setUseOneTimeMasterValueCache(bool value);

    /// Empties the cache shared by the whole process. For test fixtures only.
    static void resetSharedCacheForTests();

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
