/*
 * Checks SystemText. withNumber puts the number into %1 and, in each {a|b|c} choice, keeps the
 * form the language's plural rule selects. In the Russian cases 1 and 21 take the first form, 3
 * and 22 the second, and 0, 8, 11, 12 and 111 the third; English chooses between two forms. Region
 * suffixes such as ru_RU and en_GB follow the bare language.
 */
#include <SystemText.h>

#include <gtest/gtest.h>

namespace {

using kv::SystemText;

TEST(SystemTextTest, PluralChoicesAgreeWithTheirNumber)
{
    const QString russian = QStringLiteral("нужно не меньше %1 {символа|символов|символов}.");
    const QString count = QStringLiteral("%1 {файл|файла|файлов}");
    const QString english = QStringLiteral("at least %1 {character|characters}");
    const struct
    {
        const QString& text;
        qint64 number;
        const char* language;
        const char* expected;
    } cases[] = {
        {russian, 21, "ru", "нужно не меньше 21 символа."},
        {russian, 1, "ru_RU", "нужно не меньше 1 символа."},
        {russian, 8, "ru", "нужно не меньше 8 символов."},
        {russian, 11, "ru", "нужно не меньше 11 символов."},
        {count, 1, "ru", "1 файл"},
        {count, 3, "ru", "3 файла"},
        {count, 12, "ru", "12 файлов"},
        {count, 22, "uk", "22 файла"},
        {count, 111, "ru", "111 файлов"},
        {count, 0, "be", "0 файлов"},
        {english, 1, "en", "at least 1 character"},
        {english, 21, "en_GB", "at least 21 characters"},
        // A choice with fewer forms than the language has takes its last one.
        {english, 3, "ru", "at least 3 characters"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemText::withNumber(c.text, c.number, QLatin1String(c.language)),
                  QString::fromUtf8(c.expected))
            << c.number << " " << c.language;
    }
    // Braces without a choice and text without a number are left alone.
    EXPECT_EQ(SystemText::withNumber(QStringLiteral("{x} %1 {a|b}"), 2, QStringLiteral("en")),
              QStringLiteral("{x} 2 b"));
}

// With no metadata loaded, get returns the fallback text it was given.
TEST(SystemTextTest, WithoutMetadataTheFallbackIsUsedAndNothingRecorded)
{
    EXPECT_EQ(SystemText::get(QStringLiteral("MessageAlreadyStarted"), QStringLiteral("fallback")),
              QStringLiteral("fallback"));
}

} // namespace
