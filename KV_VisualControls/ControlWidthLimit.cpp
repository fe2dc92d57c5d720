/*
 * Caps a control's width in twips to what its screen (or the primary screen) leaves right of
 * leftTwips, never below MinimumWidth, and passes the width unchanged when no screen exists.
 */
#include "ControlWidthLimit.h"

#include <Twips.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kv {

double ControlWidthLimit::cap(const QWidget& widget, double leftTwips, double widthTwips)
{
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return widthTwips;
    const double available = pixelsToTwipsX(screen->availableGeometry().width());
    const double widest = std::max(MinimumWidth, available - FrameAllowance - leftTwips);
    return std::min(widthTwips, widest);
}

} // namespace kv
