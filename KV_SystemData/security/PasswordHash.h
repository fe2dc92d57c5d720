#pragma once

#include "kv_systemdata_export.h"

#include <QString>

namespace kv {

/// Salted password hashes: PBKDF2-HMAC-SHA256 with a 16-byte random salt, stored as one
/// text "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
class KV_SYSTEMDATA_EXPORT PasswordHash
{
public:
    static constexpr int DefaultIterations = 600000;
    /// The longest password the login window takes. Every place that sets a password
    /// refuses a longer one, or nobody could type it.
    static constexpr int MaxLength = 20;

    /// Raises a user-critical error naming the limit when password is longer than
    /// MaxLength.
    static void checkLength(const QString& password);
    /// The system string named key with "%1" replaced by limit and its plural choices
    /// agreeing with it; fallback when the string is not to be had (no metadata yet, as in
    /// the tools).
    static QString limitMessage(const QString& key, int limit, const QString& fallback);

    /// A new hash of password (its UTF-8 bytes) with a fresh salt. Raises a kv::Error when
    /// no random salt can be had.
    static QString hash(const QString& password, int iterations = DefaultIterations);
    /// True when stored is a hash of password; false for any text not in the stored form
    /// (the empty text included). The comparison takes the same time wherever the hashes
    /// differ.
    static bool verify(const QString& password, const QString& stored);

private:
    static QString hashWith(const QString& password, int iterations);
    static bool verifyAgainst(const QString& password, const QString& stored);
};

} // namespace kv
