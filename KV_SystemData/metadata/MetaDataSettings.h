#pragma once

#include <QString>
#include <QStringList>

#include <pugixml.hpp>

namespace kv::detail {

/// Reads /MetaStorage/Settings of any metadata document: the store or a file being
/// checked or merged.
class MetaDataSettings
{
public:
    /// Attribute attribute of the first item named name in the section ("" when the item
    /// lacks it); raises ErrorMessageSettingNotFound when there is no such item.
    static QString value(const pugi::xml_node& document, const QString& name,
                         const QString& section = QStringLiteral("Setting"),
                         const QString& attribute = QStringLiteral("Value"));
    /// The Names of the section's items. With includes the list starts with "System" and
    /// "Localization"; without, an empty section is an error.
    static QStringList names(const pugi::xml_node& document, const QString& section, bool includes);
    static QString sectionPath(const QString& section);
};

} // namespace kv::detail
