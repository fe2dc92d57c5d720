/*
 * Turns OLE colour values and border style codes into Qt colours and edge kinds, and paints those
 * edges as nested one-pixel frames. resolveOleColor either maps a system colour index through the
 * palette or unpacks a packed RGB value. edgeOfBorderStyle picks an Edge for a style code, and
 * drawEdge then strokes an outer frame and, for some kinds, an inner one in palette colours. The
 * painter state is saved and restored around the drawing, so the caller's pen is left as it was.
 */
#include "BoxPainting.h"

#include "DateTimeBoxTypes.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace kv::detail {

namespace {

/// System colour indexes of the platform, as palette roles.
QColor systemColor(int index, const QPalette& palette)
{
    switch (index) {
    case 2:  // active caption
    case 13: // highlight
        return palette.color(QPalette::Highlight);
    case 9:  // caption text
    case 14: // highlight text
        return palette.color(QPalette::HighlightedText);
    case 5: // window
        return palette.color(QPalette::Base);
    case 6:  // window frame
    case 21: // dark shadow
        return palette.color(QPalette::Shadow);
    case 7: // menu text
        return palette.color(QPalette::WindowText);
    case 8: // window text
        return palette.color(QPalette::Text);
    case 15: // button face
        return palette.color(QPalette::Button);
    case 16: // button shadow
        return palette.color(QPalette::Dark);
    case 17: // grey text
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return palette.color(QPalette::ButtonText);
    case 20: // button highlight
        return palette.color(QPalette::Light);
    case 22: // light
        return palette.color(QPalette::Midlight);
    case 23:
        return palette.color(QPalette::ToolTipText);
    case 24:
        return palette.color(QPalette::ToolTipBase);
    // Any index not listed falls back to the window background colour.
    default:
        return palette.color(QPalette::Window);
    }
}

/// One pixel wide frame: top and left in one colour, bottom and right in the other.
void drawHalf(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    // Empty or inverted rectangles draw nothing, which also covers an inner frame in a rect too
    // small to hold one.
    if (r.width() < 1 || r.height() < 1)
        return;
    painter.setPen(topLeft);
    // The first pen draws the left and top sides and the second draws the right and bottom sides.
    // The top-right and bottom-left corner pixels are drawn twice, so they end up in the
    // bottom-right colour.
    painter.drawLine(r.left(), r.bottom(), r.left(), r.top());
    painter.drawLine(r.left(), r.top(), r.right(), r.top());
    painter.setPen(bottomRight);
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
}

} // namespace

QColor resolveOleColor(quint32 oleColor, const QPalette& palette)
{
    // With the high bit set, only the low byte counts, as a system colour index; the other bits
    // are ignored.
    if (oleColor & 0x80000000u)
        return systemColor(int(oleColor & 0xFF), palette);
    // Otherwise the low byte is red, the next byte green and the third blue, and the top byte is
    // dropped. For example, 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(int(oleColor & 0xFF), int((oleColor >> 8) & 0xFF), int((oleColor >> 16) & 0xFF));
}

Edge edgeOfBorderStyle(int borderStyle)
{
    switch (borderStyle) {
    case dtb::bsCBump:
        return Edge::Bump;
    case dtb::bsCEtched:
        return Edge::Etched;
    case dtb::bsCRaised:
        return Edge::Raised;
    case dtb::bsCSunken:
        return Edge::Sunken;
    // Unknown style codes, like styles without an edge, give Edge::None.
    default:
        return Edge::None;
    }
}

void drawEdge(QPainter& painter, const QRect& rect, Edge edge, const QPalette& palette)
{
    const QColor light = palette.color(QPalette::Light);
    const QColor midlight = palette.color(QPalette::Midlight);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor shadow = palette.color(QPalette::Shadow);
    // The outer frame stops one pixel short of the rect's right and bottom, and the inner frame
    // sits one pixel inside the outer on every side.
    const QRect outer = rect.adjusted(0, 0, -1, -1);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.save();
    switch (edge) {
    case Edge::None:
        break;
    // Bump and Etched swap the colour pair on the inner frame, giving a ridge or a groove. Raised
    // and Sunken keep the same light/dark direction on both frames.
    case Edge::Bump:
        drawHalf(painter, outer, midlight, shadow);
        drawHalf(painter, inner, shadow, midlight);
        break;
    case Edge::Etched:
        drawHalf(painter, outer, dark, light);
        drawHalf(painter, inner, light, dark);
        break;
    case Edge::Raised:
        drawHalf(painter, outer, midlight, shadow);
        drawHalf(painter, inner, light, dark);
        break;
    case Edge::Sunken:
        drawHalf(painter, outer, dark, light);
        drawHalf(painter, inner, shadow, midlight);
        break;
    // These two kinds draw only the outer frame with a single colour pair.
    case Edge::RaisedInner:
        drawHalf(painter, outer, light, dark);
        break;
    case Edge::SunkenOuter:
        drawHalf(painter, outer, dark, light);
        break;
    }
    painter.restore();
}

} // namespace kv::detail
