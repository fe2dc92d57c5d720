#pragma once

#include <QObject>

namespace kv::testing {

/// Stands in for the permissions service: answers the full-control question by name.
class FullControlPermissions : public QObject
{
    Q_OBJECT

public:
    static inline bool fullControl = false;

    Q_INVOKABLE bool IsCurrentUserHasFullControlAccess() const { return fullControl; }

    /// Registers the double under the permissions ProgID for its lifetime.
    class Registration
    {
    public:
        explicit Registration(bool answer);
        ~Registration();
    };
};

} // namespace kv::testing
