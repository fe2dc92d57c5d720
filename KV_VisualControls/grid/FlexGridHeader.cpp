/*
 * A header row that paints each section normally and then draws that section's picture from a
 * FlexGridModel on top of the text, placed by the model's per-column picture alignment code.
 */
#include "FlexGridHeader.h"
#include "FlexGridModel.h"

#include <QPainter>

namespace kv::detail {

FlexGridHeader::FlexGridHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
}

void FlexGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Saving and restoring the painter keeps the base painting's pen, font and clip from affecting
    // the picture.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const auto* grid = qobject_cast<const FlexGridModel*>(model());
    if (!grid)
        return;
    const QPixmap picture = grid->headerPicture(logicalIndex);
    if (picture.isNull())
        return;
    const QSize size = picture.deviceIndependentSize().toSize();
    // A 2-pixel inset keeps the picture off the section's border lines.
    const QRect area = rect.adjusted(2, 2, -2, -2);
    const QRect target = QStyle::alignedRect(
        layoutDirection(), alignmentOf(grid->headerPictureAlignment(logicalIndex)), size, area);
    painter->drawPixmap(target, picture);
}

} // namespace kv::detail
