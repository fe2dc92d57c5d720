#pragma once

#include "kv_systemdata_export.h"

#include <QObject>

namespace kv {

/// One process-wide stack of mouse-pointer shapes, so that nested long operations can
/// show the hourglass and restore what was there before. Pushes and pops are not
/// balanced automatically: a Pop on an empty stack does nothing.
class KV_SYSTEMDATA_EXPORT MousePointerHelper : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Saves the current pointer and shows the hourglass.
    static void Push();
    /// Restores the pointer saved by the last Push.
    static void Pop();
    /// Shows the default arrow; the stack stays as it is.
    static void SetDefault();

    /// Number of saved pointers.
    static int depth();

    /// Push for the lifetime of a scope.
    class Scope
    {
    public:
        Scope() { Push(); }
        ~Scope() { Pop(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

} // namespace kv
