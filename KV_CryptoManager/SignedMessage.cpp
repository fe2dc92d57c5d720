/*
 * Signs content into, and verifies, attached CMS signed-data messages through OpenSSL, turning
 * failures into CryptoFailure codes. sign loads the entry's key, signs in binary mode and
 * serialises the result to DER. verify parses DER and requires embedded content. It then checks
 * the signatures without chain validation and reads the first signer's certificate and signing
 * time. Each public method holds an ErrorQueueGuard, so verifyFailureCode reads only errors raised
 * during that call.
 */
#include "SignedMessage.h"

#include "CertificateStore.h"
#include "CryptoError.h"

#include <openssl/err.h>

namespace kv::crypto {

namespace {

/// Clears the error queue on every exit so one call's errors never reach the next.
struct ErrorQueueGuard
{
    ~ErrorQueueGuard() { ERR_clear_error(); }
};

// Maps the most recent OpenSSL error to a code. Reasons are told apart only for the CMS library;
// an error from any other library counts as a bad signature.
int32_t verifyFailureCode()
{
    const unsigned long error = ERR_peek_last_error();
    if (ERR_GET_LIB(error) != ERR_LIB_CMS)
        return code::BadSignature;
    switch (ERR_GET_REASON(error)) {
    case CMS_R_SIGNER_CERTIFICATE_NOT_FOUND:
    case CMS_R_NO_SIGNERS:
        return code::SignerNotFound;
    case CMS_R_NO_CONTENT:
        return code::HashValue;
    default:
        return code::BadSignature;
    }
}

QDateTime signingTime(CMS_SignerInfo* signer)
{
    const int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
    if (index < 0)
        return {};
    X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signer, index);
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
    // The attribute's first value must be a UTC or generalized time; any other type is treated as
    // absent and gives an invalid QDateTime.
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME))
        return {};
    return toLocalDateTime(reinterpret_cast<const ASN1_TIME*>(value->value.asn1_string));
}

CmsPtr parse(const QByteArray& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, long(der.size())));
    // Bytes that do not parse and a CMS structure of another type, such as enveloped data, are
    // both reported as AsnBadTag.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        throw CryptoFailure(code::AsnBadTag);
    return cms;
}

} // namespace

QByteArray SignedMessage::sign(const StoreEntry& entry, const QByteArray& content)
{
    ErrorQueueGuard guard;
    const KeyPtr key = entry.loadKey();
    if (!key)
        throw CryptoFailure(code::NoKey);
    BioPtr in = readBio(content);
    // CMS_sign adds the signing time itself; binary keeps line ends as they are.
    CmsPtr cms(CMS_sign(entry.certificate.get(), key.get(), nullptr, in.get(),
                        CMS_BINARY | CMS_NOSMIMECAP));
    if (!cms)
        throw CryptoFailure(code::Fail);
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms.get(), &der);
    if (size <= 0)
        throw CryptoFailure(code::Fail);
    QByteArray bytes(reinterpret_cast<const char*>(der), size);
    // i2d allocated der with OpenSSL's allocator, so it is released with OPENSSL_free once the
    // bytes are in the QByteArray.
    OPENSSL_free(der);
    return bytes;
}

VerifiedMessage SignedMessage::verify(const QByteArray& der)
{
    ErrorQueueGuard guard;
    CmsPtr cms = parse(der);
    const ASN1_OCTET_STRING* const* content = CMS_get0_content(cms.get());
    // A detached message carries no embedded content, so it is refused as HashValue before any
    // verification.
    if (!content || !*content)
        throw CryptoFailure(code::HashValue);
    BioPtr out(BIO_new(BIO_s_mem()));
    // With a null store and CMS_NO_SIGNER_CERT_VERIFY, only the signature values are checked,
    // against certificates taken from the message.
    if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, out.get(),
                   CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
        throw CryptoFailure(verifyFailureCode());
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (sk_CMS_SignerInfo_num(signers) < 1)
        throw CryptoFailure(code::SignerNotFound);
    // Only the first signer is reported, even when the message holds several; the signerCert
    // pointer belongs to cms.
    CMS_SignerInfo* first = sk_CMS_SignerInfo_value(signers, 0);
    X509* signerCert = nullptr;
    CMS_SignerInfo_get0_algs(first, nullptr, &signerCert, nullptr, nullptr);
    if (!signerCert)
        throw CryptoFailure(code::SignerNotFound);
    return VerifiedMessage{bioBytes(out.get()), Certificate(signerCert), signingTime(first)};
}

} // namespace kv::crypto
