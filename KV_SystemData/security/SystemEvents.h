#pragma once

#include "kv_systemdata_export.h"

#include <ISystemEvents.h>
#include <Variant.h>

#include <QObject>
#include <QString>

#include <memory>

namespace kv {

/// The audit event log (ProgID "KV_SystemData.SystemEvents"). Every object made by create()
/// registers itself as the system reference "SystemEvents", so the reference names the one
/// created last.
class KV_SYSTEMDATA_EXPORT SystemEvents : public QObject, public ISystemEvents
{
    Q_OBJECT

public:
    /// A new log object, already registered as "SystemEvents".
    static std::shared_ptr<SystemEvents> create();
    ~SystemEvents() override;

    /// Writes one SystemEvent row unless the current user's audit is switched off (the
    /// system value "CurrentUserAuditEnabled" is "False"; before the first login it is
    /// empty and events are written). An event type missing from SystemEventType gives a
    /// row without a type, which the database may refuse; the failure is raised.
    void RegisterSystemEvent(const QString& sEventType, const QString& sParameters = QString(),
                             const Variant& vObjectID = Variant::missing()) override;

    /// How the framework itself logs: through a new log object, failures recorded with
    /// the source "GlobalFunctions::RegisterSystemEventInternal" and raised.
    static void RegisterSystemEventInternal(const QString& sEventType,
                                            const QString& sParameters = QString(),
                                            const Variant& vObjectID = Variant::missing());

    /// The stored parameters text: the event type when sParameters is blank, "'" turned
    /// into '"' and tabs into blanks, then ", ObjectID = " and the ID when one is given.
    static QString prv_EventParameters(const QString& sEventType, const QString& sParameters,
                                       const Variant& vObjectID);
    /// The system values "Version" and "Build" joined by a blank and CR LF.
    static QString prv_VersionText();

private:
    SystemEvents();
};

} // namespace kv
