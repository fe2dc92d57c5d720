/*
 * Tests the password hashing helper. The stored text must have four dollar-separated parts: the
 * scheme name, the iteration count, a base64 salt and a base64 derived key. Verification must
 * accept only the exact password, and only for texts in that form. Every test but the last hashes
 * with a small count to stay quick.
 */
#include <Error.h>
#include <PasswordHash.h>

#include <QStringList>

#include <gtest/gtest.h>

namespace kv {
namespace {

// A low work factor keeps the tests fast; the stored text carries the factor.
constexpr int FastIterations = 1000;

// The salt must decode to 16 bytes and the key to 32. Two hashes of the same password with the
// same count must still differ, so equal passwords never give equal stored texts.
TEST(PasswordHash, StoredTextNamesSchemeWorkSaltAndHash)
{
    const QString stored = PasswordHash::hash(QStringLiteral("correct horse"), FastIterations);
    const QStringList parts = stored.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_EQ(parts[1], "1000");
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    EXPECT_NE(stored, PasswordHash::hash(QStringLiteral("correct horse"), FastIterations));
}

TEST(PasswordHash, VerifiesOnlyTheSamePassword)
{
    const QString stored = PasswordHash::hash(QStringLiteral("Пароль ß"), FastIterations);
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("Пароль ß"), stored));
    // Each wrong password differs from the right one by only a letter's case or a trailing space,
    // or is empty, so no case or whitespace normalisation may happen.
    const QStringList wrong = {QStringLiteral("пароль ß"), QStringLiteral("Пароль ß "), QString()};
    for (const QString& password : wrong)
        EXPECT_FALSE(PasswordHash::verify(password, stored)) << password.toStdString();
}

TEST(PasswordHash, TextsNotInTheStoredFormNeverVerify)
{
    // An empty password still hashes and verifies, so each rejection below comes from the altered
    // stored text and not from the password.
    const QString good = PasswordHash::hash(QString(), FastIterations);
    EXPECT_TRUE(PasswordHash::verify(QString(), good));
    QStringList parts = good.split(u'$');
    // Each bad text breaks one part: an unknown scheme, a zero count, a count far past 32-bit
    // range, a salt that is not base64, an empty key, or a fifth part. Verify must return false
    // for each, not throw.
    const QStringList bad = {
        QString(),
        QStringLiteral("plain"),
        QStringList{QStringLiteral("md5"), parts[1], parts[2], parts[3]}.join(u'$'),
        QStringList{parts[0], QStringLiteral("0"), parts[2], parts[3]}.join(u'$'),
        QStringList{parts[0], QStringLiteral("999999999999"), parts[2], parts[3]}.join(u'$'),
        QStringList{parts[0], parts[1], QStringLiteral("!!"), parts[3]}.join(u'$'),
        QStringList{parts[0], parts[1], parts[2], QString()}.join(u'$'),
        good + QStringLiteral("$extra"),
    };
    for (const QString& stored : bad)
        EXPECT_FALSE(PasswordHash::verify(QString(), stored)) << stored.toStdString();
}

TEST(PasswordHash, DefaultWorkFactor)
{
    EXPECT_TRUE(PasswordHash::hash(QStringLiteral("x")).startsWith("pbkdf2-sha256$600000$"));
    // An explicit count of zero is refused already when hashing, with an Error.
    EXPECT_THROW(PasswordHash::hash(QStringLiteral("x"), 0), Error);
}

} // namespace
} // namespace kv
