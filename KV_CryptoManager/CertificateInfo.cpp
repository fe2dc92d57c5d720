/*
 * Turns a Certificate into a CertificateDescription: key and value texts in a fixed order. General
 * fields come first, then the private-key and validity flags, then the basic constraints, key
 * usage and extended key usage extensions. A small Builder appends to both lists together, so they
 * stay the same length, and writes booleans as TRUE or FALSE. Validity comes from X509_verify_cert
 * against the system's default trust store. That store is loaded once and shared under a mutex
 * until SSL_CERT_FILE or SSL_CERT_DIR changes.
 */
#include "CertificateInfo.h"

#include "Certificate.h"
#include "Messages.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <QDateTime>

#include <functional>
#include <memory>
#include <mutex>

namespace kv::crypto {

namespace {

const QString Separator = QStringLiteral(", ");

QString boolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

/// A known purpose's name; empty for any other OID.
QString purposeName(const QString& oid)
{
    if (oid == QLatin1String("1.3.6.1.5.5.7.3.1"))
        return msg::serverAuth();
    if (oid == QLatin1String("1.3.6.1.5.5.7.3.2"))
        return msg::clientAuth();
    if (oid == QLatin1String("1.3.6.1.5.5.7.3.3"))
        return msg::codeSigning();
    if (oid == QLatin1String("1.3.6.1.5.5.7.3.4"))
        return msg::emailProtection();
    return {};
}

class Builder
{
public:
    void add(const char* key, const QString& value)
    {
        m_description.keys << QString::fromLatin1(key);
        m_description.values << value;
    }
    void add(const char* key, bool value) { add(key, boolText(value)); }
    // Moves the description out, so it is called once, after the last add.
    CertificateDescription take() { return std::move(m_description); }

private:
    CertificateDescription m_description;
};

int extensionIndex(const Certificate& certificate, int nid)
{
    // Returns the first extension with that NID, or -1 when it is absent; a lastpos of -1 searches
    // from the start.
    return X509_get_ext_by_NID(certificate.get(), nid, -1);
}

bool isCritical(const Certificate& certificate, int index)
{
    // Callers pass only an index that extensionIndex found, so there is an extension at it.
    return X509_EXTENSION_get_critical(X509_get_ext(certificate.get(), index)) > 0;
}

void addBasicConstraints(Builder& out, const Certificate& certificate)
{
    const int index = extensionIndex(certificate, NID_basic_constraints);
    out.add("BasicConstraints::IsPresent", index >= 0);
    if (index < 0)
        return;
    // The decoded extension is freed on every return. A present but unreadable extension decodes
    // to null and then reads as not a CA and without a path length.
    std::unique_ptr<BASIC_CONSTRAINTS, decltype(&BASIC_CONSTRAINTS_free)> constraints(
        static_cast<BASIC_CONSTRAINTS*>(
            X509_get_ext_d2i(certificate.get(), NID_basic_constraints, nullptr, nullptr)),
        BASIC_CONSTRAINTS_free);
    out.add("BasicConstraints::IsCritical", isCritical(certificate, index));
    out.add("BasicConstraints::IsCertificateAuthority", constraints && constraints->ca);
    // pathlen is an optional ASN.1 integer, so null means no limit was encoded. For example,
    // pathlen 0 gives IsPathLenConstraintPresent TRUE and PathLenConstraintPresent 0.
    const bool hasPathLength = constraints && constraints->pathlen;
    out.add("BasicConstraints::IsPathLenConstraintPresent", hasPathLength);
    if (hasPathLength)
        out.add("BasicConstraints::PathLenConstraintPresent",
                QString::number(ASN1_INTEGER_get(constraints->pathlen)));
}

void addKeyUsage(Builder& out, const Certificate& certificate)
{
    const int index = extensionIndex(certificate, NID_key_usage);
    out.add("KeyUsage::IsPresent", index >= 0);
    if (index < 0)
        return;
    out.add("KeyUsage::IsCritical", isCritical(certificate, index));
    // X509_get_key_usage returns OpenSSL's KU_ flags; each of the nine rows below tests one of
    // them.
    const uint32_t bits = X509_get_key_usage(certificate.get());
    const struct
    {
        const char* key;
        uint32_t bit;
    } usages[] = {
        {"KeyUsage::IsDigitalSignatureEnabled", KU_DIGITAL_SIGNATURE},
        {"KeyUsage::IsNonRepudiationEnabled", KU_NON_REPUDIATION},
        {"KeyUsage::IsKeyEnciphermentEnabled", KU_KEY_ENCIPHERMENT},
        {"KeyUsage::IsDataEnciphermentEnabled", KU_DATA_ENCIPHERMENT},
        {"KeyUsage::IsKeyAgreementEnabled", KU_KEY_AGREEMENT},
        {"KeyUsage::IsKeyCertSignEnabled", KU_KEY_CERT_SIGN},
        {"KeyUsage::IsCRLSignEnabled", KU_CRL_SIGN},
        {"KeyUsage::IsEncipherOnlyEnabled", KU_ENCIPHER_ONLY},
        {"KeyUsage::IsDecipherOnlyEnabled", KU_DECIPHER_ONLY},
    };
    for (const auto& usage : usages)
        out.add(usage.key, (bits & usage.bit) != 0);
}

void addExtendedKeyUsage(Builder& out, const Certificate& certificate)
{
    const int index = extensionIndex(certificate, NID_ext_key_usage);
    out.add("ExtendetKeyUsage::IsPresent", index >= 0);
    if (index < 0)
        return;
    // The OIDs and the names each arrive as one comma-joined text and are added as single values.
    const UsageTexts texts = CertificateInfo::usageTexts(certificate);
    out.add("ExtendetKeyUsage::IsCritical", isCritical(certificate, index));
    out.add("ExtendetKeyUsage::OID", texts.oids);
    out.add("ExtendetKeyUsage::Name", texts.names);
}

/// The system's trusted roots, read once: the bundle is large and reading it for every
/// description would dominate. Read again when SSL_CERT_FILE or SSL_CERT_DIR change.
StorePtr systemTrust()
{
    static std::mutex lock;
    static StorePtr store;
    static QByteArray loadedFor;
    // Both variables are joined into one key, so a change to either one forces a reload; an unset
    // variable reads as empty.
    const QByteArray places = qgetenv("SSL_CERT_FILE") + '\n' + qgetenv("SSL_CERT_DIR");
    const std::lock_guard guard(lock);
    // Reloads when nothing is loaded yet, which includes after a failed load that left the store
    // null, or when the paths changed.
    if (!store || places != loadedFor) {
        store.reset(X509_STORE_new());
        // If the default paths cannot be set, the store is dropped and isValid reports false.
        if (store && !X509_STORE_set_default_paths(store.get()))
            store.reset();
        loadedFor = places;
        // Clears the errors queued while loading so that later OpenSSL error checks on this thread
        // do not see them.
        ERR_clear_error();
    }
    // Each caller gets its own reference, so a later reload that replaces store does not free a
    // store a caller is still using.
    if (store)
        X509_STORE_up_ref(store.get());
    return StorePtr(store.get());
}

} // namespace

UsageTexts CertificateInfo::usageTexts(const Certificate& certificate)
{
    const QStringList oids = certificate.extendedKeyUsages();
    // Usages that add nothing (a repeated purpose, a second unknown one) add no empty
    // entry either, so the text never holds ", , ".
    QStringList names;
    // Only the first unknown OID is named. For example, server auth, 1.2.3, server auth again and
    // 1.2.4 give the names "server-auth name, 1.2.3", while oids lists all four.
    bool otherSeen = false;
    for (const QString& oid : oids) {
        const QString name = purposeName(oid);
        if (!name.isEmpty() && !names.contains(name)) {
            names << name;
        } else if (name.isEmpty() && !otherSeen) {
            otherSeen = true;
            names << oid;
        }
    }
    return UsageTexts{oids.join(Separator), names.join(Separator)};
}

QString CertificateInfo::dateTimeText(const QDateTime& dateTime)
{
    // An invalid time, which toLocalDateTime returns for an unreadable ASN.1 time, gives an empty
    // text.
    if (!dateTime.isValid())
        return {};
    return dateTime.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

bool CertificateInfo::isValid(const Certificate& certificate)
{
    const StorePtr trusted = systemTrust();
    StoreCtxPtr context(X509_STORE_CTX_new());
    // Without a store or a context the certificate cannot be checked and counts as not valid.
    if (!trusted || !context)
        return false;
    const bool valid =
        X509_STORE_CTX_init(context.get(), trusted.get(), certificate.get(), nullptr) == 1 &&
        X509_verify_cert(context.get()) == 1;
    // Verification failures queue OpenSSL errors, and clearing them keeps the errors out of later
    // calls.
    ERR_clear_error();
    return valid;
}

CertificateDescription CertificateInfo::describe(const Certificate& certificate, bool hasPrivateKey)
{
    // The order of these adds is the order of rows in the details table.
    Builder out;
    out.add("Version", QString::number(certificate.version()));
    out.add("SerialNumber", certificate.serialNumber());
    out.add("SubjectName", certificate.subjectName());
    out.add("IssuerName", certificate.issuerName());
    out.add("ValidFrom", dateTimeText(certificate.validFrom()));
    out.add("ValidTo", dateTimeText(certificate.validTo()));
    out.add("Thumbprint", certificate.thumbprint());
    out.add("HasPrivateKey", hasPrivateKey);
    out.add("IsValid", isValid(certificate));
    addBasicConstraints(out, certificate);
    addKeyUsage(out, certificate);
    addExtendedKeyUsage(out, certificate);
    return out.take();
}

} // namespace kv::crypto
