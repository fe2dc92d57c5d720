#include <SignedText.h>

#include <Windows1251.h>

#include <gtest/gtest.h>

namespace kv::crypto {

namespace {

QByteArray utf16(const QString& text)
{
    return SignedText::encode(text);
}

TEST(SignedTextTest, WideCharactersAreSignedLittleEndianWithoutMark)
{
    EXPECT_EQ(SignedText::encode(QStringLiteral("Aя")), QByteArray("A\0\x4F\x04", 4));
    EXPECT_TRUE(SignedText::encode(QString()).isEmpty());
}

TEST(SignedTextTest, ContentIsReadInTheEncodingItWasSignedIn)
{
    const QString russian = QStringLiteral("Счёт №5 на 100,00 руб.\r\n");
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"UTF-16 Latin", utf16("Invoice 5\r\n"), "Invoice 5\r\n"},
        {"UTF-16 Cyrillic", utf16(russian), russian},
        {"UTF-16 single character", utf16("A"), "A"},
        {"UTF-8 Latin of even length", "Invoice 55", "Invoice 55"},
        {"UTF-8 Cyrillic", russian.toUtf8(), russian},
        {"UTF-8 with tab", "a\tb\n", "a\tb\n"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + russian.toUtf8(), russian},
        {"UTF-16 byte-order mark", "\xFF\xFE" + utf16("Hi"), "Hi"},
        {"Windows-1251", toWindows1251(russian), russian},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignedText::decode(c.bytes), c.text) << c.what;
}

} // namespace

} // namespace kv::crypto
