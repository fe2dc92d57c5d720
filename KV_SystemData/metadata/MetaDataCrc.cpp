#include "MetaDataCrc.h"

#include "Common.h"
#include "MetaDataSettings.h"
#include "MetaDataXml.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <optional>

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

/// End of the start tag that begins at from: the first ">" outside quotes, or -1.
qsizetype tagEnd(const QByteArray& text, qsizetype from)
{
    char quote = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

/// The file's text with the Value of the setting's start tag set, or nothing when the
/// tag cannot be found where the parser saw it.
std::optional<QByteArray> withCrcValue(const QByteArray& text, const pugi::xml_node& setting,
                                       const QString& value)
{
    // The parser reports where the element's name starts, just after its "<".
    const qsizetype begin = qsizetype(setting.offset_debug()) - 1;
    if (begin < 0 || !text.mid(begin).startsWith("<Setting"))
        return std::nullopt;
    const qsizetype end = tagEnd(text, begin);
    if (end < 0)
        return std::nullopt;
    QString tag = QString::fromUtf8(text.mid(begin, end - begin));
    const QString attribute = QStringLiteral(" Value=\"") + value.toHtmlEscaped() + u'"';
    static const QRegularExpression existing(
        QStringLiteral("\\sValue\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    if (tag.contains(existing)) {
        tag.replace(existing, attribute);
    } else {
        const qsizetype at = tag.endsWith(u'/') ? tag.size() - 1 : tag.size();
        tag.insert(at, attribute);
    }
    return text.left(begin) + tag.toUtf8() + text.mid(end);
}

void saveBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Common::RaiseError(QStringLiteral("Failed to write file: ") + path,
                           QStringLiteral("MetaDataCrc"));
}

} // namespace

CrcReading MetaDataCrc::take(pugi::xml_document& document, Checksum::Kind kind)
{
    CrcReading reading;
    reading.stored = detail::MetaDataSettings::value(document, QStringLiteral("CRC"));
    removeAttributeByValue(MetaDataXml::select(document, settingsPath), "Name",
                           QStringLiteral("CRC"), "Value");
    reading.computed = QString::number(MetaDataXml::checksum(document, kind));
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failToLoad(path);
    QByteArray text = file.readAll();
    file.close();
    pugi::xml_document document;
    if (!document.load_buffer(text.constData(), std::size_t(text.size()), KeepAllFlags,
                              pugi::encoding_utf8))
        failToLoad(path);
    pugi::xml_node setting = crcSetting(document, path);
    // An edit of the tag's text keeps every other byte of the file as it was.
    if (std::optional<QByteArray> edited = withCrcValue(text, setting, value)) {
        saveBytes(path, *edited);
        return;
    }
    pugi::xml_attribute attribute = setting.attribute("Value");
    if (!attribute)
        attribute = setting.append_attribute("Value");
    attribute.set_value(MetaDataXml::utf8(value).c_str());
    saveBytes(path, QByteArray::fromStdString(MetaDataXml::serialise(document)));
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
