#pragma once

class QWidget;

namespace kv {

/// The widest an input control may be so that the window holding it still fits the screen
/// it is on: the screen's available width less the window's frame and margins and the
/// control's left edge. A long text then scrolls inside its box (or wraps, in a box of
/// several lines) instead of widening the window past the screen's edge.
class ControlWidthLimit
{
public:
    /// Room the window's frame, the panel's margins and the right-hand gap take, in twips.
    static constexpr double FrameAllowance = 700;
    /// No box is made narrower than this, in twips, whatever the screen.
    static constexpr double MinimumWidth = 645;

    /// widthTwips, or less where a control at leftTwips would reach past the screen.
    static double cap(const QWidget& widget, double leftTwips, double widthTwips);
};

} // namespace kv
