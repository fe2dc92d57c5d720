#pragma once

#include "Checksum.h"
#include "kv_systemdata_export.h"

#include <QString>

#include <pugixml.hpp>

namespace kv {

/// A CRC setting next to the checksum of the document it protects.
struct CrcReading
{
    QString stored;
    QString computed;
    bool matches() const { return stored == computed; }
};

/// The CRC settings of metadata documents: reading, checking and writing them.
class KV_SYSTEMDATA_EXPORT MetaDataCrc
{
public:
    /// Takes the Value of the first /MetaStorage/Settings/Setting named "CRC" out of
    /// document and returns it with the checksum of the document's text without it.
    /// Raises ErrorMessageSettingNotFound when there is no such setting.
    static CrcReading take(pugi::xml_document& document, Checksum::Kind kind);
    /// Loads a metadata file as the store does and takes its CRC.
    static CrcReading ofFile(const QString& path, Checksum::Kind kind);
    /// Writes value into the CRC setting of a file, adding the setting when it is
    /// missing; the rest of the file keeps its layout and comments.
    static void write(const QString& path, const QString& value);
    /// Removes attribute from the first of nodes whose keyAttribute is keyValue.
    static void removeAttributeByValue(const std::vector<pugi::xml_node>& nodes,
                                       const char* keyAttribute, const QString& keyValue,
                                       const char* attribute);
};

} // namespace kv
