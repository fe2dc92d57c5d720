#pragma once

#include "kv_systemdata_export.h"

#include <QString>

#include <optional>

namespace kv {

/// The data-source passwords in the desktop keyring (Secret Service through QtKeychain),
/// one entry per application and data source name. Where no keyring answers, nothing is
/// written anywhere and every call reports it; that finding holds for the rest of the
/// process, so a missing keyring costs one wait only.
class KV_SYSTEMDATA_EXPORT DataSourceKeyring
{
public:
    /// The stored password, "" when the keyring has no entry, nullopt when no keyring runs.
    static std::optional<QString> read(const QString& application, const QString& dataSource);
    /// Stores the password (an empty one removes the entry); false when no keyring runs.
    static bool write(const QString& application, const QString& dataSource,
                      const QString& password);
    /// Whether a keyring answered; asks it once when nothing has been asked yet.
    static bool isAvailable(const QString& application);

    /// Forgets what was learnt about the keyring. For test fixtures only.
    static void resetForTests();
};

} // namespace kv
