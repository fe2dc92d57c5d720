/*
 * Tests reading and writing the CRC setting of metadata XML files through MetaDataCrc. Each test
 * writes bytes to a temporary System.xml, calls write or ofFile, and then compares the file's raw
 * bytes or the reading's stored and computed values. The cases cover keeping the rest of the file
 * byte for byte, adding a missing setting, seven encoding and byte-order mark combinations, and
 * refusing bytes that cannot be decoded. They also check the checksum computed while serialising a
 * pugixml document. Common is reset before and after each test, so recorded errors do not leak
 * between tests.
 */
#include "EncodedText.h"

#include <Common.h>
#include <Error.h>
#include <ErrorOf.h>
#include <MetaDataCrc.h>
#include <MetaDataXml.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace kv {
namespace {

class MetaDataCrcTest : public ::testing::Test
{
protected:
    void SetUp() override { Common::resetForTests(); }
    void TearDown() override { Common::resetForTests(); }

    QString write(const QByteArray& content)
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return m_path;
    }
    QByteArray read() const
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir m_dir;
    // m_path is initialised after m_dir because of declaration order, so the temporary directory
    // already exists when filePath is called.
    QString m_path = m_dir.filePath(QStringLiteral("System.xml"));
};

TEST_F(MetaDataCrcTest, WritingChangesNothingButTheValue)
{
    // The cases vary the quoting style, the attribute order, a missing Value, and a ">" inside
    // another attribute. Only the Value text may change; a missing Value is appended after the
    // last attribute.
    const struct
    {
        const char* before;
        const char* after;
    } cases[] = {
        {"<Setting Name=\"CRC\" Value=\"0\"/>", "<Setting Name=\"CRC\" Value=\"%1\"/>"},
        {"<Setting Value='7' Name='CRC' >", "<Setting Value=\"%1\" Name='CRC' >"},
        {"<Setting Name=\"CRC\"/>", "<Setting Name=\"CRC\" Value=\"%1\"/>"},
        {"<Setting Name=\"CRC\" Note=\"a > b\">",
         "<Setting Name=\"CRC\" Note=\"a > b\" Value=\"%1\">"},
    };
    for (const auto& c : cases) {
        const QByteArray tag(c.before);
        // A tag not ending in "/>" is left open, so it needs a closing tag to stay well formed.
        const QByteArray closing = tag.endsWith("/>") ? QByteArray() : QByteArray("</Setting>");
        // The declaration, the comment and the escaped entity around the tag must all survive the
        // write unchanged.
        const QByteArray head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->\n"
            "<MetaStorage>\n  <Settings>\n    <Setting Name=\"A\" Value=\"x &gt; y\"/>\n    ";
        const QByteArray tail = closing + "\n  </Settings>\n</MetaStorage>\n";
        write(head + tag + tail);

        MetaDataCrc::write(m_path, QStringLiteral("123"));
        const QByteArray expected = QByteArray(c.after).replace("%1", "123");
        EXPECT_EQ(read(), head + expected + tail) << c.before;

        // Reading back after the write must find exactly the value just written.
        const CrcReading reading = MetaDataCrc::ofFile(m_path, Checksum::Kind::System);
        EXPECT_EQ(reading.stored, QStringLiteral("123"));
        // The value itself is not part of what it protects.
        MetaDataCrc::write(m_path, reading.computed);
        EXPECT_TRUE(MetaDataCrc::ofFile(m_path, Checksum::Kind::System).matches()) << c.before;
    }
}

TEST_F(MetaDataCrcTest, WritingAddsAMissingSetting)
{
    // The file has no Settings element at all.
    write("<MetaStorage><Strings/></MetaStorage>");
    MetaDataCrc::write(m_path, QStringLiteral("0"));
    const CrcReading reading = MetaDataCrc::ofFile(m_path, Checksum::Kind::Application);
    EXPECT_EQ(reading.stored, QStringLiteral("0"));
    MetaDataCrc::write(m_path, reading.computed);
    EXPECT_TRUE(MetaDataCrc::ofFile(m_path, Checksum::Kind::Application).matches());
}

