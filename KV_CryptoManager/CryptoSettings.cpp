/*
 * Reads the store folders and the handshake key from the application's user settings. Store
 * folders fall back to fixed defaults. A handshake key is decoded from hex or Base64 and rejected
 * when it is shorter than 16 bytes.
 */
#include "CryptoSettings.h"

#include <UserSettings.h>

#include <QDir>
#include <QStandardPaths>

namespace kv::crypto {

namespace {

constexpr int MinimumKeyBytes = 16;

QByteArray decodeKey(const QString& text)
{
    const QByteArray raw = text.trimmed().toLatin1();
    if (raw.isEmpty())
        return {};
    static const QByteArray hexDigits = "0123456789abcdefABCDEF";
    // Text of even length made only of hex digits is read as hex. For example, 32 such characters
    // give 16 bytes.
    const bool isHex = raw.size() % 2 == 0 && std::all_of(raw.begin(), raw.end(), [](char c) {
                           return hexDigits.contains(c);
                       });
    if (isHex)
        return QByteArray::fromHex(raw);
    // Any other text must be strict Base64; a decoding error yields an empty key, which
    // handshakeKey then rejects.
    auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

QString CryptoSettings::defaultStoreFolder(int storeFlag)
{
    // Flag 1 is the machine's folder; every other value falls back to the user's data location.
    if (storeFlag == 1)
        return QStringLiteral("/etc/KV_CryptoManager/My");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/KV_CryptoManager/My");
}

QString CryptoSettings::storeFolder(int storeFlag)
{
    const QString key =
        storeFlag == 1 ? QStringLiteral("LocalMachine") : QStringLiteral("CurrentUser");
    // cleanPath normalises the configured or default folder, for example collapsing "a//b/../c" to
    // "a/c".
    return QDir::cleanPath(UserSettings::get(application(), QStringLiteral("Stores"), key,
                                             defaultStoreFolder(storeFlag)));
}

QByteArray CryptoSettings::handshakeKey()
{
    const QByteArray key = decodeKey(
        UserSettings::get(application(), QStringLiteral("Handshake"), QStringLiteral("Key")));
    // Keys under 16 bytes are returned empty, so callers see a short key the same way as an unset
    // one.
    return key.size() >= MinimumKeyBytes ? key : QByteArray();
}

} // namespace kv::crypto
