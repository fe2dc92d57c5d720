#include "FlexGridPrinter.h"
#include "FlexGrid.h"
#include "FlexGridModel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace kv {

namespace {

struct PageColumn
{
    int col;
    int width;
};

/// The data rows worth printing: the empty row for new objects is left out.
int lastPrintedRow(const FlexGrid& grid)
{
    int last = grid.rows() - 1;
    if (last >= grid.fixedRows() && grid.textMatrix(last, 1).isEmpty())
        --last;
    return last;
}

/// Groups the visible columns into runs that fit the page width; a column wider than the
/// page gets a page of its own, cut at the edge.
QList<QList<PageColumn>> columnPages(const FlexGrid& grid, double scale, int pageWidth)
{
    QList<QList<PageColumn>> pages;
    QList<PageColumn> current;
    int used = 0;
    for (int col : grid.visibleColumnsInOrder()) {
        if (col < grid.fixedCols())
            continue;
        const int width = std::min(pageWidth, std::max(1, int(grid.colWidth(col) * scale)));
        if (!current.isEmpty() && used + width > pageWidth) {
            pages << current;
            current.clear();
            used = 0;
        }
        current << PageColumn{col, width};
        used += width;
    }
    if (!current.isEmpty())
        pages << current;
    return pages;
}

void drawRow(QPainter& painter, const FlexGrid& grid, const QList<PageColumn>& columns, int row,
             int top, int height, bool header)
{
    int left = 0;
    const int pad = std::max(2, height / 8);
    for (const PageColumn& column : columns) {
        const QRect cell(left, top, column.width, height);
        if (header)
            painter.fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
        painter.drawRect(cell);
        const int alignment =
            header ? grid.fixedAlignment(column.col) : grid.colAlignment(column.col);
        const QString text =
            header ? grid.textMatrix(row, column.col) : grid.displayText(row, column.col);
        const QRect inner = cell.adjusted(pad, 0, -pad, 0);
        const Qt::Alignment flags = detail::alignmentOf(alignment);
        painter.drawText(inner, int(flags) | (header ? Qt::TextWordWrap : 0),
                         painter.fontMetrics().elidedText(
                             text, Qt::ElideRight, header ? inner.width() * 3 : inner.width()));
        left += column.width;
    }
}

} // namespace

int FlexGridPrinter::print(const FlexGrid& grid, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    painter.setFont(grid.font());
    painter.setPen(QPen(Qt::black, 0));
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Twips to printer pixels.
    const double scale = printer.resolution() / 1440.0;
    const int rowHeight = painter.fontMetrics().height() * 3 / 2;
    const int headerHeight = std::max(rowHeight, int(grid.headerHeight() * scale * 0.6));
    const int first = grid.fixedRows();
    const int last = lastPrintedRow(grid);
    const int rowsPerPage = std::max(1, (page.height() - headerHeight) / rowHeight);
    int pages = 0;
    for (const QList<PageColumn>& columns : columnPages(grid, scale, page.width())) {
        for (int start = first; start <= std::max(first, last); start += rowsPerPage) {
            if (pages > 0)
                printer.newPage();
            ++pages;
            if (grid.fixedRows() > 0)
                drawRow(painter, grid, columns, 0, 0, headerHeight, true);
            int top = headerHeight;
            for (int row = start; row <= last && row < start + rowsPerPage; ++row) {
                drawRow(painter, grid, columns, row, top, rowHeight, false);
                top += rowHeight;
            }
        }
    }
    painter.end();
    return pages;
}

} // namespace kv
