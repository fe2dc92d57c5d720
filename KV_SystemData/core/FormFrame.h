#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace kv {

/// Geometry of a framework window as its placement rules see it, in twips: the frame is
/// the sub-window around an attached window, else the window itself.
class FormFrame
{
public:
    static QWidget& frameOf(QWidget& form);
    static bool isAttached(const QWidget& form);

    /// 0 normal, 1 minimised, 2 maximised.
    static int windowState(QWidget& form);
    static void setWindowState(QWidget& form, int state);

    /// Left and top of the frame in its parent's coordinates (the screen for a window).
    static QPoint position(QWidget& form);
    static QSize size(QWidget& form);
    /// The inner size of the window itself.
    static QSize scaleSize(const QWidget& form);
    static void move(QWidget& form, int left, int top);
    static void move(QWidget& form, int left, int top, int width, int height);

    /// Where the background window starts in the coordinates position() uses for form.
    static QPoint backgroundOrigin(QWidget& form);
    /// The inner size of the background window; empty without one.
    static QSize backgroundSize();
};

} // namespace kv
