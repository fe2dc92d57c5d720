#include "MetaDataLoader.h"

#include "Common.h"
#include "MetaDataCrc.h"
#include "MetaDataSettings.h"
#include "MetaDataXml.h"

#include <ErrorTrap.h>

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <functional>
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

/// The elements at parentPath (the document for an empty path); raises when there is none.
X::Nodes parentNodes(pugi::xml_document& main, const QString& parentPath, const QString& source)
{
    if (parentPath.isEmpty())
        return {main};
    X::Nodes parents = X::select(main, parentPath);
    if (parents.empty())
        X::raise("ErrorMessageXMLNodeNotFounded", parentPath, source);
    return parents;
}

/// Where the elements of a list are appended: the first element at parentPath.
pugi::xml_node parentNode(pugi::xml_document& main, const QString& parentPath,
                          const QString& source)
{
    return parentNodes(main, parentPath, source).front();
}

/// Lets a map keyed by std::string be searched with a string_view.
struct StringHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>()(text);
    }
};

QString elementPath(const QString& parentPath, const char* elementName)
{
    return parentPath + u'/' + QString::fromLatin1(elementName);
}

/// The main document's elements of one list, looked up by key while a redefinition
/// replaces some of them. The list is read only as far as a lookup needs (the elements of a
/// large application are far apart in memory, and a redefinition usually names few of
/// them), and as it stood before the redefinition: elements appended meanwhile are not
/// found. A taken element is not found again. The first-match rule holds: an element
/// without the key that comes before the match raises, as does one anywhere when nothing
/// matches.
class KeyIndex
{
public:
    /// parents: the lists' parent elements in document order; elements are appended to the
    /// first.
    KeyIndex(X::Nodes parents, const char* element, const char* key)
        : m_parents(std::move(parents))
        , m_element(element)
        , m_key(key)
    {
        if (!m_parents.empty())
            m_lastOfFirst = lastChild(m_parents.front());
        if (m_lastOfFirst)
            m_cursor = m_parents.front().first_child();
        else
            moveToParent(1);
    }

    pugi::xml_node takeFirst(const char* value)
    {
        const auto found = m_untaken.find(std::string_view(value));
        if (found != m_untaken.end() && found->second.first != npos) {
            const Entry& entry = m_entries[found->second.first];
            if (m_firstKeyless < entry.position)
                raiseKeyless(value);
            found->second.first = entry.nextSameKey;
            return entry.node;
        }
        if (m_firstKeyless != npos)
            raiseKeyless(value);
        while (const pugi::xml_node node = advance()) {
            const pugi::xml_attribute attribute = node.attribute(m_key);
            if (!attribute) {
                m_firstKeyless = m_scanned - 1;
                raiseKeyless(value);
            }
            if (std::strcmp(attribute.value(), value) == 0)
                return node;
            keep(attribute.value(), node);
        }
        return {};
    }

private:
    static constexpr std::size_t npos = std::size_t(-1);

    struct Entry
    {
        pugi::xml_node node;
        std::size_t position;
        std::size_t nextSameKey = npos;
    };

    /// First and last untaken entry of one key.
    struct Chain
    {
        std::size_t first = npos;
        std::size_t last = npos;
    };

    void keep(const char* key, const pugi::xml_node& node)
    {
        const std::size_t at = m_entries.size();
        m_entries.push_back(Entry{node, m_scanned - 1});
        Chain& chain = m_untaken[key];
        if (chain.first == npos)
            chain.first = at;
        else
            m_entries[chain.last].nextSameKey = at;
        chain.last = at;
    }

    pugi::xml_node lastChild(const pugi::xml_node& parent) const
    {
        for (pugi::xml_node node = parent.last_child(); node; node = node.previous_sibling()) {
            if (std::strcmp(node.name(), m_element) == 0)
                return node;
        }
        return {};
    }

    /// The next element of the list as it stood, or a null node after its last.
    pugi::xml_node advance()
    {
        for (;;) {
            if (m_ahead == m_window.size() && !fillWindow())
                return {};
            const pugi::xml_node node = m_window[m_ahead++];
            if (std::strcmp(node.name(), m_element) == 0) {
                ++m_scanned;
                return node;
            }
        }
    }

    /// Takes the next few children of the parents (each one's successor now, before a
    /// redefinition can remove it), asking the processor to fetch the name and attributes
    /// of each while the walk goes on: the elements of a large list lie far apart.
    bool fillWindow()
    {
        m_window.clear();
        m_ahead = 0;
        while (m_cursor && m_window.size() < Window) {
            m_window.push_back(m_cursor);
            __builtin_prefetch(m_cursor.name());
            __builtin_prefetch(m_cursor.first_attribute().internal_object());
            if (m_parent == 0 && m_cursor == m_lastOfFirst)
                moveToParent(1);
            else if (!(m_cursor = m_cursor.next_sibling()))
                moveToParent(m_parent + 1);
        }
        return !m_window.empty();
    }

    void moveToParent(std::size_t index)
    {
        for (m_parent = index; m_parent < m_parents.size(); ++m_parent) {
            if ((m_cursor = m_parents[m_parent].first_child()))
                return;
        }
        m_cursor = pugi::xml_node();
    }

    [[noreturn]] void raiseKeyless(const char* value) const
    {
        X::raise("ErrorMessageXMLAttributeNotFound",
                 QString::fromLatin1(m_key) + QStringLiteral(", Value: ") + X::text(value),
                 QStringLiteral("MetaData::prv_GetXMLNodeByAttributeValue"));
        Q_UNREACHABLE();
    }

    X::Nodes m_parents;
    const char* m_element;
    const char* m_key;
    /// The last element of the first parent before anything was appended to it.
    pugi::xml_node m_lastOfFirst;
    std::size_t m_parent = 0;
    /// The next child to take into the window, of any name.
    pugi::xml_node m_cursor;
    static constexpr std::size_t Window = 16;
    std::vector<pugi::xml_node> m_window;
    std::size_t m_ahead = 0;
    std::size_t m_scanned = 0;
    /// Elements read but not taken, by key, in document order.
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, Chain, StringHash, std::equal_to<>> m_untaken;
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
    include.content = main.append_child("kv.include");
    if (!X::appendFile(include.content, include.path, &problem))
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
    X::Nodes parents = parentNodes(main, parentPath, QStringLiteral("prv_RedefineNodes"));
    pugi::xml_node parent = parents.front();
    if (sources.empty())
        return;
    KeyIndex listed(std::move(parents), elementName, keyAttribute);
    for (const pugi::xml_node& node : sources) {
        if (pugi::xml_node replaced = listed.takeFirst(node.attribute(keyAttribute).value()))
            replaced.parent().remove_child(replaced);
        parent.append_move(node);
    }
}

} // namespace kv::detail
