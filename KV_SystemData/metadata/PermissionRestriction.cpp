/*
 * Keeps one process-wide provider function behind static accessors; restriction forwards each
 * question to it, or answers nothing while none is installed.
 */
#include "PermissionRestriction.h"

namespace kv {

namespace {

PermissionRestriction::Provider& provider()
{
    // A function-local static is built on first use, so the provider can be set or read from any
    // point after program start.
    static PermissionRestriction::Provider installed;
    return installed;
}

} // namespace

void PermissionRestriction::setProvider(Provider provider)
{
    kv::provider() = std::move(provider);
}

bool PermissionRestriction::hasProvider()
{
    return bool(provider());
}

std::optional<QString> PermissionRestriction::restriction(const QString& sTargetName,
                                                          TPermissionTargetType iTargetType,
                                                          int iAccessType)
{
    const Provider& installed = provider();
    if (!installed)
        return std::nullopt;
    return installed(sTargetName, iTargetType, iAccessType);
}

} // namespace kv
