#pragma once

#include <OpenSsl.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <TempSettings.h>

namespace kv::crypto::testing {

/// What a test certificate carries; extension texts use OpenSSL's configuration syntax
/// ("critical,CA:TRUE,pathlen:2"), empty for none.
struct CertificateRequest
{
    QString commonName = QStringLiteral("Test Signer");
    QString organization;
    QString title;
    QString unit;
    QString state;
    long serial = 1;
    QString basicConstraints;
    QString keyUsage;
    QString extendedKeyUsage;
    int validDays = 365;
};

/// Keys and certificates made on the spot.
class TestPki
{
public:
    /// An EC P-256 key (RSA 2048 with rsa true).
    static KeyPtr makeKey(bool rsa = false);
    /// A certificate for key, self-signed unless an issuer is given.
    static X509Ptr makeCertificate(const CertificateRequest& request, EVP_PKEY* key,
                                   X509* issuer = nullptr, EVP_PKEY* issuerKey = nullptr);
    static QByteArray pem(X509* cert);
    static QByteArray pem(EVP_PKEY* key, const char* password = nullptr);
    static QString base64(X509* cert);
    static QString serialText(X509* cert);
    static QByteArray pkcs12(X509* cert, EVP_PKEY* key, const char* password = "");
};

/// Empty user and machine stores in temporary folders, the settings pointing at them.
class TempStores
{
public:
    TempStores();
    QString folder(int storeFlag) const;
    /// Writes the file into a store and returns its path.
    QString write(int storeFlag, const QString& name, const QByteArray& bytes) const;
    /// A certificate with its key in one PEM file.
    QString add(int storeFlag, const QString& name, X509* cert, EVP_PKEY* key) const;
    /// Sets the handshake key (hexadecimal text); empty removes it.
    void setHandshakeKey(const QString& hex) const;

private:
    kv::testing::TempSettings m_settings;
    QTemporaryDir m_user;
    QTemporaryDir m_machine;
};

} // namespace kv::crypto::testing
