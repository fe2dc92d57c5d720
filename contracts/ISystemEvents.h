#pragma once

#include <Variant.h>

#include <QString>

namespace kv {

/// The audit event log (ProgID "KV_SystemData.SystemEvents"; the object created last is
/// the system reference "SystemEvents").
class ISystemEvents
{
public:
    virtual ~ISystemEvents() = default;

    /// Writes one SystemEvent row of type sEventType (a Name of SystemEventType).
    virtual void RegisterSystemEvent(const QString& sEventType,
                                     const QString& sParameters = QString(),
                                     const Variant& vObjectID = Variant::missing()) = 0;
};

} // namespace kv
