/*
 * Shared XML plumbing for the metadata readers: files are read in pieces while their leading ASCII
 * run is measured, decoded to UTF-8 by MetaDataEncoding and parsed by pugixml with ParseFlags.
 * select walks child elements one path step at a time, attribute lookups raise system-string
 * errors through message and raise, and serialise and checksum both print through pugi::xml_writer
 * sinks with RawFormat, so a checksum sums exactly the text an unindented serialise returns.
 */
#include "MetaDataXml.h"

#include "AsciiRun.h"
#include "Common.h"
#include "MetaDataEncoding.h"

#include <QFile>

#include <algorithm>
#include <new>

namespace kv::detail {

namespace {

/// Collects serialised output into one string.
class StringWriter : public pugi::xml_writer
{
public:
    std::string result;
    void write(const void* data, std::size_t size) override
    {
        result.append(static_cast<const char*>(data), size);
    }
};

/// Feeds serialised output to a checksum.
class ChecksumWriter : public pugi::xml_writer
{
public:
    explicit ChecksumWriter(Checksum::Kind kind)
        : accumulator(kind)
    {}
    Checksum::Accumulator accumulator;
    // Each piece is summed as it is written, so the whole serialisation never has to be held in
    // memory.
    void write(const void* data, std::size_t size) override
    {
        accumulator.addUtf8(std::string_view(static_cast<const char*>(data), size));
    }
};

std::vector<std::string> splitPath(QStringView path)
{
    std::vector<std::string> names;
    // Empty segments are dropped, so "/a//b/" and "a/b" give the same names; select decides from
    // the leading "/" where to start.
    for (QStringView part : path.split(u'/', Qt::SkipEmptyParts))
        names.push_back(part.toString().toStdString());
    return names;
}

/// Texts for messages that can come before any metadata is loaded (the tools read
/// files without it), so that they still say what is wrong.
QString fallbackText(const char* key)
{
    // Only this key has a built-in text; for any other key an empty string comes back.
    if (qstrcmp(key, "ErrorMessageSettingNotFound") == 0)
        return QStringLiteral("Setting not found:");
    return {};
}

/// Reads up to capacity bytes of file into buffer a piece at a time, finding how many of the
/// first are ASCII while each piece is fresh in the cache; -1 on a read error.
qint64 readCheckingAscii(QFile& file, char* buffer, qint64 capacity, qsizetype& asciiPrefix)
{
    constexpr qint64 Piece = 64 * 1024;
    qint64 size = 0;
    asciiPrefix = 0;
    while (size < capacity) {
        const qint64 read = file.read(buffer + size, std::min(Piece, capacity - size));
        if (read < 0)
            return -1;
        // A zero read ends the loop early, so a file that shrank while read yields fewer bytes
        // than capacity.
        if (read == 0)
            break;
        // The run is only extended while every byte so far was ASCII. E.g. a 100 KiB all-ASCII
        // file: the first 64 KiB piece gives 65536 = size, so the second piece is scanned too;
        // once a piece stops short, asciiPrefix < size and later pieces are skipped.
        if (asciiPrefix == size)
            asciiPrefix += qsizetype(
                asciiRunLength(reinterpret_cast<unsigned char*>(buffer + size), std::size_t(read)));
        size += read;
    }
    return size;
}

bool parseUtf8(pugi::xml_document& document, const QByteArray& text)
{
    return bool(document.load_buffer(text.constData(), std::size_t(text.size()),
                                     MetaDataXml::ParseFlags, pugi::encoding_utf8));
}

} // namespace

std::optional<QByteArray> MetaDataXml::readFile(const QString& path, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QByteArray bytes;
    qsizetype asciiPrefix = 0;
    if (file.size() == 0) {
        // A file that does not tell its size (a pipe, a device) is read as it comes.
        bytes = file.readAll();
    } else {
        // Sized from the reported length; the truncate below cuts it to what actually arrived, and
        // a file that grew is read only up to the old size.
        bytes.resize(qsizetype(file.size()));
        const qint64 size = readCheckingAscii(file, bytes.data(), bytes.size(), asciiPrefix);
        if (size < 0)
            return std::nullopt;
        bytes.truncate(qsizetype(size));
    }
    MetaDataEncoding::Decoded decoded = MetaDataEncoding::decode(bytes, asciiPrefix);
    // problem is copied whether or not decoding gave text, so an empty result can come with its
    // reason.
    if (problem)
        *problem = decoded.problem;
    return std::move(decoded.utf8);
}

bool MetaDataXml::loadFile(pugi::xml_document& document, const QString& path, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // The bytes go straight into a buffer the document takes over: a file in UTF-8, the
    // usual case, is then parsed where it lies, without a copy.
    const qint64 capacity = std::max<qint64>(file.size(), 1);
    auto* buffer =
        static_cast<char*>(pugi::get_memory_allocation_function()(std::size_t(capacity)));
    // pugixml's allocation function signals failure with null; it is turned into the usual
    // out-of-memory exception.
    if (!buffer)
        throw std::bad_alloc();
    qsizetype asciiPrefix = 0;
    const qint64 size = readCheckingAscii(file, buffer, capacity, asciiPrefix);
    if (size < 0) {
        // The document does not own the buffer yet, so this return frees it itself.
        pugi::get_memory_deallocation_function()(buffer);
        return false;
    }
    const MetaDataEncoding::Decoded decoded =
        MetaDataEncoding::decode(QByteArray::fromRawData(buffer, qsizetype(size)), asciiPrefix);
    if (problem)
        *problem = decoded.problem;
    // Same address: the document takes the buffer over and is responsible for freeing it, so it is
    // not freed here.
    if (decoded.utf8 && decoded.utf8->constData() == buffer)
        return bool(document.load_buffer_inplace_own(buffer, std::size_t(size), ParseFlags,
                                                     pugi::encoding_utf8));
    // Otherwise decode produced separate text, which load_buffer parses from its own storage, so
    // the buffer can be freed right away.
    const bool parsed = decoded.utf8 && parseUtf8(document, *decoded.utf8);
    pugi::get_memory_deallocation_function()(buffer);
    return parsed;
}

bool MetaDataXml::appendFile(pugi::xml_node& parent, const QString& path, QString* problem)
{
    // Read, not mapped: a file cut short by an editor while it is mapped would bring the
    // program down.
    const std::optional<QByteArray> text = readFile(path, problem);
    return text && parent.append_buffer(text->constData(), std::size_t(text->size()), ParseFlags,
                                        pugi::encoding_utf8);
}

bool MetaDataXml::parseFile(pugi::xml_document& document, const QByteArray& bytes, QString* problem)
{
    MetaDataEncoding::Decoded decoded = MetaDataEncoding::decode(bytes);
    if (problem)
        *problem = decoded.problem;
    return decoded.utf8 && parseUtf8(document, *decoded.utf8);
}

QString MetaDataXml::loadError(const QString& prefix, const QString& path, const QString& problem)
{
    // E.g. prefix "Cannot load ", path "a.xml", problem "bad byte" gives "Cannot load a.xml: bad
    // byte"; an empty problem leaves out the colon.
    return problem.isEmpty() ? prefix + path : prefix + path + QStringLiteral(": ") + problem;
}

bool MetaDataXml::parseFragment(pugi::xml_document& document, const QString& xml)
{
    const QByteArray bytes = xml.toUtf8();
    return bool(document.load_buffer(bytes.constData(), std::size_t(bytes.size()),
                                     ParseFlags | pugi::parse_fragment, pugi::encoding_utf8));
}

std::string MetaDataXml::serialise(const pugi::xml_node& node, bool indent)
{
    StringWriter writer;
    // Indented output also drops the declaration; otherwise RawFormat, the same form checksum
    // sums.
    const unsigned flags = indent ? pugi::format_indent | pugi::format_no_declaration : RawFormat;
    node.print(writer, "  ", flags, pugi::encoding_utf8);
    return std::move(writer.result);
}

std::int32_t MetaDataXml::checksum(const pugi::xml_node& node, Checksum::Kind kind)
{
    ChecksumWriter writer(kind);
    node.print(writer, "", RawFormat, pugi::encoding_utf8);
    return writer.accumulator.result();
}

MetaDataXml::Nodes MetaDataXml::select(const pugi::xml_node& context, QStringView path)
{
    const std::vector<std::string> names = splitPath(path);
    // A rooted path starts at the document, others at context; an empty path or a null start
    // selects nothing rather than the context itself.
    Nodes current{path.startsWith(u'/') ? context.root() : context};
    if (names.empty() || !current.front())
        return {};
    Nodes next;
    // Each step replaces the current set with every child of that name of every current node, in
    // document order; e.g. "/MetaStorage/Settings/Setting" yields all Setting elements under all
    // Settings of MetaStorage.
    for (const std::string& name : names) {
        next.clear();
        for (const pugi::xml_node& node : current) {
            for (pugi::xml_node child = node.child(name.c_str()); child;
                 child = child.next_sibling(name.c_str()))
                next.push_back(child);
        }
        current.swap(next);
        if (current.empty())
            break;
    }
    return current;
}

MetaDataXml::Nodes MetaDataXml::selectRequired(const pugi::xml_node& context, const QString& path,
                                               const QString& source)
{
    Nodes nodes = select(context, path);
    // The path follows the message in angle brackets, e.g. "<Classes/Class>".
    if (nodes.empty())
        raise("ErrorMessageXMLNodeNotFounded", u'<' + path + u'>', source);
    return nodes;
}

pugi::xml_node MetaDataXml::findByAttribute(const Nodes& nodes, const char* key,
                                            const QString& value)
{
    const std::ptrdiff_t at = indexByAttribute(nodes, key, value);
    return at < 0 ? pugi::xml_node() : nodes[std::size_t(at)];
}

std::ptrdiff_t MetaDataXml::indexByAttribute(const Nodes& nodes, const char* key,
                                             const QString& value)
{
    // Converted once, so each node's attribute is compared byte for byte and case-sensitively.
    const std::string wanted = utf8(value);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const pugi::xml_attribute attribute = nodes[i].attribute(key);
        // Only nodes up to the first match are checked, so a node without the key raises only when
        // no earlier node matched.
        if (!attribute)
            raise("ErrorMessageXMLAttributeNotFound",
                  text(key) + QStringLiteral(", Value: ") + value,
                  QStringLiteral("MetaData::prv_GetXMLNodeByAttributeValue"));
        if (wanted == attribute.value())
            return std::ptrdiff_t(i);
    }
    return -1;
}

