#pragma once

#include <Variant.h>

#include <QList>
#include <QString>

#include <functional>

namespace kv {

/// An object that another program saved, added or deleted. No class name: the database
/// changed, but the engine cannot tell which objects did (everything shown may be stale).
struct DatabaseChange
{
    QString className;
    Variant id = Variant::null();

    bool isKnown() const { return !className.isEmpty(); }
};

/// What a data service offers to keep several programs on one database in step: a saving
/// program announces its changes, the others take them. The data service publishes it
/// beside IDataService on the same object.
class IDatabaseChanges
{
public:
    virtual ~IDatabaseChanges() = default;

    /// Tells every other program watching the data source that the object id of className
    /// was saved, added or deleted. Call it inside the saving transaction: the others hear
    /// of it when the transaction commits, and never when it rolls back. Engines whose
    /// watchers notice changes by themselves do nothing here.
    virtual void AnnounceChange(const QString& className, const Variant& id,
                                const QString& dataSourceName = QString()) = 0;
    /// Starts watching the data source for other programs' changes; wake is called (on
    /// the user-interface thread) when changes may be waiting, so a watcher need not wait
    /// for its next look. Watching again replaces the earlier watch.
    virtual void WatchChanges(const QString& dataSourceName, std::function<void()> wake) = 0;
    virtual void StopWatchingChanges() = 0;
    /// The changes heard of since the last call, in the order they committed; never
    /// blocks and never opens a connection the program has not opened. A watch that lost
    /// its connection and got it back reports one unknown change: what it missed.
    virtual QList<DatabaseChange> TakeChanges() = 0;
};

} // namespace kv
