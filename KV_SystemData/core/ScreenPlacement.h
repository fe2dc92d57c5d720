#pragma once

#include "kv_systemdata_export.h"

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace kv {

/// Keeps a top-level window where the user can reach it: on a screen, its title bar
/// visible, and big enough to work in.
class KV_SYSTEMDATA_EXPORT ScreenPlacement
{
public:
    /// The inner rectangle place moved and sized onto the screen it overlaps most (the
    /// first when it overlaps none): at least minimum, at most the screen's available
    /// area, with titleBar pixels above it on the screen as well.
    static QRect usable(const QRect& place, const QList<QRect>& screens, const QSize& minimum,
                        int titleBar);
    /// Applies usable() to the restored (normal) place of window with the screens of this
    /// desktop; a maximised window keeps its state and gets the mended place to restore to.
    static void keepUsable(QWidget& window, const QSize& minimum);
    /// The place of a window that has none stored yet: most of the screen's available
    /// area, centred on it, and at least minimum where the screen allows.
    static QRect firstPlace(const QRect& screen, const QSize& minimum);
};

} // namespace kv