std::optional<QString> MetaDataXml::attribute(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return std::nullopt;
    return text(attribute.value());
}

QString MetaDataXml::value(const pugi::xml_node& node, const char* name, const QString& fallback)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? text(attribute.value()) : fallback;
}

QString MetaDataXml::message(const char* key, const QString& suffix)
{
    // Looking a key up can itself fail with a message (a String without a Name); the
    // inner message then goes without its text instead of recursing for ever.
    static int depth = 0;
    // Inside a nested lookup only the suffix is returned, without any message text.
    if (depth > 0)
        return suffix;
    // The destructor runs on every exit, including an exception from SystemString, so depth always
    // returns to zero.
    struct Guard
    {
        Guard() { ++depth; }
        ~Guard() { --depth; }
    } guard;
    const QString text = Common::SystemString(QString::fromLatin1(key));
    // An empty system string falls back to fallbackText, which may itself be empty, leaving only
    // the suffix.
    return (text.isEmpty() ? fallbackText(key) : text) + suffix;
}

void MetaDataXml::raise(const char* key, const QString& suffix, const QString& source)
{
    Common::RaiseError(message(key, suffix), source);
}

void MetaDataXml::raiseAs(const Error& error, const QString& description, const QString& source)
{
    // The new description replaces the trapped error's text, while its significance and
    // DB-connection flag are carried over.
    Common::RaiseError(description, source, true, error.significance(),
                       error.isDBConnectionError());
}

} // namespace kv::detail
