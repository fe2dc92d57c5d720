/*
 * Lays a grid out on printer pages. columnPages splits the visible, non-fixed columns into groups
 * that fit the page width, and printedRows picks the rows to print. print visits each column group
 * and, inside it, each chunk of rows, so page numbers run down all the rows of one column group
 * before moving to the next group. Each page starts with grid row 0 as a grey header when the grid
 * has fixed rows, followed by up to rowsPerPage data rows drawn by drawRow. A progress callback
 * can stop the job before any page.
 */
#include "FlexGridPrinter.h"
#include "FlexGrid.h"
#include "FlexGridModel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace kv {

namespace {

// One printed column: the grid column and its width in printer pixels, already clipped to the page
// width.
struct PageColumn
{
    int col;
    int width;
};

/// The data rows worth printing: the empty row for new objects is left out.
int lastPrintedRow(const FlexGrid& grid)
{
    // Only the very last grid row is checked, and only when it is not a fixed row; e.g. 10 rows, 1
    // fixed, row 9 empty in column 1 gives 8.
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
        // Scaled width, at least 1 pixel and at most the page width; at 600 dpi a 1440-twip column
        // becomes 600 pixels.
        const int width = std::min(pageWidth, std::max(1, int(grid.colWidth(col) * scale)));
        // A group is closed only when it already holds a column, so every group has at least one
        // column. With a page 1000 wide and widths 400, 500, 300, this gives [400, 500] and [300].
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

// Draws one grid row across the given columns from x = 0, each cell bordered, with the text padded
// inside it.
void drawRow(QPainter& painter, const FlexGrid& grid, const QList<PageColumn>& columns, int row,
             int top, int height, bool header)
{
    int left = 0;
    // Horizontal padding is an eighth of the row height, but never under 2 pixels.
    const int pad = std::max(2, height / 8);
    for (const PageColumn& column : columns) {
        const QRect cell(left, top, column.width, height);
        // The fill goes first so the border drawn next stays visible on top of it.
        if (header)
            painter.fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
        painter.drawRect(cell);
        const int alignment =
            header ? grid.fixedAlignment(column.col) : grid.colAlignment(column.col);
        const QString text =
            header ? grid.textMatrix(row, column.col) : grid.displayText(row, column.col);
        const QRect inner = cell.adjusted(pad, 0, -pad, 0);
        const Qt::Alignment flags = detail::alignmentOf(alignment);
        // Header text may wrap and is elided only past three cell widths, so a long caption
        // spreads over lines. Data text is cut to one cell width with an ellipsis.
        painter.drawText(inner, int(flags) | (header ? Qt::TextWordWrap : 0),
                         painter.fontMetrics().elidedText(
                             text, Qt::ElideRight, header ? inner.width() * 3 : inner.width()));
        left += column.width;
    }
}

std::vector<int> printedRows(const FlexGrid& grid, const FlexGridPrinter::Options& options)
{
    // Explicit rows are used as given, without sorting or dropping any.
    if (!options.rows.empty())
        return options.rows;
    std::vector<int> rows;
    for (int row = grid.fixedRows(); row <= lastPrintedRow(grid); ++row)
        rows.push_back(row);
    return rows;
}

} // namespace

int FlexGridPrinter::print(const FlexGrid& grid, QPrinter& printer)
{
    return print(grid, printer, Options());
}

int FlexGridPrinter::print(const FlexGrid& grid, QPrinter& printer, const Options& options)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    painter.setFont(grid.font());
    painter.setPen(QPen(Qt::black, 0));
    // The paintable area inside the margins, in printer pixels; only its width and height are
    // used.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Twips to printer pixels.
    const double scale = printer.resolution() / 1440.0;
    const int rowHeight = painter.fontMetrics().height() * 3 / 2;
    // The header is at least one text row high; a taller grid header is scaled down to 60% of its
    // printed size.
    const int headerHeight = std::max(rowHeight, int(grid.headerHeight() * scale * 0.6));
    const std::vector<int> rows = printedRows(grid, options);
    // For example, a page 4800 high with a header of 100 and rows of 60 gives 78 rows per page.
    const int rowsPerPage = std::max(1, (page.height() - headerHeight) / rowHeight);
    // Ceiling division: 200 rows at 78 per page give 3 row pages. An empty row list still yields
    // one page, holding only the header.
    const int rowPages =
        std::max(1, int((rows.size() + std::size_t(rowsPerPage) - 1) / std::size_t(rowsPerPage)));
    const QList<QList<PageColumn>> columnGroups = columnPages(grid, scale, page.width());
    // Two column groups and 3 row pages make pages 1 to 6: pages 1 to 3 for group one, pages 4 to
    // 6 for group two.
    const int total = int(columnGroups.size()) * rowPages;
    // A page bound of 0 or less means open-ended; the last page is clamped to the document's
    // total.
    const int first = options.fromPage > 0 ? std::max(1, options.fromPage) : 1;
    const int last = options.toPage > 0 ? std::min(total, options.toPage) : total;
    int printed = 0;
    int number = 0;
    for (const QList<PageColumn>& columns : columnGroups) {
        for (int chunk = 0; chunk < rowPages; ++chunk) {
            // Skipped pages still advance number, so the range refers to page numbers in the whole
            // document.
            if (++number < first || number > last)
                continue;
            // The callback gets the pages done so far and the count in range. A false stops the
            // job: the job is aborted if asked, and the painter is ended before returning -1.
            if (options.progress && !options.progress(printed, last - first + 1)) {
                if (options.abortOnStop)
                    printer.abort();
                painter.end();
                return -1;
            }
            // The printer already stands on the first page, so a new page is started only between
            // pages.
            if (printed > 0)
                printer.newPage();
            ++printed;
            if (grid.fixedRows() > 0)
                drawRow(painter, grid, columns, 0, 0, headerHeight, true);
            int top = headerHeight;
            // This chunk's slice of rows; the last chunk may be shorter.
            const std::size_t begin = std::size_t(chunk) * std::size_t(rowsPerPage);
            const std::size_t end = std::min(rows.size(), begin + std::size_t(rowsPerPage));
            for (std::size_t k = begin; k < end; ++k) {
                drawRow(painter, grid, columns, rows[k], top, rowHeight, false);
                top += rowHeight;
            }
        }
    }
    // A final call reports done equal to the total, so a progress window reaches its end.
    if (options.progress)
        options.progress(printed, last - first + 1);
    painter.end();
    return printed;
}

} // namespace kv
