#pragma once

#include "OpenSsl.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv::crypto {

/// A shared reference to one X.509 certificate and the texts the component shows of it.
class Certificate
{
public:
    Certificate() = default;
    /// Takes a reference of its own to cert.
    explicit Certificate(X509* cert);
    Certificate(const Certificate& other);
    Certificate& operator=(const Certificate& other);
    Certificate(Certificate&&) noexcept = default;
    Certificate& operator=(Certificate&&) noexcept = default;
    ~Certificate() = default;

    /// Reads Base64 or PEM text; throws CryptoFailure(NoMatch) when it is no certificate.
    static Certificate fromText(const QString& text);

    X509* get() const { return m_cert.get(); }
    bool isNull() const { return !m_cert; }

    long version() const;
    /// Hexadecimal pairs, upper case, as OpenSSL prints serial numbers ("01", "7F3A...").
    QString serialNumber() const;
    /// Most specific attribute first, "CN=..., O=..., C=RU"; commas in values escaped as "\,".
    QString subjectName() const;
    QString issuerName() const;
    /// The subject attribute of that kind shown first in subjectName(), empty when absent.
    QString subjectAttribute(int nid) const;
    QDateTime validFrom() const;
    QDateTime validTo() const;
    /// SHA-1 of the encoded certificate, upper-case hexadecimal.
    QString thumbprint() const;
    /// The extended key usage OIDs in order; empty without the extension.
    QStringList extendedKeyUsages() const;
    QByteArray der() const;
    QString toBase64() const;

private:
    X509Ptr m_cert;
};

/// Text form of a name in the component's form (see subjectName).
QString nameText(const X509_NAME* name);
/// Local time of an ASN.1 time; invalid when it cannot be read.
QDateTime toLocalDateTime(const ASN1_TIME* time);

} // namespace kv::crypto
