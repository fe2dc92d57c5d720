/*
 * Checks GetCertInfo against certificates built by TestPki, each made with a fresh key and passed
 * in as Base64. It covers the key list, which depends on the extensions present, and the values of
 * basic constraints, key usage and extended key usage. It also covers subject and issuer
 * formatting and the refusal of text that is no certificate. Validity is checked against a trusted
 * root supplied through SSL_CERT_FILE.
 */
#include "TestPki.h"

#include <CryptoManager.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kv::crypto::testing {

namespace {

// Keys that every description starts with, in this order, whatever extensions the certificate has.
const QStringList CommonKeys{
    "Version", "SerialNumber", "SubjectName",   "IssuerName", "ValidFrom",
    "ValidTo", "Thumbprint",   "HasPrivateKey", "IsValid",
};
// The nine key usage flags in the bit order of the X.509 KeyUsage field: digitalSignature is bit 0
// and decipherOnly is bit 8.
const QStringList KeyUsageBits{
    "KeyUsage::IsDigitalSignatureEnabled", "KeyUsage::IsNonRepudiationEnabled",
    "KeyUsage::IsKeyEnciphermentEnabled",  "KeyUsage::IsDataEnciphermentEnabled",
    "KeyUsage::IsKeyAgreementEnabled",     "KeyUsage::IsKeyCertSignEnabled",
    "KeyUsage::IsCRLSignEnabled",          "KeyUsage::IsEncipherOnlyEnabled",
    "KeyUsage::IsDecipherOnlyEnabled",
};

struct Description
{
    QStringList keys;
    QStringList values;

