#pragma once

#include "Checksum.h"
#include "kv_systemdata_export.h"

#include <QByteArray>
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
    /// The first half of take: the CRC setting's value, removed from the document.
    static QString takeStored(pugi::xml_document& document);
    /// Loads a metadata file as the store does and takes its CRC.
    static CrcReading ofFile(const QString& path, Checksum::Kind kind);
    /// The same for the bytes of a file; path names it in messages.
    static CrcReading ofText(const QByteArray& bytes, const QString& path, Checksum::Kind kind);
    /// The application's merged metadata, as MetaData::Initialize merges it from the two
    /// metadata folders, with informationXml in place of the bytes of Information.xml.
    static CrcReading ofApplication(const QString& applicationFolder, const QString& startFolder,
                                    const QByteArray& informationXml);

    /// Writes value into the CRC setting of a file, adding the setting when it is
    /// missing; everything else keeps its bytes, and the file its encoding. The new file
    /// replaces the old one by a rename, so a failure leaves the file as it was.
    static void write(const QString& path, const QString& value);
    /// The bytes of a file with value in its CRC setting, as write would store them.
    /// Raises, naming path, for bytes that are not valid in the file's encoding or would
    /// not be written back exactly as they are, and for a file that is not metadata.
    static QByteArray withValue(const QByteArray& bytes, const QString& path, const QString& value);
    /// Reads a whole file; raises naming it when it cannot be read.
    static QByteArray readBytes(const QString& path);
    /// Replaces a file by bytes through a temporary file and a rename.
    static void saveBytes(const QString& path, const QByteArray& bytes);
    /// Removes attribute from the first of nodes whose keyAttribute is keyValue.
    static void removeAttributeByValue(const std::vector<pugi::xml_node>& nodes,
                                       const char* keyAttribute, const QString& keyValue,
                                       const char* attribute);
};

} // namespace kv
