#pragma once

#include <QString>

#include <cstdint>

namespace kv {

/// The database's active version as VersionControl records it.
struct TVersionInfo
{
    /// OLE date.
    double ReleaseDate = 0;
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Revision = 0;
    /// "" for Null.
    QString Status;
    /// "" for Null.
    QString UpgradeVersionDefinition;
    /// "True" when a version newer than the running program requires an upgrade, else
    /// "False".
    QString UpgradeRequired;

    /// Major x 1000000 + Minor x 1000 + Revision.
    std::int32_t number() const;
};

} // namespace kv
