/*
 * Reads, checks and rewrites the CRC setting of metadata documents. The reading side (take,
 * ofFile, ofText, ofApplication) loads or merges a document, pulls the Value of the first Setting
 * named "CRC" out of it through takeStored, and then checksums what is left, so the stored value
 * never feeds its own checksum. The writing side works on raw bytes. withValue decodes the file
 * and refuses it unless encoding the text again gives the same bytes. It finds the CRC setting's
 * start tag through the parser's offsets, edits only that tag's text, parses the result again to
 * confirm the value, and encodes it back; write then replaces the file through QSaveFile.
 */
#include "MetaDataCrc.h"

#include "Common.h"
#include "MetaDataEncoding.h"
#include "MetaDataLoader.h"
#include "MetaDataSettings.h"
#include "MetaDataXml.h"

#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>
#include <optional>
#include <utility>

namespace kv {

using detail::MetaDataEncoding;
using detail::MetaDataXml;

namespace {

const QString settingsPath = QStringLiteral("/MetaStorage/Settings/Setting");
const QString crcSource = QStringLiteral("MetaDataCrc");

/// Everything a person may have put in the file, so that writing it back loses nothing.
constexpr unsigned KeepAllFlags = pugi::parse_full | pugi::parse_ws_pcdata;

[[noreturn]] void failToLoad(const QString& path)
{
    Common::RaiseError(QStringLiteral("Error to loading file: ") + path, crcSource);
}

[[noreturn]] void failToEdit(const QString& path)
{
    Common::RaiseError(QStringLiteral("Cannot place the CRC setting in file: ") + path, crcSource);
}

/// The first CRC setting of a document, or a null node.
pugi::xml_node crcSetting(const pugi::xml_document& document)
{
    // The name comparison is exact and byte-wise, so a setting named "crc" is not taken for the
    // CRC setting.
    for (const pugi::xml_node& setting : MetaDataXml::select(document, settingsPath)) {
        if (QLatin1String(setting.attribute("Name").value()) == QLatin1String("CRC"))
            return setting;
    }
    return {};
}

/// End of the start tag that begins at from: the first ">" outside quotes, or -1.
qsizetype tagEnd(const QByteArray& text, qsizetype from)
{
    // quote holds the opening quote character while inside an attribute value, 0 outside; for
    // <Setting Value="a>b"/> the ">" inside the quotes is skipped and the final one is returned.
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

/// Where the start tag of a parsed element is in the text it was parsed from: its "<"
/// and its ">".
std::pair<qsizetype, qsizetype> startTag(const QByteArray& text, const pugi::xml_node& element,
                                         const QString& path)
{
    // The parser reports where the element's name starts, just after its "<".
    const qsizetype begin = qsizetype(element.offset_debug()) - 1;
    // offset_debug is -1 when the parser kept no offset, giving begin -2; checking for "<" and the
    // name also refuses an offset that does not point into this text.
    if (begin < 0 || !text.mid(begin).startsWith('<' + QByteArray(element.name())))
        failToEdit(path);
    const qsizetype end = tagEnd(text, begin);
    if (end < 0)
        failToEdit(path);
    return {begin, end};
}

/// The text with the Value of the setting's start tag set.
QByteArray withCrcValue(const QByteArray& text, const pugi::xml_node& setting, const QString& value,
                        const QString& path)
{
    const auto [begin, end] = startTag(text, setting, path);
    // The tag runs from "<" up to but not including ">", so a self-closing tag keeps its trailing
    // "/" here.
    QString tag = QString::fromUtf8(text.mid(begin, end - begin));
    const QString attribute = QStringLiteral(" Value=\"") + value.toHtmlEscaped() + u'"';
    // The leading \s keeps an attribute such as DefaultValue from matching; both quote styles are
    // accepted, and the replacement brings its own single leading space.
    static const QRegularExpression existing(
        QStringLiteral("\\sValue\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    // Example with value 34: Value='12' becomes Value="34"; <Setting Name="CRC"/ has no Value, so
    // " Value=\"34\"" goes in before the "/".
    if (tag.contains(existing)) {
        tag.replace(existing, attribute);
    } else {
        const qsizetype at = tag.endsWith(u'/') ? tag.size() - 1 : tag.size();
        tag.insert(at, attribute);
    }
    // text.mid(end) starts at the ">", which the edited tag left out.
    return text.left(begin) + tag.toUtf8() + text.mid(end);
}

/// Puts content first inside element. The blanks and line break that follow the start
/// tag are repeated before it, so that it lines up with what follows.
QByteArray withFirstChild(const QByteArray& text, const pugi::xml_node& element,
                          const QByteArray& content, const QString& path)
{
    const auto [begin, end] = startTag(text, element, path);
    // A self-closing element is opened: <Settings/> becomes <Settings>content</Settings>, dropping
    // the "/" at end - 1 and keeping everything after the ">".
    if (text.at(end - 1) == '/') {
        const QByteArray opened = text.mid(begin, end - 1 - begin) + '>' + content + "</" +
                                  QByteArray(element.name()) + '>';
        return text.left(begin) + opened + text.mid(end + 1);
    }
    // Example: after the start tag comes "\n    <Setting", so indent is "\n    " and the result
    // reads "\n    <new/>\n    <Setting".
    qsizetype next = end + 1;
    while (next < text.size() && QByteArrayView(" \t\r\n").contains(text.at(next)))
        ++next;
    // Text that is not only blanks up to a tag gets no indent, so character data is never
    // duplicated.
    const bool blanksBeforeTag = next < text.size() && text.at(next) == '<';
    const QByteArray indent = blanksBeforeTag ? text.mid(end + 1, next - end - 1) : QByteArray();
    return text.left(end + 1) + indent + content + text.mid(end + 1);
}

/// The text with a CRC setting added first under Settings, which is added when missing.
QByteArray withNewCrcSetting(const QByteArray& text, const pugi::xml_document& document,
                             const QString& value, const QString& path)
{
    const pugi::xml_node root = document.child("MetaStorage");
    // A document whose root is not MetaStorage is refused as not metadata.
    if (!root)
        failToLoad(path);
    const QByteArray setting =
        "<Setting Name=\"CRC\" Value=\"" + value.toHtmlEscaped().toUtf8() + "\"/>";
    // An existing Settings gets the new setting as its first child; otherwise a new Settings
    // becomes the first child of the root.
    if (const pugi::xml_node settings = root.child("Settings"))
        return withFirstChild(text, settings, setting, path);
    return withFirstChild(text, root, "<Settings>" + setting + "</Settings>", path);
}

bool parseKeepingAll(pugi::xml_document& document, const QByteArray& text)
{
    // encoding_utf8 is forced because the text has already been decoded to UTF-8, whatever its
    // declaration names.
    return bool(document.load_buffer(text.constData(), std::size_t(text.size()), KeepAllFlags,
                                     pugi::encoding_utf8));
}

/// The UTF-8 text of a file's bytes; raises naming the file when they are not valid in
/// its encoding.
MetaDataEncoding::Decoded decodeOrFail(const QByteArray& bytes, const QString& path)
{
    MetaDataEncoding::Decoded decoded = MetaDataEncoding::decode(bytes);
    if (!decoded.utf8)
        Common::RaiseError(MetaDataXml::loadError(QStringLiteral("Error to loading file: "), path,
                                                  decoded.problem),
                           crcSource);
    return decoded;
}

} // namespace

CrcReading MetaDataCrc::take(pugi::xml_document& document, Checksum::Kind kind)
{
    // takeStored must run before the checksum: it removes the Value attribute, so the checksum
    // covers <Setting Name="CRC"/> without the stored number.
    CrcReading reading;
    reading.stored = takeStored(document);
    reading.computed = QString::number(MetaDataXml::checksum(document, kind));
    return reading;
}

QString MetaDataCrc::takeStored(pugi::xml_document& document)
{
    // Only the Value attribute is removed afterwards; the Setting element itself stays in the
    // document.
    QString stored = detail::MetaDataSettings::value(document, QStringLiteral("CRC"));
    removeAttributeByValue(MetaDataXml::select(document, settingsPath), "Name",
                           QStringLiteral("CRC"), "Value");
    return stored;
}

CrcReading MetaDataCrc::ofFile(const QString& path, Checksum::Kind kind)
{
    pugi::xml_document document;
    QString problem;
    // The file is loaded through MetaDataXml, the same loader the store uses.
    if (!MetaDataXml::loadFile(document, path, &problem))
        Common::RaiseError(
            MetaDataXml::loadError(QStringLiteral("Error to loading file: "), path, problem),
            crcSource);
    return take(document, kind);
}

CrcReading MetaDataCrc::ofText(const QByteArray& bytes, const QString& path, Checksum::Kind kind)
{
    const MetaDataEncoding::Decoded decoded = decodeOrFail(bytes, path);
    pugi::xml_document document;
    // Parsed with MetaDataXml's flags rather than KeepAllFlags, which only the editing path uses.
    if (!document.load_buffer(decoded.utf8->constData(), std::size_t(decoded.utf8->size()),
                              MetaDataXml::ParseFlags, pugi::encoding_utf8))
        failToLoad(path);
    return take(document, kind);
}

CrcReading MetaDataCrc::ofApplication(const QString& applicationFolder, const QString& startFolder,
                                      const QByteArray& informationXml)
{
    detail::MetaDataLoader::Folders folders{applicationFolder, startFolder, informationXml};
    // load first checks System.xml's own CRC and raises on a mismatch, then merges the includes
    // before the checksum is taken.
    const std::unique_ptr<pugi::xml_document> merged = detail::MetaDataLoader::load(folders);
    return take(*merged, Checksum::Kind::Application);
}

void MetaDataCrc::write(const QString& path, const QString& value)
{
    // Nothing is saved unless withValue succeeds completely.
    saveBytes(path, withValue(readBytes(path), path, value));
}

QByteArray MetaDataCrc::withValue(const QByteArray& bytes, const QString& path,
                                  const QString& value)
{
    const MetaDataEncoding::Decoded decoded = decodeOrFail(bytes, path);
    // What cannot be written back exactly is not written at all.
    if (MetaDataEncoding::encode(*decoded.utf8, decoded.encoding) != bytes)
        Common::RaiseError(QStringLiteral("File would not be written back unchanged: ") + path,
                           crcSource);
    const QByteArray& text = *decoded.utf8;
    pugi::xml_document document;
    if (!parseKeepingAll(document, text))
        failToLoad(path);
    const pugi::xml_node setting = crcSetting(document);
    // An existing CRC setting has its Value replaced; otherwise a new setting is inserted.
    const QByteArray edited = setting ? withCrcValue(text, setting, value, path)
                                      : withNewCrcSetting(text, document, value, path);
    // The edit must leave metadata whose CRC setting holds the value.
    pugi::xml_document check;
    // A second parse catches an edit that broke the XML or left the first CRC setting holding
    // another value.
    if (!parseKeepingAll(check, edited) ||
        detail::MetaDataSettings::value(check, QStringLiteral("CRC")) != value)
        failToEdit(path);
    const std::optional<QByteArray> encoded = MetaDataEncoding::encode(edited, decoded.encoding);
    // Fails when value has a character the file's encoding cannot hold.
    if (!encoded)
        failToEdit(path);
    return *encoded;
}

QByteArray MetaDataCrc::readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failToLoad(path);
    return file.readAll();
}

void MetaDataCrc::saveBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // A short write or a failed commit raises; QSaveFile only renames its temporary file over path
    // on commit, so the original stays otherwise.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Common::RaiseError(QStringLiteral("Failed to write file: ") + path, crcSource);
}

void MetaDataCrc::removeAttributeByValue(const std::vector<pugi::xml_node>& nodes,
                                         const char* keyAttribute, const QString& keyValue,
                                         const char* attribute)
{
    // The key is converted to UTF-8 once, for byte-wise comparison with raw attribute values.
    const std::string wanted = MetaDataXml::utf8(keyValue);
    for (pugi::xml_node node : nodes) {
        const pugi::xml_attribute key = node.attribute(keyAttribute);
        // A node lacking the key attribute raises only if it comes before the match; nodes after
        // the match are never inspected.
        if (!key)
            MetaDataXml::raise("ErrorMessageXMLAttributeNotFound",
                               QString::fromLatin1(keyAttribute),
                               QStringLiteral("MetaData::prv_RemoveXMLAttributeByValue"));
        if (wanted == key.value()) {
            // Only the first match loses the attribute; with no match nothing changes.
            node.remove_attribute(attribute);
            return;
        }
    }
}

} // namespace kv
