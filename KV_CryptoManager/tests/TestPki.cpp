/*
 * Makes keys and certificates in memory with OpenSSL for the crypto tests and writes them out as
 * PEM or PKCS#12 bytes through memory BIOs. makeCertificate fills a subject from the request, sets
 * the issuer and adds extensions parsed from OpenSSL configuration text, then signs with the
 * issuer's key or its own. TempStores saves the paths of two temporary folders as the user and
 * machine stores in the application's settings, so the code under test finds its certificate files
 * there. It can also set or remove the handshake key in the same settings.
 */
#include "TestPki.h"

#include <Certificate.h>
#include <CryptoSettings.h>
#include <UserSettings.h>

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <QFile>

#include <stdexcept>

namespace kv::crypto::testing {

namespace {

void addName(X509_NAME* name, const char* field, const QString& value)
{
    // Empty fields add no entry, so a request with no organization has no O in its subject. Length
    // -1 lets OpenSSL measure the UTF-8 text, and location -1 appends the entry.
    if (value.isEmpty())
        return;
    const QByteArray utf8 = value.toUtf8();
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(utf8.constData()), -1, -1, 0);
}

void addExtension(X509* cert, X509* issuer, int nid, const QString& value)
{
    if (value.isEmpty())
        return;
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Putting the issuer and subject certificates in the context lets extensions that refer to
    // them be built; no configuration database is used.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension =
        X509V3_EXT_conf_nid(nullptr, &context, nid, value.toLatin1().constData());
    // Text that OpenSSL cannot parse, such as a misspelt key usage, fails the test at once instead
    // of giving a certificate without the extension.
    if (!extension)
        throw std::runtime_error("bad extension text");
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stores its own copy, so the parsed extension is freed here.
    X509_EXTENSION_free(extension);
}

QByteArray memoryOf(BIO* bio)
{
    return bioBytes(bio);
}

} // namespace

KeyPtr TestPki::makeKey(bool rsa)
{
    return KeyPtr(rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
}

X509Ptr TestPki::makeCertificate(const CertificateRequest& request, EVP_PKEY* key, X509* issuer,
                                 EVP_PKEY* issuerKey)
{
    X509Ptr cert(X509_new());
    // Version numbers count from zero, so 2 marks an X.509 v3 certificate, the version that
    // carries extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), request.serial);
    // Validity starts an hour back, so a certificate used straight away is already valid even if
    // clocks differ slightly.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // The long cast keeps the seconds from overflowing int; 365 days give 31,536,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(request.validDays) * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    addName(name, "C", QStringLiteral("RU"));
    addName(name, "ST", request.state);
    addName(name, "O", request.organization);
    addName(name, "OU", request.unit);
    addName(name, "title", request.title);
    addName(name, "CN", request.commonName);
    // A self-signed certificate names its own subject as the issuer.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), key);
    X509* signer = issuer ? issuer : cert.get();
    addExtension(cert.get(), signer, NID_basic_constraints, request.basicConstraints);
    addExtension(cert.get(), signer, NID_key_usage, request.keyUsage);
    addExtension(cert.get(), signer, NID_ext_key_usage, request.extendedKeyUsage);
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

QByteArray TestPki::pem(X509* cert)
{
    BioPtr out(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(out.get(), cert);
    return memoryOf(out.get());
}

QByteArray TestPki::pem(EVP_PKEY* key, const char* password)
{
    BioPtr out(BIO_new(BIO_s_mem()));
    // With a password the PKCS#8 key is encrypted with AES-256-CBC; with none it is written in
    // clear.
    const EVP_CIPHER* cipher = password ? EVP_aes_256_cbc() : nullptr;
    // With no callback, OpenSSL takes the last argument as the passphrase itself; the cast only
    // satisfies its void pointer parameter.
    PEM_write_bio_PKCS8PrivateKey(out.get(), key, cipher, nullptr, 0, nullptr,
                                  const_cast<char*>(password));
    return memoryOf(out.get());
}

QString TestPki::base64(X509* cert)
{
    return Certificate(cert).toBase64();
}

QString TestPki::serialText(X509* cert)
{
    return Certificate(cert).serialNumber();
}

QByteArray TestPki::pkcs12(X509* cert, EVP_PKEY* key, const char* password)
{
    // Zeros choose OpenSSL's default algorithms, iteration counts and key type. "test" is the
    // friendly name given to the key and the certificate.
    PKCS12* p12 = PKCS12_create(password, "test", key, cert, nullptr, 0, 0, 0, 0, 0);
    BioPtr out(BIO_new(BIO_s_mem()));
    i2d_PKCS12_bio(out.get(), p12);
    PKCS12_free(p12);
    return memoryOf(out.get());
}

TempStores::TempStores()
{
    // The body runs after the members are built, so the settings object and both folders exist
    // before their paths are saved.
    UserSettings::save(CryptoSettings::application(), QStringLiteral("Stores"),
                       QStringLiteral("CurrentUser"), m_user.path());
    UserSettings::save(CryptoSettings::application(), QStringLiteral("Stores"),
                       QStringLiteral("LocalMachine"), m_machine.path());
}

QString TempStores::folder(int storeFlag) const
{
    // Flag 1 selects the machine store; every other value, 0 included, selects the user store.
    return storeFlag == 1 ? m_machine.path() : m_user.path();
}

QString TempStores::write(int storeFlag, const QString& name, const QByteArray& bytes) const
{
    const QString path = folder(storeFlag) + QLatin1Char('/') + name;
    QFile file(path);
    // A failed open or a short write throws, so a test never runs on a half-written store file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write store file");
    return path;
}

QString TempStores::add(int storeFlag, const QString& name, X509* cert, EVP_PKEY* key) const
{
    // The certificate comes first in the file, followed by the key when one is given.
    return write(storeFlag, name, TestPki::pem(cert) + (key ? TestPki::pem(key) : QByteArray()));
}

void TempStores::setHandshakeKey(const QString& hex) const
{
    if (hex.isEmpty()) {
        UserSettings::remove(CryptoSettings::application(), QStringLiteral("Handshake"),
                             QStringLiteral("Key"));
        return;
    }
    UserSettings::save(CryptoSettings::application(), QStringLiteral("Handshake"),
                       QStringLiteral("Key"), hex);
}

} // namespace kv::crypto::testing
