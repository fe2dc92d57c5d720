#include "MetaDataLoader.h"

#include "Common.h"
#include "MetaDataCrc.h"
#include "MetaDataSettings.h"
#include "MetaDataXml.h"

#include <ErrorTrap.h>

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::detail {

namespace {

using X = MetaDataXml;

/// One file of the merge and how it is merged.
struct Include
{
    QString path;
    /// The declared file name of an include after the first two.
    std::optional<QString> address;
    bool redefining = false;
    /// The file's content, parsed under a scratch element of the main document so that
    /// its elements move into place instead of being copied.
    pugi::xml_node content;
};

/// The lists an include contributes besides strings and settings, with their keys.
struct MergedList
{
    const char* element;
    const char* parentPath;
    const char* key;
};

constexpr MergedList mergedLists[] = {
    {"Item", "/MetaStorage/Menus/Menu", "Name"},
    {"Class", "/MetaStorage/Classes", "Name"},
    {"ClassView", "/MetaStorage/ClassViews", "ClassViewName"},
    {"Report", "/MetaStorage/Reports", "Name"},
    {"PrintForm", "/MetaStorage/PrintForms", "Name"},
};

const QString includesSource = QStringLiteral("prv_LoadXMLIncludes");

pugi::xml_node parentNode(pugi::xml_document& main, const QString& parentPath,
                          const QString& source)
{
    if (parentPath.isEmpty())
        return main;
    const X::Nodes parents = X::select(main, parentPath);
    if (parents.empty())
        X::raise("ErrorMessageXMLNodeNotFounded", parentPath, source);
    return parents.front();
}

QString elementPath(const QString& parentPath, const char* elementName)
{
    return parentPath + u'/' + QString::fromLatin1(elementName);
}

/// The main document's elements of one list by key, taken once before a redefinition.
/// A taken element is not found again; the first-match rule holds: an element without
/// the key that comes before the match raises.
class KeyIndex
{
public:
    KeyIndex(const X::Nodes& nodes, const char* key)
        : m_nodes(nodes)
        , m_key(key)
        , m_nextSameKey(nodes.size(), npos)
    {
        // Elements without the key keep an empty view without data.
        std::vector<std::string_view> keys(nodes.size());
        std::size_t total = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (const pugi::xml_attribute attribute = nodes[i].attribute(key)) {
                keys[i] = attribute.value();
                total += keys[i].size();
            }
        }
        // One copy of all keys, so that none depends on an element that a redefinition
        // removes.
        m_keys.reserve(total);
        m_first.reserve(nodes.size());
        for (std::size_t i = nodes.size(); i-- > 0;) {
            if (!keys[i].data()) {
                m_firstKeyless = i;
                continue;
            }
            const std::size_t start = m_keys.size();
            m_keys.append(keys[i]);
            auto [entry, added] =
                m_first.try_emplace(std::string_view(m_keys).substr(start, keys[i].size()), i);
            if (!added) {
                m_nextSameKey[i] = entry->second;
                entry->second = i;
            }
        }
    }

    pugi::xml_node takeFirst(const char* value)
    {
        const auto found = m_first.find(std::string_view(value));
        const std::size_t at = found == m_first.end() ? npos : found->second;
        if (m_firstKeyless < at)
            X::raise("ErrorMessageXMLAttributeNotFound",
                     QString::fromLatin1(m_key) + QStringLiteral(", Value: ") + X::text(value),
                     QStringLiteral("MetaData::prv_GetXMLNodeByAttributeValue"));
        if (at == npos)
            return {};
        found->second = m_nextSameKey[at];
        return m_nodes[at];
    }

private:
    static constexpr std::size_t npos = std::size_t(-1);
    X::Nodes m_nodes;
    const char* m_key;
    std::string m_keys;
    /// Per key (a view into m_keys), the position of the first element not yet taken
    /// (npos when all are).
    std::unordered_map<std::string_view, std::size_t> m_first;
    std::vector<std::size_t> m_nextSameKey;
    std::size_t m_firstKeyless = npos;
};

/// File and kind of the include at position k of the include list.
Include describe(const pugi::xml_document& main, const QStringList& names, qsizetype k,
                 const MetaDataLoader::Folders& folders)
{
    Include include;
    if (k == 0) {
        include.path = folders.start + QStringLiteral("/System.xml");
        return include;
    }
    if (k == 1) {
        include.path = folders.application + QStringLiteral("/Localization.xml");
        include.redefining = true;
        return include;
    }
    const QString section = QStringLiteral("Includes/Include");
    const QString type = MetaDataSettings::value(main, names[k], section, QStringLiteral("Type"));
    const QString address =
        MetaDataSettings::value(main, names[k], section, QStringLiteral("Address"));
    include.path = folders.application + u'/' + address;
    include.address = address;
    include.redefining = type == QLatin1String("MetaDataRedifinition");
    return include;
}

void checkAddress(const Include& include)
{
    if (include.address && include.address->trimmed().isEmpty())
        Common::RaiseError(QStringLiteral("XML attribute not found or is empty. Section:") +
                               QStringLiteral("Includes/Include Attribute: Address"),
                           includesSource);
}

/// Parses an include's file under a new scratch element of the main document.
bool loadContent(pugi::xml_document& main, Include& include, QString& problem)
{
    if (!QFileInfo(include.path).isFile())
        return false;
    const std::optional<QByteArray> text = X::readFile(include.path, &problem);
    if (!text)
        return false;
    include.content = main.append_child("kv.include");
    if (!include.content.append_buffer(text->constData(), std::size_t(text->size()), X::ParseFlags,
                                       pugi::encoding_utf8))
        return false;
    // As a document of its own, the file needs an element at the top.
    return bool(include.content.find_child(
        [](const pugi::xml_node& node) { return node.type() == pugi::node_element; }));
}

void mergeStrings(pugi::xml_document& main, const Include& include)
{
    const QString strings = QStringLiteral("/MetaStorage/Strings");
    if (include.redefining)
        MetaDataLoader::redefineNodes(main, include.content, "String", strings, "Name");
    else
        MetaDataLoader::appendNodes(main, include.content, "String", strings, false);
}

void mergeRest(pugi::xml_document& main, const Include& include, bool redefining)
{
    for (const MergedList& list : mergedLists) {
        const QString parentPath = QString::fromLatin1(list.parentPath);
        if (redefining)
            MetaDataLoader::redefineNodes(main, include.content, list.element, parentPath,
                                          list.key);
        else
            MetaDataLoader::appendNodes(main, include.content, list.element, parentPath, false);
    }
    // Settings of the application file win over those of any include.
    MetaDataLoader::appendNodes(main, include.content, "Setting",
                                QStringLiteral("/MetaStorage/Settings"), true);
}

} // namespace

