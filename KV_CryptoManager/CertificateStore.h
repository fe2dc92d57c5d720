#pragma once

#include "Certificate.h"

#include <QString>

#include <vector>

namespace kv::crypto {

/// One certificate of a store and the file it came from.
struct StoreEntry
{
    Certificate certificate;
    QString file;

    /// The private key that belongs to the certificate, read when needed: from the same
    /// PEM file, a PEM file of the same base name ending in ".key", or the PKCS #12 file.
    /// Keys protected by a password do not load. Null when there is none.
    KeyPtr loadKey() const;
    bool hasPrivateKey() const;
};

/// The "My" store as a folder of files: PEM or DER certificates (".pem", ".crt", ".cer")
/// and PKCS #12 files without a password (".p12", ".pfx"), walked in file-name order.
/// A missing folder is an empty store. Certificates and keys are read again only when
/// their file changes (size or time).
class CertificateStore
{
public:
    static std::vector<StoreEntry> entries(const QString& folder);
};

} // namespace kv::crypto