    // Looks a key up by position; an absent key gives the marker <absent>, so a failed expectation
    // shows that the key was missing rather than empty.
    QString value(const QString& key) const
    {
        const int at = keys.indexOf(key);
        return at < 0 ? QStringLiteral("<absent>") : values.at(at);
    }
};

Description describe(const CertificateRequest& request, X509* issuer = nullptr,
                     EVP_PKEY* issuerKey = nullptr)
{
    const KeyPtr key = TestPki::makeKey();
    const X509Ptr cert = TestPki::makeCertificate(request, key.get(), issuer, issuerKey);
    Description d;
    // Seeded with a non-empty text so that the check below proves a successful call clears the
    // error buffer.
    QString error = QStringLiteral("stale");
    EXPECT_EQ(CryptoManager().GetCertInfo(TestPki::base64(cert.get()), &d.keys, &d.values, &error),
              0);
    EXPECT_TRUE(error.isEmpty());
    // keys and values are parallel lists: the value of keys[i] is values[i].
    EXPECT_EQ(d.keys.size(), d.values.size());
    return d;
}

TEST(CertificateInfoTest, KeysFollowTheExtensionsPresent)
{
    struct Case
    {
        const char* name;
        QString basicConstraints;
        QString keyUsage;
        QString extendedKeyUsage;
        QStringList extensionKeys;
    };
    const QStringList bcFull{"BasicConstraints::IsPresent", "BasicConstraints::IsCritical",
                             "BasicConstraints::IsCertificateAuthority",
                             "BasicConstraints::IsPathLenConstraintPresent"};
    const QStringList kuFull =
        QStringList{"KeyUsage::IsPresent", "KeyUsage::IsCritical"} + KeyUsageBits;
    const QStringList ekuFull{"ExtendetKeyUsage::IsPresent", "ExtendetKeyUsage::IsCritical",
                              "ExtendetKeyUsage::OID", "ExtendetKeyUsage::Name"};
    // An absent extension contributes only its IsPresent key, and a present one adds its whole
    // block. With a path length, BasicConstraints::PathLenConstraintPresent follows the four basic
    // constraint keys.
    const Case cases[] = {
        {"no extensions",
         {},
         {},
         {},
         {"BasicConstraints::IsPresent", "KeyUsage::IsPresent", "ExtendetKeyUsage::IsPresent"}},
        {"CA without path length",
         "critical,CA:TRUE",
         {},
         {},
         bcFull + QStringList{"KeyUsage::IsPresent", "ExtendetKeyUsage::IsPresent"}},
        {"CA with path length",
         "CA:TRUE,pathlen:2",
         {},
         {},
         bcFull + QStringList{"BasicConstraints::PathLenConstraintPresent", "KeyUsage::IsPresent",
                              "ExtendetKeyUsage::IsPresent"}},
        {"all three", "CA:FALSE", "digitalSignature", "clientAuth", bcFull + kuFull + ekuFull},
    };
    for (const Case& c : cases) {
        CertificateRequest request;
        request.basicConstraints = c.basicConstraints;
        request.keyUsage = c.keyUsage;
        request.extendedKeyUsage = c.extendedKeyUsage;
        const Description d = describe(request);
        EXPECT_EQ(d.keys, CommonKeys + c.extensionKeys) << c.name;
    }
}

TEST(CertificateInfoTest, BasicConstraintValues)
{
    CertificateRequest request;
    request.basicConstraints = QStringLiteral("critical,CA:TRUE,pathlen:2");
    Description d = describe(request);
    EXPECT_EQ(d.value("BasicConstraints::IsPresent"), "TRUE");
    EXPECT_EQ(d.value("BasicConstraints::IsCritical"), "TRUE");
    EXPECT_EQ(d.value("BasicConstraints::IsCertificateAuthority"), "TRUE");
    EXPECT_EQ(d.value("BasicConstraints::IsPathLenConstraintPresent"), "TRUE");
    // The path length is given as a plain decimal number under the key
    // BasicConstraints::PathLenConstraintPresent.
    EXPECT_EQ(d.value("BasicConstraints::PathLenConstraintPresent"), "2");

    request.basicConstraints = QStringLiteral("CA:TRUE");
    d = describe(request);
    EXPECT_EQ(d.value("BasicConstraints::IsCritical"), "FALSE");
    EXPECT_EQ(d.value("BasicConstraints::IsPathLenConstraintPresent"), "FALSE");
    EXPECT_EQ(d.value("BasicConstraints::PathLenConstraintPresent"), "<absent>");

    request.basicConstraints.clear();
    d = describe(request);
    EXPECT_EQ(d.value("BasicConstraints::IsPresent"), "FALSE");
}

TEST(CertificateInfoTest, KeyUsageBitsInOrder)
{
    CertificateRequest request;
    request.keyUsage = QStringLiteral("critical,nonRepudiation,keyAgreement,cRLSign,decipherOnly");
    const Description d = describe(request);
    EXPECT_EQ(d.value("KeyUsage::IsCritical"), "TRUE");
    QStringList bits;
    for (const QString& key : KeyUsageBits)
        bits << d.value(key);
    // The requested bits are nonRepudiation (1), keyAgreement (4), cRLSign (6) and decipherOnly
    // (8), so TRUE stands at positions 2, 5, 7 and 9 of the nine.
    EXPECT_EQ(bits.join(' '), "FALSE TRUE FALSE FALSE TRUE FALSE TRUE FALSE TRUE");
}

TEST(CertificateInfoTest, ExtendedKeyUsageNames)
{
    struct Case
    {
        QString usages;
        QString oids;
        QString names;
    };
    // OIDs are joined by comma and space in certificate order; known usages are named with the
    // library's texts, and unknown ones by their OID.
    const Case cases[] = {
        {"clientAuth,1.2.643.2.2.34.6", "1.3.6.1.5.5.7.3.2, 1.2.643.2.2.34.6",
         "Аутентификация клиента, 1.2.643.2.2.34.6"},
        {"serverAuth,codeSigning,emailProtection",
         "1.3.6.1.5.5.7.3.1, 1.3.6.1.5.5.7.3.3, 1.3.6.1.5.5.7.3.4",
         "Аутентификация сервера, Создание цифровых подписей., Защита электронной почты"},
        // Only the first unknown usage is named, and a repeated one once.
        {"1.2.3.4,serverAuth,1.2.3.5,serverAuth",
         "1.2.3.4, 1.3.6.1.5.5.7.3.1, 1.2.3.5, 1.3.6.1.5.5.7.3.1",
         "1.2.3.4, Аутентификация сервера"},
    };
    for (const Case& c : cases) {
        CertificateRequest request;
        request.extendedKeyUsage = c.usages;
        const Description d = describe(request);
        EXPECT_EQ(d.value("ExtendetKeyUsage::OID"), c.oids) << c.usages.toStdString();
        EXPECT_EQ(d.value("ExtendetKeyUsage::Name"), c.names) << c.usages.toStdString();
        EXPECT_EQ(d.value("ExtendetKeyUsage::IsCritical"), "FALSE");
    }
}

TEST(CertificateInfoTest, NamesSerialAndChain)
{
    const KeyPtr caKey = TestPki::makeKey();
    CertificateRequest caRequest;
    caRequest.commonName = QStringLiteral("Test CA");
    caRequest.basicConstraints = QStringLiteral("critical,CA:TRUE,pathlen:0");
    caRequest.keyUsage = QStringLiteral("keyCertSign,cRLSign");
    const X509Ptr ca = TestPki::makeCertificate(caRequest, caKey.get());

    CertificateRequest request;
    request.commonName = QStringLiteral("Иванов, Иван");
    request.organization = QStringLiteral("ООО \"Ромашка\"");
    request.title = QStringLiteral("Директор");
    request.unit = QStringLiteral("Бухгалтерия");
    request.state = QStringLiteral("Москва");
    // 0x7F3A01 is expected back as upper-case hexadecimal without a prefix.
    request.serial = 0x7F3A01;
    const Description d = describe(request, ca.get(), caKey.get());
    EXPECT_EQ(d.value("Version"), "3");
    EXPECT_EQ(d.value("SerialNumber"), "7F3A01");
    // The comma inside CN is escaped with a backslash while the quotes in O stay as they are; T,
    // OU and S are the short names the description uses.
    EXPECT_EQ(d.value("SubjectName"),
              "CN=Иванов\\, Иван, T=Директор, OU=Бухгалтерия, O=ООО \"Ромашка\", S=Москва, C=RU");
    EXPECT_EQ(d.value("IssuerName"), "CN=Test CA, C=RU");
    // 40 hexadecimal characters, the length of a 20-byte digest.
    EXPECT_EQ(d.value("Thumbprint").size(), 40);
    EXPECT_EQ(d.value("HasPrivateKey"), "FALSE");
    // Neither the test CA nor the certificate is trusted by the system.
    EXPECT_EQ(d.value("IsValid"), "FALSE");
    // ValidTo is written as day.month.year with the hour lacking a leading zero.
    EXPECT_TRUE(QDateTime::fromString(d.value("ValidTo"), "dd.MM.yyyy H:mm:ss").isValid());
}

TEST(CertificateInfoTest, TextThatIsNoCertificateIsRefused)
{
    // Empty text, text that is not Base64, and Base64 whose bytes are no DER certificate are all
    // refused the same way.
    for (const QString& text : {QString(), QStringLiteral("junk"), QStringLiteral("AAAA")}) {
        QStringList keys{"stale"};
        QString error;
        // values is null here, yet the call still fails with the certificate error, and keys keeps
        // its previous content.
        EXPECT_EQ(CryptoManager().GetCertInfo(text, &keys, nullptr, &error), int32_t(0x80092009));
        EXPECT_EQ(keys, QStringList{"stale"});
        EXPECT_TRUE(error.startsWith("Код ошибки: 0x80092009 \r\n")) << error.toStdString();
    }
}

} // namespace

} // namespace kv::crypto::testing

