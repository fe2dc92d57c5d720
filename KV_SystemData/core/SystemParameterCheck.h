#pragma once

#include <QString>
#include <QStringList>

namespace kv {
class CollectionW;
class Variant;
} // namespace kv

namespace kv::detail {

/// The system parameters the framework reads itself, and the values they take when their
/// row holds something unusable (LogoutTime 99999, a number "abc") or something the rest
/// of the program cannot meet (MinPasswordLength above the longest password the login
/// window takes): one bad row must not keep everybody, the administrator included, from
/// logging in to correct it.
class SystemParameterCheck
{
public:
    /// Replaces in parameters every unusable value of a known parameter by its default;
    /// one line per replaced value, naming the parameter, its value and the default used.
    static QStringList repair(CollectionW& parameters);
    /// value when it is usable for the parameter name (or name is not one of the known
    /// ones), else the parameter's default; repairedLine then receives the report line.
    static Variant usable(const QString& name, const Variant& value,
                          QString* repairedLine = nullptr);
};

} // namespace kv::detail
