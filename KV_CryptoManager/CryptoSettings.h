#pragma once

#include <QByteArray>
#include <QString>

namespace kv::crypto {

/// Where the component's settings live: the per-user settings of the application
/// "KV_CryptoManager".
class CryptoSettings
{
public:
    static QString application() { return QStringLiteral("KV_CryptoManager"); }

    /// Folder of the "My" store: flag 0 the current user's, flag 1 the machine's.
    /// Section "Stores", keys "CurrentUser" and "LocalMachine".
    static QString storeFolder(int storeFlag);
    static QString defaultStoreFolder(int storeFlag);

    /// The handshake key: section "Handshake", key "Key", hexadecimal or Base64 text of
    /// at least 16 bytes. Empty when unset or too short.
    static QByteArray handshakeKey();
};

} // namespace kv::crypto
