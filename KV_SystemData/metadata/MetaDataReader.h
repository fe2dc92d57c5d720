#pragma once

#include <MetaDataRecords.h>

#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace kv {
class CollectionW;
}

namespace kv::detail {

/// Turns metadata elements into records. Content errors are raised as kv::Error with
/// the texts the accessors report; the accessor that asked adds its source.
class MetaDataReader
{
public:
    using Nodes = std::vector<pugi::xml_node>;

    static TClassProperties classProperties(const pugi::xml_node& element, const QString& name);
    /// TClassAttribute records keyed by Name; errors carry the attribute loader's source.
    static std::shared_ptr<CollectionW> attributes(const Nodes& elements);
    static TClassAttribute attribute(const pugi::xml_node& element);
    /// TClassDetail records of a class, keyed by ClassName.
    static std::shared_ptr<CollectionW> details(const pugi::xml_node& classElement);
    /// TPrintFormReference records of a class, keyed by PrintFormName.
    static std::shared_ptr<CollectionW> printFormReferences(const pugi::xml_node& classElement);

    static TClassView classView(const pugi::xml_node& element, const QString& name);
    /// The first child element named elementName as a query; WhereConditions stays null
    /// without one.
    static TQuery query(const pugi::xml_node& owner, const char* elementName = "Query");

    static TReport report(const pugi::xml_node& element, const QString& name);
    static TPrintForm printForm(const pugi::xml_node& element, const QString& name);

    /// The Item children of parent as TMenuItem records keyed by Name, nested to any
    /// depth; errors carry the menu loader's source.
    static std::shared_ptr<CollectionW> menuItems(const pugi::xml_node& parent);

    /// "True" or "False" in any case; anything else is false; fallback when absent.
    static bool booleanValue(const pugi::xml_node& element, const char* name, bool fallback);
    /// A whole number that is not negative; fallback for anything else or when absent.
    static std::int32_t nonNegativeValue(const pugi::xml_node& element, const char* name,
                                         std::int32_t fallback);
    static std::optional<TAttributeDataType> dataType(const QString& text);
};

} // namespace kv::detail