namespace kv::crypto::testing {

namespace {

TEST(CertificateInfoTest, CertificateIssuedByTrustedRootIsValid)
{
    const KeyPtr caKey = TestPki::makeKey();
    CertificateRequest caRequest;
    caRequest.commonName = QStringLiteral("Trusted Test Root");
    caRequest.basicConstraints = QStringLiteral("critical,CA:TRUE");
    caRequest.keyUsage = QStringLiteral("keyCertSign");
    const X509Ptr ca = TestPki::makeCertificate(caRequest, caKey.get());
    QTemporaryDir dir;
    QFile roots(dir.filePath("roots.pem"));
    ASSERT_TRUE(roots.open(QIODevice::WriteOnly));
    roots.write(TestPki::pem(ca.get()));
    roots.close();

    // OpenSSL reads its default trust file from SSL_CERT_FILE. The previous value is saved so that
    // the environment is restored after both descriptions are made.
    const QByteArray previous = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", roots.fileName().toLocal8Bit());
    CertificateRequest request;
    request.validDays = 30;
    const Description issued = describe(request, ca.get(), caKey.get());
    // validDays -1 makes a certificate whose validity has already ended, so the same trusted chain
    // fails on time alone.
    request.validDays = -1;
    const Description expired = describe(request, ca.get(), caKey.get());
    previous.isNull() ? qunsetenv("SSL_CERT_FILE") : qputenv("SSL_CERT_FILE", previous);

    EXPECT_EQ(issued.value("IsValid"), "TRUE");
    EXPECT_EQ(expired.value("IsValid"), "FALSE");
}

} // namespace

} // namespace kv::crypto::testing
