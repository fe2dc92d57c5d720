/*
 * Computes the CheckSign handshake answer as HMAC-SHA256 over a fixed label, the challenge and the
 * message's UTF-8, truncated to four bytes.
 */
#include "SymbolCounter.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kv::crypto {

int32_t SymbolCounter::respond(const QByteArray& key, int32_t challenge, const QString& message)
{
    if (key.isEmpty())
        return 0;
    // The cast to unsigned keeps the shifts well defined; for example, challenge -1 gives the
    // bytes FF FF FF FF.
    const auto c = uint32_t(challenge);
    QByteArray input = QByteArrayLiteral("KV_CryptoManager.SymbolCounter");
    input += char(c >> 24);
    input += char(c >> 16);
    input += char(c >> 8);
    input += char(c);
    input += message.toUtf8();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // An empty key and a failing HMAC call both answer 0.
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()),
              reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()), mac,
              &size))
        return 0;
    return int32_t(uint32_t(mac[0]) << 24 | uint32_t(mac[1]) << 16 | uint32_t(mac[2]) << 8 |
                   uint32_t(mac[3]));
}

} // namespace kv::crypto
