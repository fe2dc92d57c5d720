#include <MetaDataEncoding.h>
#include <MetaDataXml.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kv::detail {
namespace {

TEST(MetaDataEncodingTest, AByteNotValidInUtf8IsFoundWhereverItIs)
{
    // ASCII is skipped in chunks; a bad byte at or next to a chunk's edge, or after a
    // valid two-byte letter, is still reported at its own offset.
    const QByteArray head = "<?xml version=\"1.0\"?>";
    for (qsizetype at : {30, 63, 64, 65, 127, 128, 200}) {
        QByteArray bytes = head + QByteArray(260, 'a');
        bytes[at] = '\xFF';
        // The reader may already know a prefix to be ASCII, as far as the bad byte.
        for (qsizetype known : {qsizetype(0), at / 2, at}) {
            const MetaDataEncoding::Decoded decoded = MetaDataEncoding::decode(bytes, known);
            EXPECT_FALSE(decoded.utf8) << "at " << at;
            EXPECT_TRUE(decoded.problem.endsWith(QStringLiteral("at byte %1").arg(at)))
                << decoded.problem.toStdString();
        }

        // After a byte-order mark the offset still counts from the file's first byte.
        const QByteArray marked = "\xEF\xBB\xBF" + bytes;
        EXPECT_TRUE(MetaDataEncoding::decode(marked).problem.endsWith(
            QStringLiteral("at byte %1").arg(at + 3)));

        QByteArray valid = head + QByteArray(260, 'a');
        valid.replace(at, 2, "\xD0\xAF"); // "Я"
        EXPECT_EQ(MetaDataEncoding::decode(valid).utf8, valid) << "at " << at;
    }
}

TEST(MetaDataEncodingTest, FilesAreCheckedAcrossThePiecesTheyAreReadIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Information.xml"));
    const QByteArray head = "<?xml version=\"1.0\"?><MetaStorage Value=\"";
    const QByteArray tail = "\"/>";
    constexpr qsizetype Piece = 64 * 1024;
    for (qsizetype at : {Piece - 1, Piece, Piece + 1, 3 * Piece + 7}) {
        QByteArray bytes = head + QByteArray(4 * Piece, 'a') + tail;
        bytes[at] = '\xFF';
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QString problem;
        pugi::xml_document document;
        EXPECT_FALSE(MetaDataXml::loadFile(document, path, &problem)) << at;
        EXPECT_TRUE(problem.endsWith(QStringLiteral("at byte %1").arg(at))) << at;
        EXPECT_FALSE(MetaDataXml::readFile(path, &problem)) << at;
        EXPECT_TRUE(problem.endsWith(QStringLiteral("at byte %1").arg(at))) << at;
        pugi::xml_node scratch = document.append_child("scratch");
        EXPECT_FALSE(MetaDataXml::appendFile(scratch, path, &problem)) << at;
        EXPECT_TRUE(problem.endsWith(QStringLiteral("at byte %1").arg(at))) << at;

        bytes.replace(at, 2, "\xD0\xAF"); // "Я", after an ASCII prefix of any length
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(MetaDataXml::loadFile(document, path, &problem)) << at;
        EXPECT_EQ(MetaDataXml::readFile(path), bytes) << at;
        scratch = document.append_child("scratch");
        ASSERT_TRUE(MetaDataXml::appendFile(scratch, path, &problem)) << at;
        EXPECT_EQ(scratch.child("MetaStorage").attribute("Value").value(),
                  bytes.mid(head.size(), bytes.size() - head.size() - tail.size()).toStdString())
            << at;
    }
}

} // namespace
} // namespace kv::detail