TEST_F(MetaDataCrcTest, WritingAddsAMissingSettingInLineWithTheOthers)
{
    // A new setting goes first inside Settings and copies the indentation of the existing first
    // setting. Without a Settings element, one is created before the root's first child, and a
    // self-closed root is opened to hold it.
    const struct
    {
        const char* before;
        const char* after;
    } cases[] = {
        {"<MetaStorage>\n  <Settings>\n    <Setting Name=\"A\" Value=\"1\"/>\n  </Settings>\n"
         "</MetaStorage>\n",
         "<MetaStorage>\n  <Settings>\n    <Setting Name=\"CRC\" Value=\"7\"/>\n    <Setting "
         "Name=\"A\" Value=\"1\"/>\n  </Settings>\n</MetaStorage>\n"},
        {"<MetaStorage><Settings/><Strings/></MetaStorage>",
         "<MetaStorage><Settings><Setting Name=\"CRC\" Value=\"7\"/></Settings><Strings/>"
         "</MetaStorage>"},
        {"<MetaStorage >\n\t<Strings/>\n</MetaStorage>",
         "<MetaStorage >\n\t<Settings><Setting Name=\"CRC\" Value=\"7\"/></Settings>\n\t<Strings/>"
         "\n</MetaStorage>"},
        {"<MetaStorage/>",
         "<MetaStorage><Settings><Setting Name=\"CRC\" Value=\"7\"/></Settings></MetaStorage>"},
    };
    for (const auto& c : cases) {
        write(c.before);
        MetaDataCrc::write(m_path, QStringLiteral("7"));
        EXPECT_EQ(read(), QByteArray(c.after)) << c.before;
    }
}

/// A small framework file with Cyrillic text and a CRC setting holding value.
QString cyrillicSystemXml(const char* declared, const QString& value)
{
    // A null declared leaves the encoding attribute out of the XML declaration entirely.
    return QStringLiteral("<?xml version=\"1.0\"%1?>\n<!-- Проверка -->\n<MetaStorage>\n"
                          "  <Settings>\n    <Setting Name=\"CRC\" Value=\"%2\"/>\n  </Settings>\n"
                          "  <Strings>\n    <String Name=\"Hello\" Value=\"Привет, мир\"/>\n"
                          "  </Strings>\n</MetaStorage>\n")
        .arg(declared ? QStringLiteral(" encoding=\"%1\"").arg(declared) : QString(), value);
}

struct EncodingCase
{
    const char* encoding;
    const char* declared;
    bool bom;
};

// The list includes UTF-16 in both byte orders with a mark, and UTF-16LE with neither a mark nor a
// declaration; each must still be read.
constexpr EncodingCase Encodings[] = {
    {"UTF-8", nullptr, false},
    {"UTF-8", "utf-8", true},
    {"WINDOWS-1251", "windows-1251", false},
    {"CP866", "cp866", false},
    {"UTF-16LE", "UTF-16", true},
    {"UTF-16BE", "UTF-16", true},
    {"UTF-16LE", nullptr, false},
};

TEST_F(MetaDataCrcTest, SameContentHasOneCrcInEveryEncoding)
{
    // The first computed CRC becomes the reference for all the other encodings, because the
    // decoded text is identical in each.
    std::optional<QString> first;
    for (const EncodingCase& c : Encodings) {
        SCOPED_TRACE(std::string(c.encoding) + (c.bom ? " with mark" : ""));
        write(testing::encodeAs(cyrillicSystemXml(c.declared, QStringLiteral("5")), c.encoding,
                                c.bom));
        const CrcReading reading = MetaDataCrc::ofFile(m_path, Checksum::Kind::System);
        EXPECT_EQ(reading.stored, QStringLiteral("5"));
        if (!first)
            first = reading.computed;
        EXPECT_EQ(reading.computed, *first);
    }
}

TEST_F(MetaDataCrcTest, WritingKeepsTheFileInItsEncoding)
{
    for (const EncodingCase& c : Encodings) {
        SCOPED_TRACE(std::string(c.encoding) + (c.bom ? " with mark" : ""));
        write(testing::encodeAs(cyrillicSystemXml(c.declared, QStringLiteral("5")), c.encoding,
                                c.bom));
        const CrcReading reading = MetaDataCrc::ofFile(m_path, Checksum::Kind::System);
        MetaDataCrc::write(m_path, reading.computed);
        // Encoding the expected text again with the new CRC shows that the write kept the
        // encoding, the mark and the declaration.
        EXPECT_EQ(read(), testing::encodeAs(cyrillicSystemXml(c.declared, reading.computed),
                                            c.encoding, c.bom));
        EXPECT_TRUE(MetaDataCrc::ofFile(m_path, Checksum::Kind::System).matches());
    }
}

