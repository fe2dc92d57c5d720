#pragma once

#include "Certificate.h"

#include <QByteArray>
#include <QDateTime>

namespace kv::crypto {

struct StoreEntry;

/// What a verified message holds.
struct VerifiedMessage
{
    QByteArray content;
    Certificate signer;
    /// Invalid when the signer gave no signing time.
    QDateTime signingTime;
};

/// Attached CMS signed-data messages with a signing-time attribute.
class SignedMessage
{
public:
    /// DER bytes of a message signing content with the entry's certificate and key; the
    /// certificate is included. Throws CryptoFailure (NoKey without a usable key).
    static QByteArray sign(const StoreEntry& entry, const QByteArray& content);
    /// Checks every signature of the DER message (no chain validation) and returns the
    /// content, the first signer's certificate and its signing time. Throws
    /// CryptoFailure: AsnBadTag for bytes that are not signed data, BadSignature when a
    /// signature does not match.
    static VerifiedMessage verify(const QByteArray& der);
};

} // namespace kv::crypto
