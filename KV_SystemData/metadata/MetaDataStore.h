#pragma once

#include "StringIndex.h"

#include <QString>

#include <pugixml.hpp>

#include <memory>

namespace kv {
class CollectionW;
}

namespace kv::detail {

/// The process-wide metadata state every MetaData object shares.
struct MetaDataStore
{
    /// The merged metadata; empty until the first successful load.
    std::unique_ptr<pugi::xml_document> document = std::make_unique<pugi::xml_document>();
    /// Path of the application metadata file, for messages.
    QString applicationFilePath;
    /// Decimal checksum of the merged store, kept for the developer's "Calculate CRC".
    QString keptChecksum;
    /// The check left keptChecksum to be summed when asked for (or before an edit in memory
    /// or a reload changes what it is of).
    bool checksumPending = false;
    /// The CRC setting's value as it was before the check removed it.
    QString storedChecksum;
    /// Per enumeration name, the value texts and the ID texts, as string arrays.
    std::shared_ptr<CollectionW> enumValues;
    std::shared_ptr<CollectionW> enumIDs;
    /// The document's String elements by name; cleared whenever the document is replaced.
    StringIndex strings;

    static MetaDataStore& instance();
    /// Back to the state before the first load.
    void reset();
};

} // namespace kv::detail
