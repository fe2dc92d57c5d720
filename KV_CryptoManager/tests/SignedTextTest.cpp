/*
 * Checks both directions of SignedText. encode writes text as UTF-16LE with no byte-order mark.
 * decode turns signed content back into text whatever encoding it came in, whether UTF-16LE, UTF-8
 * or Windows-1251, and drops a leading byte-order mark.
 */
#include <SignedText.h>

#include <Windows1251.h>

#include <gtest/gtest.h>

namespace kv::crypto {

namespace {

// A short name keeps the case table readable, and the UTF-16 cases are built by the same encoder
// the signing side uses.
QByteArray utf16(const QString& text)
{
    return SignedText::encode(text);
}

TEST(SignedTextTest, WideCharactersAreSignedLittleEndianWithoutMark)
{
    // 'A' becomes 41 00 and 'я' (U+044F) becomes 4F 04, four bytes in all with no mark in front.
    // Empty text gives no bytes.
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
        // Even-length content whose byte pairs would form Hangul or CJK characters.
        {"Windows-1251 capitals", toWindows1251(QStringLiteral("ПРИВЕТ МИР")), "ПРИВЕТ МИР"},
        {"Windows-1251 two letters", toWindows1251(QStringLiteral("ОК")), "ОК"},
        {"ASCII with a page break", "Page 1\fPage 2\n", "Page 1\fPage 2\n"},
        {"UTF-8 with a control character", "Sum\x01 100", "Sum\x01 100"},
        {"UTF-8 Cyrillic with a control character", QStringLiteral("Итог\x1b 50").toUtf8(),
         QStringLiteral("Итог\x1b 50")},
        {"UTF-16 with a page break and №", utf16(QStringLiteral("Лист 1\f№ 2")),
         QStringLiteral("Лист 1\f№ 2")},
    };
    // Each failure names its case. UTF-8 "Invoice 55" has ten bytes, an even length like UTF-16,
    // yet it must still be read as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(SignedText::decode(c.bytes), c.text) << c.what;
    // The cases above that used to be misread all have an even length.
    EXPECT_EQ(toWindows1251(QStringLiteral("ПРИВЕТ МИР")).size() % 2, 0);
    // These lengths are 14 and 8 bytes, and the capitals are 10. Checking them keeps the cases on
    // content whose byte pairs could be taken as UTF-16 characters.
    EXPECT_EQ(QByteArray("Page 1\fPage 2\n").size() % 2, 0);
    EXPECT_EQ(QByteArray("Sum\x01 100").size() % 2, 0);
    EXPECT_EQ(QStringLiteral("Итог\x1b 50").toUtf8().size() % 2, 0);
}

} // namespace

} // namespace kv::crypto
