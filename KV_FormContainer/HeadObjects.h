#pragma once

#include <Variant.h>

#include <QList>
#include <QString>

#include <utility>

namespace kv {

class IDataObject;

/// The head objects of a detail object (an order of its order line): their lists show
/// the detail's totals, so every change of a detail reloads the heads' rows.
class HeadObjects
{
public:
    /// A head's class name and ID.
    using Head = std::pair<QString, Variant>;

    /// The head references of data that have a value.
    static QList<Head> of(const IDataObject& data);
    /// Asks every window, through the form refresher, to reload the heads' rows; nothing
    /// when the program has no form refresher.
    static void refreshRows(const QList<Head>& heads);
};

} // namespace kv
