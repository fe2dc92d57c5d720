#pragma once

#include <QString>
#include <QStringList>

namespace kv {
class CollectionW;
}

namespace kv::detail {

/// The system parameters the framework reads itself, and the values they take when their
/// row holds something unusable (LogoutTime 99999, a number "abc"): one bad row must not
/// keep everybody, the administrator included, from logging in to correct it.
class SystemParameterCheck
{
public:
    /// Replaces in parameters every unusable value of a known parameter by its default;
    /// one line per replaced value, naming the parameter, its value and the default used.
    static QStringList repair(CollectionW& parameters);
};

} // namespace kv::detail
