#pragma once

#include "kv_systemdata_export.h"
#include <MetaDataRecords.h>

#include <QList>
#include <QString>

namespace kv {

/// What a role can be given rights on, as an administrator chooses it: the classes,
/// class views and reports of the loaded metadata and the menu items that open a class
/// view, each with the caption its users see.
class KV_SYSTEMDATA_EXPORT PermissionTargets
{
public:
    enum class Group { Class, ClassView, Report, MenuItem };

    struct Target
    {
        Group group = Group::Class;
        /// The caption users see; the name when the element has none.
        QString caption;
        /// What the right is stored under: a menu item stands for the class view it opens.
        TPermissionTargetType type = TPermissionTargetType::Class;
        QString name;
    };

    /// Every target in document order within its group, the groups in the order above.
    /// Empty before the metadata is loaded.
    static QList<Target> list();
};

} // namespace kv
