#pragma once

namespace kv {

/// The event log shows each event type by the system string "EventTypeCaption" followed
/// by the type's name ("EventTypeCaptionLogin"), or by its name when there is no such
/// string, so types added later need only their string. The lists read the captions from
/// the enumeration "SystemEventType" of EnumValues (ID = SystemEventType.ID); Refresh
/// writes the rows that differ from the loaded strings.
class EventTypeCaptions
{
public:
    /// Brings the captions in line with the strings; a failure is logged, never shown:
    /// the log still reads, with the names.
    static void Refresh();
};

} // namespace kv
