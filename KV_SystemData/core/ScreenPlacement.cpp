/*
 * Fits window rectangles to the screens' available areas. usable picks the screen that the whole
 * frame (the inner rectangle plus the title bar above it) overlaps most. It clamps the size
 * between the minimum and that screen, then clamps the position so the frame lies on the screen.
 * firstPlace centres nine tenths of a screen. keepUsable collects this desktop's screens and
 * title-bar height, applies usable to the window's normal place and writes back only when the
 * result differs.
 */
#include "ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace kv {

namespace {

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    // The area is computed in qint64 so a large intersection cannot overflow int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

QRect screenFor(const QRect& frame, const QList<QRect>& screens)
{
    const auto best =
        std::max_element(screens.begin(), screens.end(), [&](const QRect& a, const QRect& b) {
            return overlap(frame, a) < overlap(frame, b);
        });
    // When nothing overlaps, every screen ties at 0 and the first screen is used. The list must
    // not be empty; usable checks this before calling.
    return overlap(frame, *best) > 0 ? *best : screens.front();
}

} // namespace

QRect ScreenPlacement::usable(const QRect& place, const QList<QRect>& screens, const QSize& minimum,
                              int titleBar)
{
    if (screens.isEmpty())
        return place;
    // The title bar sits above place, so the rectangle extended upward by titleBar decides the
    // screen.
    const QRect screen = screenFor(place.adjusted(0, -titleBar, 0, 0), screens);
    const int maxWidth = screen.width();
    // Kept at least 1 so that a screen no taller than the title bar still gives valid clamp
    // bounds.
    const int maxHeight = std::max(1, screen.height() - titleBar);
    // std::clamp needs lo <= hi, hence the min with the screen size. Example: screen width 1920,
    // minimum 2500 gives bounds 1920..1920, so the width is 1920.
    const int width = std::clamp(place.width(), std::min(minimum.width(), maxWidth), maxWidth);
    const int height = std::clamp(place.height(), std::min(minimum.height(), maxHeight), maxHeight);
    // Example: screen left 0, width 1920, window width 800 at left 1500 is moved to left 1120,
    // which is 1920 - 800.
    const int left = std::clamp(place.left(), screen.left(), screen.left() + maxWidth - width);
    // The top is never above screen.top + titleBar, so the title bar stays on the screen.
    const int top = std::clamp(place.top(), screen.top() + titleBar,
                               screen.top() + titleBar + maxHeight - height);
    return QRect(left, top, width, height);
}

QRect ScreenPlacement::firstPlace(const QRect& screen, const QSize& minimum)
{
    // A tenth of the screen stays free around it: the desktop is still seen to be there.
    const int width = std::min(screen.width(), std::max(minimum.width(), screen.width() * 9 / 10));
    const int height =
        std::min(screen.height(), std::max(minimum.height(), screen.height() * 9 / 10));
    // Example: screen 1920x1080 with minimum 800x600 gives 1728x972 placed at offset (96, 54).
    return QRect(screen.left() + (screen.width() - width) / 2,
                 screen.top() + (screen.height() - height) / 2, width, height);
}

void ScreenPlacement::keepUsable(QWidget& window, const QSize& minimum)
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const Qt::WindowStates state = window.windowState();
    // For a visible window normalGeometry is the restore place even while it is maximised. A
    // hidden window uses its current geometry.
    const QRect place = window.isVisible() ? window.normalGeometry() : window.geometry();
    const QRect mended = usable(place, screens, minimum, titleBar);
    if (mended == place)
        return;
    // The state is left first so that setGeometry sets the normal place, then the state is
    // re-entered.
    if (window.isVisible() && state != Qt::WindowNoState) {
        // Only the place to restore to changes.
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(mended);
        window.setWindowState(state);
        return;
    }
    window.setGeometry(mended);
    window.setWindowState(state);
}

} // namespace kv