TEST_F(MetaDataCrcTest, BytesItDoesNotUnderstandAreNeverRewritten)
{
    const QByteArray settings = "<MetaStorage><Settings><Setting Name=\"CRC\" Value=\"1\"/>"
                                "</Settings><Strings><String Name=\"A\" Value=\"";
    const QByteArray tail = "\"/></Strings></MetaStorage>";
    // Each file is unreadable in a different way: undeclared non-UTF-8 bytes, a byte the declared
    // code page lacks, an unknown encoding name, or a UTF-16 file with one stray trailing byte.
    const struct
    {
        const char* title;
        QByteArray bytes;
    } cases[] = {
        {"Windows-1251 bytes in an undeclared file", settings + "\xCF\xF0\xE8" + tail},
        {"a byte Windows-1251 lacks",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + settings + "\x98" + tail},
        {"an encoding nobody knows",
         "<?xml version=\"1.0\" encoding=\"x-unknown\"?>" + settings + tail},
        {"UTF-16 cut in the middle of a character",
         testing::encodeAs(QString::fromUtf8(settings + tail), "UTF-16LE", true) + "<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        write(c.bytes);
        const Error error =
            testing::errorOf([&] { MetaDataCrc::write(m_path, QStringLiteral("2")); });
        // The error names the file, the bytes on disk stay exactly as written, and reading the
        // file throws as well.
        EXPECT_TRUE(error.description().contains(m_path)) << error.description().toStdString();
        EXPECT_EQ(read(), c.bytes);
        EXPECT_THROW(MetaDataCrc::ofFile(m_path, Checksum::Kind::System), Error);
        // Clears the recorded errors so the next case starts from an empty collection.
        Common::ClearErrorCollection();
    }
}

TEST_F(MetaDataCrcTest, MissingCrcSettingIsNamedInWords)
{
    write("<MetaStorage><Settings><Setting Name=\"A\" Value=\"1\"/></Settings></MetaStorage>");
    EXPECT_EQ(testing::errorOf([&] {
                  MetaDataCrc::ofFile(m_path, Checksum::Kind::System);
              }).description(),
              QStringLiteral("Setting not found: <CRC>"));
}

TEST_F(MetaDataCrcTest, FilesThatAreNotMetadataFail)
{
    // A wrong root element and an unclosed root both fail to write; reading a file that does not
    // exist fails too.
    for (const QByteArray& content : {QByteArray("<Other/>"), QByteArray("<MetaStorage>")}) {
        write(content);
        EXPECT_THROW(MetaDataCrc::write(m_path, QStringLiteral("1")), Error) << content.constData();
    }
    EXPECT_THROW(
        MetaDataCrc::ofFile(m_dir.filePath(QStringLiteral("none.xml")), Checksum::Kind::System),
        Error);
}

TEST_F(MetaDataCrcTest, TakeRemovesTheFirstCrcValueOnly)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<MetaStorage><Settings><Setting Name='CRC' Value='5'/>"
                                     "<Setting Name='CRC' Value='6'/></Settings></MetaStorage>"));
    // take works on an already loaded document. It returns the first CRC setting's value and
    // removes that Value attribute, leaving the second setting's value 6 in place.
    const CrcReading reading = MetaDataCrc::take(document, Checksum::Kind::System);
    EXPECT_EQ(reading.stored, QStringLiteral("5"));
    EXPECT_FALSE(
        document.child("MetaStorage").child("Settings").child("Setting").attribute("Value"));
    EXPECT_STREQ(
        document.child("MetaStorage").child("Settings").last_child().attribute("Value").value(),
        "6");
}

TEST_F(MetaDataCrcTest, ChecksumWhileWritingMatchesTheWrittenText)
{
    std::string controls;
    // Builds control characters 1 to 31. Together with the markup characters, a CDATA terminator,
    // Cyrillic text and a four-byte UTF-8 emoji, they exercise every escaping path.
    for (char c = 1; c < 32; ++c)
        controls += c;
    const std::string every = controls + "&<>\"' ]]> Привет \xF0\x9F\x98\x80";
    pugi::xml_document built;
    pugi::xml_node root = built.append_child("MetaStorage");
    pugi::xml_node element = root.append_child("Setting");
    element.append_attribute("Value").set_value(every.c_str());
    element.append_child(pugi::node_pcdata).set_value(every.c_str());
    // The CDATA text holds the "]]>" terminator twice, so the serialised form must deal with it
    // inside a CDATA section.
    element.append_child(pugi::node_cdata).set_value("a]]>b]]>");
    root.append_child("Empty");
    root.append_child("EmptyText").append_child(pugi::node_pcdata);
    // Adds an element with no name that carries an attribute with no name.
    root.append_child(pugi::node_element).append_attribute("");

    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string("<MetaStorage><a x='1' y=\"&quot;&amp;\">t&lt;<![CDATA[c]]><b/>"
                                   "u</a><c></c></MetaStorage>"));
    pugi::xml_document withComment;
    withComment.append_child("MetaStorage").append_child(pugi::node_comment).set_value("note");

    for (const pugi::xml_document* document : {&built, &parsed, &withComment}) {
        for (Checksum::Kind kind : {Checksum::Kind::System, Checksum::Kind::Application}) {
            // For each document and both kinds, the checksum taken while walking the tree must
            // equal the checksum of the serialised UTF-8 text.
            EXPECT_EQ(detail::MetaDataXml::checksum(*document, kind),
                      Checksum::computeUtf8(kind, detail::MetaDataXml::serialise(*document)));
        }
    }
}

} // namespace
} // namespace kv
