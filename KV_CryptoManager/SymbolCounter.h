#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kv::crypto {

/// The authenticity handshake of CheckSign. The caller puts a random non-zero challenge
/// into SymbolCounter; after a successful check the component answers with
///   the first four bytes, big-endian, of
///   HMAC-SHA256(key, "KV_CryptoManager.SymbolCounter" | challenge as 4 bytes big-endian
///                    | UTF-8 of the signed message text as passed in)
/// with the key of the "Handshake/Key" setting shared by caller and component. A caller
/// that computes the same value knows the answer came from a component holding the key
/// and that it checked this very message. Without a key the answer is 0.
class SymbolCounter
{
public:
    static int32_t respond(const QByteArray& key, int32_t challenge, const QString& message);
};

} // namespace kv::crypto
