#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <optional>

namespace kv::detail {

/// Loads the metadata files and merges them into one document.
class MetaDataLoader
{
public:
    /// Where the files are: the application's and the framework's metadata folders.
    struct Folders
    {
        QString application;
        QString start;
        /// The bytes to read in place of the application's Information.xml, if any.
        std::optional<QByteArray> applicationText;
    };

    /// The framework file must carry the CRC of its own text.
    static void checkSystemXmlCrc(const QString& path);
    /// The application file with the framework file, the localisation and the includes
    /// merged into it.
    static std::unique_ptr<pugi::xml_document> load(const Folders& folders);
    static void loadIncludes(pugi::xml_document& main, const Folders& folders);

    /// Moves every element at parentPath/elementName below source (the scratch element
    /// holding an include) to the end of the main document's parentPath; with onlyNew,
    /// elements whose Name the main document has stay behind.
    static void appendNodes(pugi::xml_document& main, const pugi::xml_node& source,
                            const char* elementName, const QString& parentPath, bool onlyNew);
    /// Replaces the main document's elements by the source elements of the same key, which
    /// move to the end; a key that matches nothing appends.
    static void redefineNodes(pugi::xml_document& main, const pugi::xml_node& source,
                              const char* elementName, const QString& parentPath,
                              const char* keyAttribute);
};

} // namespace kv::detail