void MetaDataLoader::checkSystemXmlCrc(const QString& path)
{
    trap(QStringLiteral("MetaData::prv_CheckSystemXMLCRC"), [&] {
        const QString source = QStringLiteral("prv_CheckSystemXMLCRC");
        pugi::xml_document document;
        QString problem;
        if (!X::loadFile(document, path, &problem))
            Common::RaiseError(
                X::loadError(QStringLiteral("Error to loading file: "), path, problem), source);
        if (!MetaDataCrc::take(document, Checksum::Kind::System).matches())
            Common::RaiseError(
                QStringLiteral("System CRC not correct, please don't change system.xml!"), source);
    });
}

std::unique_ptr<pugi::xml_document> MetaDataLoader::load(const Folders& folders)
{
    checkSystemXmlCrc(folders.start + QStringLiteral("/System.xml"));
    auto main = std::make_unique<pugi::xml_document>();
    const QString path = folders.application + QStringLiteral("/Information.xml");
    QString problem;
    const bool loaded = folders.applicationText
                            ? X::parseFile(*main, *folders.applicationText, &problem)
                            : X::loadFile(*main, path, &problem);
    if (!loaded)
        Common::RaiseError(X::loadError(QStringLiteral("Error to loading file: "), path, problem),
                           QStringLiteral("Initialize"));
    loadIncludes(*main, folders);
    return main;
}

void MetaDataLoader::loadIncludes(pugi::xml_document& main, const Folders& folders)
{
    QString currentFile;
    const auto describeError = [&](const Error& e) {
        return e.description() + QStringLiteral(" File name = ") + currentFile;
    };
    X::trapAs(QStringLiteral("MetaData::prv_LoadXMLIncludes"), describeError, [&] {
        currentFile = folders.application + QStringLiteral("/Information.xml");
        appendNodes(main, pugi::xml_node(), "String", QStringLiteral("/MetaStorage/Strings"),
                    false);
        const QStringList names =
            MetaDataSettings::names(main, QStringLiteral("Includes/Include"), true);
        std::vector<Include> includes;
        const QString mainFile = currentFile;
        for (qsizetype k = 0; k < names.size(); ++k) {
            // The declarations of an include are read from the main file.
            currentFile = mainFile;
            Include include = describe(main, names, k, folders);
            currentFile = include.path;
            checkAddress(include);
            QString problem;
            if (!loadContent(main, include, problem))
                Common::RaiseError(
                    X::loadError(QStringLiteral("Failed to loading file: "), include.path, problem),
                    includesSource);
            mergeStrings(main, include);
            includes.push_back(std::move(include));
        }
        for (qsizetype k = 0; k < qsizetype(includes.size()); ++k) {
            const Include& include = includes[std::size_t(k)];
            currentFile = include.path;
            // The localisation redefines strings only; the rest of it appends.
            mergeRest(main, include, k != 1 && include.redefining);
        }
        for (const Include& include : includes)
            main.remove_child(include.content);
    });
}

void MetaDataLoader::appendNodes(pugi::xml_document& main, const pugi::xml_node& source,
                                 const char* elementName, const QString& parentPath, bool onlyNew)
{
    const QString path = elementPath(parentPath, elementName);
    const X::Nodes sources = X::select(source, QStringView(path).mid(1));
    pugi::xml_node parent = parentNode(main, parentPath, QStringLiteral("prv_AppendNodes"));
    for (const pugi::xml_node& node : sources) {
        if (onlyNew && X::findByAttribute(X::select(main, path), "Name", X::value(node, "Name")))
            continue;
        parent.append_move(node);
    }
}

void MetaDataLoader::redefineNodes(pugi::xml_document& main, const pugi::xml_node& source,
                                   const char* elementName, const QString& parentPath,
                                   const char* keyAttribute)
{
    const QString path = elementPath(parentPath, elementName);
    const X::Nodes sources = X::select(source, QStringView(path).mid(1));
    pugi::xml_node parent = parentNode(main, parentPath, QStringLiteral("prv_RedefineNodes"));
    if (sources.empty())
        return;
    KeyIndex listed(X::select(main, path), keyAttribute);
    for (const pugi::xml_node& node : sources) {
        if (pugi::xml_node replaced = listed.takeFirst(node.attribute(keyAttribute).value()))
            replaced.parent().remove_child(replaced);
        parent.append_move(node);
    }
}

} // namespace kv::detail
