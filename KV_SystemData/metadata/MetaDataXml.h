#pragma once

#include "Checksum.h"

#include <Error.h>
#include <ErrorTrap.h>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::detail {

/// Small pieces every metadata reader shares: element selection by path, first-match
/// lookup, attribute texts, the one serialisation and error texts from system strings.
class MetaDataXml
{
public:
    using Nodes = std::vector<pugi::xml_node>;

    /// How every metadata file is parsed: comments, declarations and blank text dropped.
    static constexpr unsigned ParseFlags = pugi::parse_default;
    /// The one serialisation of a checksum: raw, no indentation, no declaration.
    static constexpr unsigned RawFormat = pugi::format_raw | pugi::format_no_declaration;

    static QString text(const char* utf8) { return QString::fromUtf8(utf8); }
    static std::string utf8(const QString& text) { return text.toStdString(); }

    /// The text of a metadata file as UTF-8, read in its own encoding (MetaDataEncoding);
    /// nothing when the file cannot be read, and problem then says why when its bytes
    /// are the cause.
    static std::optional<QByteArray> readFile(const QString& path, QString* problem = nullptr);
    /// Loads a metadata file; false when it is missing, not readable in its encoding or
    /// not well-formed.
    static bool loadFile(pugi::xml_document& document, const QString& path,
                         QString* problem = nullptr);
    /// Parses a metadata file as loadFile does, into parent (as pugixml's append_buffer).
    static bool appendFile(pugi::xml_node& parent, const QString& path, QString* problem = nullptr);
    /// Parses the bytes of a metadata file as loadFile does.
    static bool parseFile(pugi::xml_document& document, const QByteArray& bytes,
                          QString* problem = nullptr);
    /// prefix and path, and the problem after them when there is one.
    static QString loadError(const QString& prefix, const QString& path, const QString& problem);
    /// Parses an XML fragment; false when it is not well-formed.
    static bool parseFragment(pugi::xml_document& document, const QString& xml);
    static std::string serialise(const pugi::xml_node& node, bool indent = false);
    /// The checksum of node's raw serialisation, computed while it is written.
    static std::int32_t checksum(const pugi::xml_node& node, Checksum::Kind kind);

    /// The elements a "/"-separated path of element names selects, in document order.
    /// A path that starts with "/" starts at the document, any other at context.
    static Nodes select(const pugi::xml_node& context, QStringView path);
    /// As select, but a path that selects nothing raises ErrorMessageXMLNodeNotFounded.
    static Nodes selectRequired(const pugi::xml_node& context, const QString& path,
                                const QString& source);

    /// The first node whose attribute key equals value exactly, or a null node. A node
    /// without the attribute met on the way raises ErrorMessageXMLAttributeNotFound.
    static pugi::xml_node findByAttribute(const Nodes& nodes, const char* key,
                                          const QString& value);
    /// As findByAttribute, giving the position in nodes or -1.
    static std::ptrdiff_t indexByAttribute(const Nodes& nodes, const char* key,
                                           const QString& value);

    /// The attribute's text, or nothing when the node lacks it.
    static std::optional<QString> attribute(const pugi::xml_node& node, const char* name);
    /// The attribute's text, or fallback when the node lacks it.
    static QString value(const pugi::xml_node& node, const char* name,
                         const QString& fallback = {});
    static QString trimmedValue(const pugi::xml_node& node, const char* name,
                                const QString& fallback = {})
    {
        return value(node, name, fallback).trimmed();
    }

    /// The system string of key followed by suffix.
    static QString message(const char* key, const QString& suffix = {});
    /// Records message(key, suffix) under source and raises it.
    [[noreturn]] static void raise(const char* key, const QString& suffix, const QString& source);

    /// Runs body; an error leaving it is recorded with the text describe(error) under
    /// source and raised again, keeping its significance.
    template <class Describe, class Body>
    static decltype(auto) trapAs(const QString& source, Describe&& describe, Body&& body)
    {
        try {
            return std::forward<Body>(body)();
        } catch (...) {
            const Error error = kv::currentError();
            raiseAs(error, describe(error), source);
        }
    }

private:
    [[noreturn]] static void raiseAs(const Error& error, const QString& description,
                                     const QString& source);
};

} // namespace kv::detail
