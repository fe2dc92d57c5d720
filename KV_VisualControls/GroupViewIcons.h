#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kv {

/// The list's pictures, drawn in code so they scale and need no files: one per toolbar
/// button key, and the two sort arrows of the header.
class GroupViewIcons
{
public:
    static QIcon buttonIcon(const QString& key);
    /// Up for ascending, down for descending.
    static QPixmap sortArrow(bool ascending);
};

} // namespace kv
