#pragma once

#include "kv_systemdata_export.h"
#include <MetaDataRecords.h>

#include <QString>

#include <functional>
#include <optional>

namespace kv {

/// Where the query builder learns which rows a permission lets the current user see.
///
/// The permissions service installs a provider that answers like its
/// GetCurrentUserPermissionRestriction: nothing when the user holds no such right, else
/// the restriction text ("" when the right is unrestricted, also under full control).
/// Without a provider nobody is restricted.
class KV_SYSTEMDATA_EXPORT PermissionRestriction
{
public:
    /// The access type of viewing rows.
    static constexpr int ViewAccessType = 6;

    using Provider = std::function<std::optional<QString>(
        const QString& sTargetName, TPermissionTargetType iTargetType, int iAccessType)>;

    /// Installs the provider; an empty one removes it.
    static void setProvider(Provider provider);
    static bool hasProvider();
    /// The provider's answer, or nothing when no provider is installed.
    static std::optional<QString> restriction(const QString& sTargetName,
                                              TPermissionTargetType iTargetType, int iAccessType);
};

} // namespace kv
