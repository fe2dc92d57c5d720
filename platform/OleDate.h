#pragma once

#include "platform_export.h"

#include <QDateTime>

namespace kv {

/// OLE dates: days since 30 December 1899 in local time, the fraction being the time of
/// day. Before the epoch the fraction still counts forwards from midnight (-1.25 is
/// 29 December 1899, 06:00). Both directions round to whole seconds. A value whose day
/// lies outside MinOleDate..MaxOleDate (or is not finite) gives an invalid QDateTime.
PLATFORM_EXPORT double toOleDate(const QDateTime& dateTime);
PLATFORM_EXPORT double toOleDate(const QDate& date);
PLATFORM_EXPORT QDateTime fromOleDate(double oleDate);

/// The range of OLE dates: 1 January 100 to 31 December 9999.
constexpr double MinOleDate = -657434.0;
constexpr double MaxOleDate = 2958465.99999;

} // namespace kv
