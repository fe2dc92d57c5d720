/*
 * Wraps a reference-counted OpenSSL X509 and renders its fields as the texts the component shows.
 * Names use short keys, most specific entry first, with escaped values; serial numbers and
 * thumbprints are upper-case hex; times are converted from UTC to local time. Copies share the one
 * X509, each taking its own reference. fromText goes through Base64Text and d2i_X509, and toBase64
 * goes back through der and Base64Text. Failures to read or encode are thrown as CryptoFailure.
 */
#include "Certificate.h"

#include "Base64Text.h"
#include "CryptoError.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QTimeZone>

namespace kv::crypto {

namespace {

/// Short attribute names the original platform writes where OpenSSL's differ.
QString attributeKey(const ASN1_OBJECT* object)
{
    // Four attributes get the platform's own short key. An undefined NID, or a known NID without a
    // short name, falls through to the dotted OID.
    switch (OBJ_obj2nid(object)) {
    case NID_title:
        return QStringLiteral("T");
    case NID_stateOrProvinceName:
        return QStringLiteral("S");
    case NID_pkcs9_emailAddress:
        return QStringLiteral("E");
    case NID_givenName:
        return QStringLiteral("G");
    case NID_undef:
        break;
    default:
        if (const char* sn = OBJ_nid2sn(OBJ_obj2nid(object)))
            return QString::fromLatin1(sn);
    }
    char oid[128];
    // A no_name value of 1 forces the numeric dotted form even for known objects.
    OBJ_obj2txt(oid, sizeof oid, object, 1);
    return QString::fromLatin1(oid);
}

QString entryValue(const X509_NAME_ENTRY* entry)
{
    unsigned char* utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates the UTF-8 copy that is freed below. A negative length means
    // the conversion failed, and the value is then empty.
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(const_cast<X509_NAME_ENTRY*>(entry)));
    if (length < 0)
        return {};
    QString value = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return value;
}

/// Commas and backslashes inside a value are escaped so that the value can be read back.
QString escaped(QString value)
{
    // Backslashes are doubled first so that the backslashes added before commas are not doubled
    // too. For example, a,b\c becomes a\,b\\c.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char(','), QStringLiteral("\\,"));
    return value;
}

QString hex(const unsigned char* data, unsigned int size)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(data), int(size)).toHex().toUpper());
}

} // namespace

Certificate::Certificate(X509* cert)
    : m_cert(cert)
{
    // Taking a reference means this object and the caller each hold one, and each releases its
    // own.
    if (cert)
        X509_up_ref(cert);
}

Certificate::Certificate(const Certificate& other)
    : Certificate(other.get())
{}

Certificate& Certificate::operator=(const Certificate& other)
{
    // The new X509 gains its reference before reset hands the previously held pointer to X509Ptr's
    // deleter.
    if (this != &other) {
        if (other.get())
            X509_up_ref(other.get());
        m_cert.reset(other.get());
    }
    return *this;
}

Certificate Certificate::fromText(const QString& text)
{
    const auto der = Base64Text::decode(text);
    if (!der)
        throw CryptoFailure(code::NoMatch);
    // d2i_X509 advances p past the bytes it reads; anything after the certificate is left unread.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der->constData());
    X509Ptr cert(d2i_X509(nullptr, &p, long(der->size())));
    if (!cert)
        throw CryptoFailure(code::NoMatch);
    // The local X509Ptr keeps its reference until the return, and the new Certificate takes one of
    // its own.
    return Certificate(cert.get());
}

long Certificate::version() const
{
    // X509_get_version is zero-based: a v3 certificate stores 2 and is reported as 3.
    return X509_get_version(get()) + 1;
}

QString Certificate::serialNumber() const
{
    BioPtr out(BIO_new(BIO_s_mem()));
    // i2a_ASN1_INTEGER writes the serial as hex pairs into the memory BIO, whose contents become
    // the text.
    i2a_ASN1_INTEGER(out.get(), X509_get0_serialNumber(get()));
    return QString::fromLatin1(bioBytes(out.get()));
}

QString Certificate::subjectName() const
{
    return nameText(X509_get_subject_name(get()));
}

QString Certificate::issuerName() const
{
    return nameText(X509_get_issuer_name(get()));
}

QString Certificate::subjectAttribute(int nid) const
{
    // The name text lists the most specific attribute first: of repeated attributes the
    // one read is the one the text shows first, the last in the encoding.
    const X509_NAME* name = X509_get_subject_name(get());
    // Walks every entry of that NID through to the last one. For example, OU entries at indexes 2
    // and 5 give 5, which nameText lists before 2.
    int index = -1;
    for (int next = X509_NAME_get_index_by_NID(name, nid, -1); next >= 0;
         next = X509_NAME_get_index_by_NID(name, nid, next))
        index = next;
    if (index < 0)
        return {};
    return entryValue(X509_NAME_get_entry(name, index));
}

QDateTime Certificate::validFrom() const
{
    return toLocalDateTime(X509_get0_notBefore(get()));
}

QDateTime Certificate::validTo() const
{
    return toLocalDateTime(X509_get0_notAfter(get()));
}

QString Certificate::thumbprint() const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // SHA-1 yields 20 bytes, so the thumbprint is 40 hex characters.
    if (!X509_digest(get(), EVP_sha1(), digest, &size))
        throw CryptoFailure(code::Fail);
    return hex(digest, size);
}

QStringList Certificate::extendedKeyUsages() const
{
    QStringList oids;
    // The decoded copy is null when the extension is absent or unreadable, and is freed after the
    // loop.
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(get(), NID_ext_key_usage, nullptr, nullptr));
    if (!usages)
        return oids;
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages); ++i) {
        char oid[128];
        OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(usages, i), 1);
        oids << QString::fromLatin1(oid);
    }
    EXTENDED_KEY_USAGE_free(usages);
    return oids;
}

QByteArray Certificate::der() const
{
    unsigned char* data = nullptr;
    const int size = i2d_X509(get(), &data);
    if (size < 0)
        throw CryptoFailure(code::Fail);
    QByteArray bytes(reinterpret_cast<const char*>(data), size);
    OPENSSL_free(data);
    return bytes;
}

QString Certificate::toBase64() const
{
    return Base64Text::encode(der());
}

QString nameText(const X509_NAME* name)
{
    QStringList parts;
    // Entries are emitted from last to first, so a C=RU encoded first comes out last.
    for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        parts << attributeKey(X509_NAME_ENTRY_get_object(entry)) + QLatin1Char('=') +
                     escaped(entryValue(entry));
    }
    return parts.join(QStringLiteral(", "));
}

QDateTime toLocalDateTime(const ASN1_TIME* time)
{
    struct tm parts = {};
    if (!time || !ASN1_TIME_to_tm(time, &parts))
        return {};
    // struct tm counts years from 1900 and months from 0.
    const QDate date(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    const QTime clock(parts.tm_hour, parts.tm_min, parts.tm_sec);
    // ASN.1 times are read as UTC and then shown in the local zone.
    return QDateTime(date, clock, QTimeZone::utc()).toLocalTime();
}

} // namespace kv::crypto
