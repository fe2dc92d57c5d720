#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace kv::crypto {

/// Result codes the component reports; they keep the values callers of the original
/// platform compare against.
namespace code {
constexpr int32_t Ok = 0;
constexpr int32_t Fail = int32_t(0x80004005);
constexpr int32_t InvalidArg = int32_t(0x80070057);
constexpr int32_t OutOfMemory = int32_t(0x8007000E);
constexpr int32_t InvalidParameter = 87;
constexpr int32_t AsnBadTag = int32_t(0x8009310B);
constexpr int32_t AsnEod = int32_t(0x80093004);
constexpr int32_t BadSignature = int32_t(0x80090006);
constexpr int32_t HashValue = int32_t(0x80091007);
constexpr int32_t SignerNotFound = int32_t(0x8009100E);
constexpr int32_t NoMatch = int32_t(0x80092009);
constexpr int32_t NoKey = int32_t(0x8009200B);
} // namespace code

/// An operation ended with a result code. Thrown inside the library only; the public
/// entry points turn it into a result and an error text.
class CryptoFailure : public std::runtime_error
{
public:
    explicit CryptoFailure(int32_t code, bool noCertificate = false)
        : std::runtime_error("crypto failure")
        , m_code(code)
        , m_noCertificate(noCertificate)
    {}
    int32_t code() const { return m_code; }
    /// The search found nothing: the text names the missing certificate.
    bool noCertificate() const { return m_noCertificate; }

private:
    int32_t m_code;
    bool m_noCertificate;
};

/// The error text for a code: the code line followed by the system's description.
QString errorText(int32_t code);
/// The text when a search found no certificate.
QString noCertificateText();
/// The text for a failure as the public entry points report it.
QString failureText(const CryptoFailure& failure);

} // namespace kv::crypto
