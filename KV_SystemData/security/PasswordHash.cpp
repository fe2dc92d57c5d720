/*
 * Hashes and checks passwords with OpenSSL's PBKDF2-HMAC-SHA256. hash and verify run their private
 * workers inside trap under their own names. hashWith draws a fresh salt, derives the key and
 * joins scheme, iteration count, salt and key with '$'. verifyAgainst reverses that: it splits the
 * stored text, checks the scheme and the iteration bounds, decodes both base64 parts, derives
 * again at the stored length and compares in constant time. checkLength and limitMessage build the
 * user-critical "too long" error from a system string.
 */
#include "PasswordHash.h"

#include "SystemText.h"

#include <Error.h>
#include <ErrorTrap.h>

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kv {

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltSize = 16;
constexpr int HashSize = 32;
/// Stored texts asking for more work than this are refused rather than run.
constexpr int MaxIterations = 100000000;

// The key is derived from the password's UTF-8 bytes and is exactly size bytes long; OpenSSL
// returns 1 on success, and anything else is raised as a system error.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations, int size)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(size, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     int(salt.size()), iterations, EVP_sha256(), size,
                                     reinterpret_cast<unsigned char*>(key.data()));
    if (ok != 1)
        throw Error(ErrorNumber::SystemError, QStringLiteral("The password hash failed."));
    return key;
}

// Decoding is strict: any character outside base64 gives an empty array, which verifyAgainst
// treats as a text not in the stored form.
QByteArray decodeBase64(const QString& text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

QString PasswordHash::hash(const QString& password, int iterations)
{
    return trap(QStringLiteral("PasswordHash::hash"),
                [&] { return hashWith(password, iterations); });
}

bool PasswordHash::verify(const QString& password, const QString& stored)
{
    return trap(QStringLiteral("PasswordHash::verify"),
                [&] { return verifyAgainst(password, stored); });
}

QString PasswordHash::hashWith(const QString& password, int iterations)
{
    // These are the same bounds verifyAgainst enforces, so every text produced here can be parsed
    // back.
    if (iterations < 1 || iterations > MaxIterations)
        throw Error(ErrorNumber::InvalidProcedureCall,
                    QStringLiteral("Invalid iteration count for a password hash."));
    QByteArray salt(SaltSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltSize) != 1)
        throw Error(ErrorNumber::SystemError, QStringLiteral("No random salt available."));
    const QByteArray key = derive(password, salt, iterations, HashSize);
    // With 600000 iterations the result is "pbkdf2-sha256$600000$" followed by 24 base64
    // characters for the 16-byte salt, a '$', and 44 characters for the 32-byte key.
    return QStringList{Scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(u'$');
}

bool PasswordHash::verifyAgainst(const QString& password, const QString& stored)
{
    // The base64 alphabet has no '$', so a well-formed text splits into exactly four parts; an
    // extra or a missing '$' changes the count and gives false.
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return false;
    const QByteArray salt = decodeBase64(parts[2]);
    const QByteArray expected = decodeBase64(parts[3]);
    if (salt.isEmpty() || expected.isEmpty())
        return false;
    // The key is derived at the stored hash's length, so a stored hash of any length is compared
    // in full rather than against a 32-byte key.
    const QByteArray actual = derive(password, salt, iterations, int(expected.size()));
    return CRYPTO_memcmp(actual.constData(), expected.constData(), std::size_t(expected.size())) ==
           0;
}

void PasswordHash::checkLength(const QString& password)
{
    // QString::size counts UTF-16 code units, so a character outside the BMP counts twice toward
    // MaxLength.
    if (password.size() <= MaxLength)
        return;
    throw Error(ErrorNumber::SystemError,
                limitMessage(QStringLiteral("MessagePasswordTooLong"), MaxLength,
                             QStringLiteral("The password is too long: it may have at most %1 "
                                            "characters.")),
                QString(), UserCritical);
}

QString PasswordHash::limitMessage(const QString& key, int limit, const QString& fallback)
{
    return SystemText::withNumber(SystemText::get(key, fallback), limit);
}

} // namespace kv
