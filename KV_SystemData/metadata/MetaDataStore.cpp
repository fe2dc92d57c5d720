/*
 * Holds the one shared MetaDataStore, which instance() creates on first use; reset() gives a fresh
 * empty document and clears every other field.
 */
#include "MetaDataStore.h"

#include "CollectionW.h"

namespace kv::detail {

MetaDataStore& MetaDataStore::instance()
{
    static MetaDataStore store;
    return store;
}

void MetaDataStore::reset()
{
    document = std::make_unique<pugi::xml_document>();
    applicationFilePath.clear();
    keptChecksum.clear();
    checksumPending = false;
    storedChecksum.clear();
    enumValues.reset();
    enumIDs.reset();
    strings.clear();
}

} // namespace kv::detail
