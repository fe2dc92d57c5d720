#pragma once

#include <QColor>

class QPainter;
class QPalette;
class QRect;

namespace kv::detail {

/// The edges of the platform's 3-D look: each half is one pixel wide.
enum class Edge { None, Bump, Etched, Raised, Sunken, RaisedInner, SunkenOuter };

/// An OLE colour (0x00BBGGRR, or 0x800000nn for system colour nn) in the palette's terms.
QColor resolveOleColor(quint32 oleColor, const QPalette& palette);
/// The border-style numbers of the box and the calculator as edges; others draw none.
Edge edgeOfBorderStyle(int borderStyle);
/// Draws edge along the inside of rect.
void drawEdge(QPainter& painter, const QRect& rect, Edge edge, const QPalette& palette);

} // namespace kv::detail
