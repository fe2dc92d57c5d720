#include <MetaDataEncoding.h>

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
        const MetaDataEncoding::Decoded decoded = MetaDataEncoding::decode(bytes);
        EXPECT_FALSE(decoded.utf8) << "at " << at;
        EXPECT_TRUE(decoded.problem.endsWith(QStringLiteral("at byte %1").arg(at)))
            << decoded.problem.toStdString();

        QByteArray valid = head + QByteArray(260, 'a');
        valid.replace(at, 2, "\xD0\xAF"); // "Я"
        EXPECT_EQ(MetaDataEncoding::decode(valid).utf8, valid) << "at " << at;
    }
}

} // namespace
} // namespace kv::detail
