#pragma once

#include <QString>

#include <optional>

namespace kv {

/// Which file a path names (device and inode): a SQLite file deleted or replaced under an
/// open connection shows as another identity, or none, at its path.
struct SqliteFileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    /// None when nothing is at path.
    static std::optional<SqliteFileIdentity> of(const QString& path);

    bool operator==(const SqliteFileIdentity&) const = default;
};

} // namespace kv
