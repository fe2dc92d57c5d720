/*
 * Reads settings out of a metadata document's /MetaStorage/Settings tree: sectionPath turns a
 * section name into an element path, and value and names select that path's items through
 * MetaDataXml and read their attributes.
 */
#include "MetaDataSettings.h"

#include "MetaDataXml.h"

namespace kv::detail {

QString MetaDataSettings::sectionPath(const QString& section)
{
    // Trimming makes " Setting " and "Setting" reach the same path; e.g. "Setting" gives
    // /MetaStorage/Settings/Setting, while a blank section selects the Settings elements
    // themselves.
    const QString trimmed = section.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("/MetaStorage/Settings");
    return QStringLiteral("/MetaStorage/Settings/") + trimmed;
}

QString MetaDataSettings::value(const pugi::xml_node& document, const QString& name,
                                const QString& section, const QString& attribute)
{
    const MetaDataXml::Nodes items = MetaDataXml::select(document, sectionPath(section));
    const pugi::xml_node item = MetaDataXml::findByAttribute(items, "Name", name);
    if (!item)
        MetaDataXml::raise("ErrorMessageSettingNotFound", QStringLiteral(" <") + name + u'>',
                           QStringLiteral("GetSetting"));
    return MetaDataXml::value(item, MetaDataXml::utf8(attribute).c_str());
}

QStringList MetaDataSettings::names(const pugi::xml_node& document, const QString& section,
                                    bool includes)
{
    const QString path = sectionPath(section);
    // Only the includes form lets an empty section through, since its list already starts with two
    // entries; the other form raises under GetSettingsNameArray.
    const MetaDataXml::Nodes items =
        includes
            ? MetaDataXml::select(document, path)
            : MetaDataXml::selectRequired(document, path, QStringLiteral("GetSettingsNameArray"));
    QStringList names;
    if (includes)
        names << QStringLiteral("System") << QStringLiteral("Localization");
    for (const pugi::xml_node& item : items)
        names << MetaDataXml::value(item, "Name");
    return names;
}

} // namespace kv::detail
