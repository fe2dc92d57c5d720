#include "MetaDataCrc.h"

#include "Common.h"
#include "MetaDataSettings.h"
#include "MetaDataXml.h"

#include <QFile>

namespace kv {

using detail::MetaDataXml;

namespace {

const QString settingsPath = QStringLiteral("/MetaStorage/Settings/Setting");

/// Everything a person may have put in the file, so that writing it back loses nothing.
constexpr unsigned KeepAllFlags = pugi::parse_full | pugi::parse_ws_pcdata;

[[noreturn]] void failToLoad(const QString& path)
{
    Common::RaiseError(QStringLiteral("Error to loading file: ") + path,
                       QStringLiteral("MetaDataCrc"));
}

/// The CRC setting of a document, created at the end of Settings when missing.
pugi::xml_node crcSetting(pugi::xml_document& document, const QString& path)
{
    for (const pugi::xml_node& setting : MetaDataXml::select(document, settingsPath)) {
        if (QLatin1String(setting.attribute("Name").value()) == QLatin1String("CRC"))
            return setting;
    }
    pugi::xml_node root = document.child("MetaStorage");
    if (!root)
        failToLoad(path);
    pugi::xml_node settings = root.child("Settings");
    if (!settings)
        settings = root.append_child("Settings");
    pugi::xml_node setting = settings.append_child("Setting");
    setting.append_attribute("Name") = "CRC";
    return setting;
}

} // namespace

CrcReading MetaDataCrc::take(pugi::xml_document& document, Checksum::Kind kind)
{
    CrcReading reading;
    reading.stored = detail::MetaDataSettings::value(document, QStringLiteral("CRC"));
    removeAttributeByValue(MetaDataXml::select(document, settingsPath), "Name",
                           QStringLiteral("CRC"), "Value");
    const QString text = QString::fromStdString(MetaDataXml::serialise(document));
    reading.computed = QString::number(Checksum::compute(kind, text));
    return reading;
}

CrcReading MetaDataCrc::ofFile(const QString& path, Checksum::Kind kind)
{
    pugi::xml_document document;
    if (!MetaDataXml::loadFile(document, path))
        failToLoad(path);
    return take(document, kind);
}

void MetaDataCrc::write(const QString& path, const QString& value)
{
    pugi::xml_document document;
    const QByteArray name = QFile::encodeName(path);
    if (!document.load_file(name.constData(), KeepAllFlags))
        failToLoad(path);
    pugi::xml_node setting = crcSetting(document, path);
    pugi::xml_attribute attribute = setting.attribute("Value");
    if (!attribute)
        attribute = setting.append_attribute("Value");
    attribute.set_value(MetaDataXml::utf8(value).c_str());
    if (!document.save_file(name.constData(), "", pugi::format_raw | pugi::format_no_declaration))
        Common::RaiseError(QStringLiteral("Failed to write file: ") + path,
                           QStringLiteral("MetaDataCrc"));
}

void MetaDataCrc::removeAttributeByValue(const std::vector<pugi::xml_node>& nodes,
                                         const char* keyAttribute, const QString& keyValue,
                                         const char* attribute)
{
    const std::string wanted = MetaDataXml::utf8(keyValue);
    for (pugi::xml_node node : nodes) {
        const pugi::xml_attribute key = node.attribute(keyAttribute);
        if (!key)
            MetaDataXml::raise("ErrorMessageXMLAttributeNotFound",
                               QString::fromLatin1(keyAttribute),
                               QStringLiteral("MetaData::prv_RemoveXMLAttributeByValue"));
        if (wanted == key.value()) {
            node.remove_attribute(attribute);
            return;
        }
    }
}

} // namespace kv
