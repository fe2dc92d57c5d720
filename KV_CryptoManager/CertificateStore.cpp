#include "CertificateStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv::crypto {

namespace {

// Store files are small; anything larger is not a certificate file.
constexpr qint64 MaxFileSize = 1 << 20;

bool isPkcs12(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("p12") || suffix == QLatin1String("pfx");
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (file.size() > MaxFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

struct Pkcs12Content
{
    X509Ptr cert;
    KeyPtr key;
};

Pkcs12Content readPkcs12(const QByteArray& bytes)
{
    Pkcs12Content content;
    BioPtr in = readBio(bytes);
    PKCS12* p12 = d2i_PKCS12_bio(in.get(), nullptr);
    if (!p12)
        return content;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    if (PKCS12_parse(p12, "", &key, &cert, nullptr) ||
        PKCS12_parse(p12, nullptr, &key, &cert, nullptr)) {
        content.cert.reset(cert);
        content.key.reset(key);
    }
    PKCS12_free(p12);
    return content;
}

X509Ptr readCertificate(const QByteArray& bytes)
{
    BioPtr in = readBio(bytes);
    X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, noPassphrase, nullptr));
    if (cert)
        return cert;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    return X509Ptr(d2i_X509(nullptr, &p, long(bytes.size())));
}

KeyPtr readPemKey(const QByteArray& bytes)
{
    if (!bytes.contains("PRIVATE KEY-----"))
        return nullptr;
    BioPtr in = readBio(bytes);
    return KeyPtr(PEM_read_bio_PrivateKey(in.get(), nullptr, noPassphrase, nullptr));
}

QString siblingKeyFile(const QString& file)
{
    const QFileInfo info(file);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".key"));
}

bool isCertificateFile(const QFileInfo& info)
{
    static const QStringList suffixes{QStringLiteral("pem"), QStringLiteral("crt"),
                                      QStringLiteral("cer"), QStringLiteral("p12"),
                                      QStringLiteral("pfx")};
    return info.isFile() && suffixes.contains(info.suffix().toLower());
}

} // namespace

KeyPtr StoreEntry::loadKey() const
{
    KeyPtr key;
    const QByteArray bytes = readSmallFile(file);
    if (isPkcs12(file)) {
        key = std::move(readPkcs12(bytes).key);
    } else {
        key = readPemKey(bytes);
        if (!key)
            key = readPemKey(readSmallFile(siblingKeyFile(file)));
    }
    // A failed read leaves reasons on the error queue that later calls must not see.
    ERR_clear_error();
    if (key && X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    return key;
}

bool StoreEntry::hasPrivateKey() const
{
    return loadKey() != nullptr;
}

std::vector<StoreEntry> CertificateStore::entries(const QString& folder)
{
    std::vector<StoreEntry> result;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return result;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : files) {
        if (!isCertificateFile(info))
            continue;
        const QString path = info.absoluteFilePath();
        const QByteArray bytes = readSmallFile(path);
        X509Ptr cert = isPkcs12(path) ? std::move(readPkcs12(bytes).cert) : readCertificate(bytes);
        if (cert)
            result.push_back(StoreEntry{Certificate(cert.get()), path});
    }
    ERR_clear_error();
    return result;
}

} // namespace kv::crypto
