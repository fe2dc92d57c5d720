/*
 * Writes audit rows to SystemEvent. RegisterSystemEvent builds the parameters and version texts
 * and inserts one row with bound values; subqueries in the statement turn the event type and the
 * user into their IDs. RegisterSystemEventInternal gets a new log object through the ProgID
 * registration, which makes it the system reference "SystemEvents" again, and forwards the call.
 * Both bodies run inside trap, each under its own source name.
 */
#include "SystemEvents.h"

#include "Common.h"
#include "SecurityDb.h"

#include <ErrorTrap.h>
#include <ObjectFactory.h>

#include <algorithm>

namespace kv {

namespace {

// The four "?" markers take, in order, the event type name, the current user's login, the
// parameters text and the version text; a name or login without a row leaves its column NULL.
const QString InsertEvent = QStringLiteral(
    "INSERT INTO SystemEvent([EventType], [Date], [User], [Counter], [Parameters], "
    "[Updatetime], [Version]) SELECT (Select ID From SystemEventType Where Name=?) EventType, "
    "getdate() [Date], (select ID From UserInfo Where Login = ?) [User], 1 [Counter], "
    "? Parameters,getdate() Updatedate, ? Version");

const ProgIdRegistration registration{QStringLiteral("KV_SystemData.SystemEvents"),
                                      [] { return SystemEvents::create(); }};

/// Blank as the log sees it: nothing but spaces.
bool isBlank(const QString& text)
{
    // An empty string is blank too, because all_of holds over no characters, so "" and "   " both
    // fall back to the event type.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
}

bool auditSwitchedOff()
{
    // Only the exact text "False" switches the log off; an empty value or any other text leaves it
    // on.
    return Common::SystemValue(QStringLiteral("CurrentUserAuditEnabled")) == QLatin1String("False");
}

} // namespace

SystemEvents::SystemEvents() = default;

SystemEvents::~SystemEvents() = default;

std::shared_ptr<SystemEvents> SystemEvents::create()
{
    std::shared_ptr<SystemEvents> events(new SystemEvents);
    Common::setSystemEventsReference(events);
    return events;
}

void SystemEvents::RegisterSystemEvent(const QString& sEventType, const QString& sParameters,
                                       const Variant& vObjectID)
{
    trap(QStringLiteral("SystemEvents::RegisterSystemEvent"), [&] {
        if (auditSwitchedOff())
            return;
        SecurityDb::execute(InsertEvent,
                            {sEventType, Common::SystemValue(QStringLiteral("CurrentUser")),
                             prv_EventParameters(sEventType, sParameters, vObjectID),
                             prv_VersionText()});
    });
}

void SystemEvents::RegisterSystemEventInternal(const QString& sEventType,
                                               const QString& sParameters, const Variant& vObjectID)
{
    trap(QStringLiteral("GlobalFunctions::RegisterSystemEventInternal"), [&] {
        auto events = ObjectFactory::create(QStringLiteral("KV_SystemData.SystemEvents"));
        auto log = std::dynamic_pointer_cast<ISystemEvents>(events);
        if (!log)
            throw Error::typeMismatch();
        log->RegisterSystemEvent(sEventType, sParameters, vObjectID);
    });
}

QString SystemEvents::prv_EventParameters(const QString& sEventType, const QString& sParameters,
                                          const Variant& vObjectID)
{
    QString parameters = isBlank(sParameters) ? sEventType : sParameters;
    parameters.replace(u'\'', u'"').replace(u'\t', u' ');
    if (!vObjectID.isMissing() && !vObjectID.isNull())
        parameters += QStringLiteral(", ObjectID = ") + vObjectID.toString();
    return parameters;
}

QString SystemEvents::prv_VersionText()
{
    return Common::SystemValue(QStringLiteral("Version")) + QStringLiteral(" \r\n") +
           Common::SystemValue(QStringLiteral("Build"));
}

} // namespace kv
