/*
 * Checks FlexGrid without a database. fillList builds a small list from tab-separated rows, each
 * with an empty first cell for the fixed column. Each test then covers one area: inserting and
 * removing rows, appending in batches, column widths in twips, the frozen view of column 0, and
 * how the current row is tracked. The header is a grid row but not a model row, so with one fixed
 * row, grid row n is model row n-1.
 */
#include "FlexGrid.h"

#include <QPixmap>
#include <QTableView>

#include <gtest/gtest.h>

namespace kv {
namespace {

/// A grid shaped like a loaded list: header row, fixed column 0, two data rows and the
/// empty row for new objects.
void fillList(FlexGrid& grid)
{
    grid.setCols(4);
    // Index 0 puts the header at grid row 0; without an index, addItem appends.
    grid.addItem(QStringLiteral("\tID\tName\tAmount"), 0);
    grid.addItem(QStringLiteral("\t7\tAlpha\t1234.5"));
    grid.addItem(QStringLiteral("\t9\tBeta\t2"));
    // An empty text gives the empty row for new objects; all its cells read empty.
    grid.addItem(QString());
    grid.setFixedRows(1);
    grid.setFixedCols(1);
}

TEST(FlexGridTest, RowsGoInAndOutAsTabSeparatedText)
{
    FlexGrid grid;
    fillList(grid);
    ASSERT_EQ(grid.rows(), 4);
    EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("Name"));
    EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("9"));
    EXPECT_EQ(grid.textMatrix(3, 2), QString());
    // "9" in column 1 is found on grid row 2; a value that no row holds gives -1.
    EXPECT_EQ(grid.findRow(QStringLiteral("9"), 1, 1), 2);
    EXPECT_EQ(grid.findRow(QStringLiteral("8"), 1, 1), -1);

    // Inserting at row 2 pushes "9" down to row 3, and findRow follows it.
    grid.addItem(QStringLiteral("\t8\tGamma\t3"), 2);
    EXPECT_EQ(grid.findRow(QStringLiteral("8"), 1, 1), 2);
    EXPECT_EQ(grid.findRow(QStringLiteral("9"), 1, 1), 3);
    // Removing row 1 moves the "Gamma" row up to row 1.
    grid.removeItem(1);
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("Gamma"));
    // Writing one cell leaves the row's other cells as they were.
    grid.setTextMatrix(1, 3, QStringLiteral("4"));
    EXPECT_EQ(grid.textMatrix(1, 3), QStringLiteral("4"));
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("Gamma"));
}

TEST(FlexGridTest, AppendedRowsShowInBatchesAndKeepNoSpareRoom)
{
    FlexGrid grid;
    fillList(grid);
    // Removing the empty row lets the appended rows follow the data rows directly.
    grid.removeItem(3);
    grid.setAppendingRows(true);
    const QAbstractItemModel* model = grid.model();
    for (int i = 0; i < 3000; ++i)
        grid.addItemUtf8(QByteArray("\t") + QByteArray::number(100 + i) + "\tRow\t1");
    // The grid holds them; the view sees them at the next batch.
    EXPECT_EQ(grid.rows(), 3003);
    // The grid holds 3003 rows: the header, two data rows and 3000 new ones. The model still shows
    // only the two data rows.
    EXPECT_EQ(model->rowCount(), 2);
    grid.showAppendedRows();
    EXPECT_EQ(model->rowCount(), 3002);
    grid.addItemUtf8("\t5000\tLast\t1");
    // Any other change shows the rows first: a removal lands on the right row.
    grid.removeItem(3);
    EXPECT_EQ(model->rowCount(), 3002);
    EXPECT_EQ(grid.textMatrix(3, 1), QStringLiteral("101"));
    // Turning appending off gives back the room kept for more rows, so the grid uses fewer bytes
    // afterwards.
    const std::size_t kept = grid.rowMemoryBytes();
    grid.setAppendingRows(false);
    EXPECT_LT(grid.rowMemoryBytes(), kept);
    EXPECT_EQ(grid.textMatrix(grid.rows() - 1, 2), QStringLiteral("Last"));
    // With appending off, a new row reaches the model at once: 3002 becomes 3003.
    grid.addItemUtf8("\t5001\tAfter\t1");
    EXPECT_EQ(model->rowCount(), 3003);
    EXPECT_EQ(grid.textMatrix(grid.rows() - 1, 2), QStringLiteral("After"));
}

TEST(FlexGridTest, ColumnWidthsInTwipsAndHiddenColumns)
{
    FlexGrid grid;
    fillList(grid);
    // A width of 0 hides column 1. Widths are in twips, and colWidth returns the value that was
    // set.
    grid.setColWidth(1, 0);
    grid.setColWidth(2, 1500);
    EXPECT_EQ(grid.colWidth(2), 1500);
    EXPECT_TRUE(grid.isColumnHidden(1));
    EXPECT_EQ(grid.visibleColumnsInOrder(), (QList<int>{0, 2, 3}));
}

TEST(FlexGridTest, TheFixedColumnShowsNoDataAfterResetsAndCellMoves)
{
    FlexGrid grid;
    grid.resize(400, 200);
    grid.show();
    fillList(grid);
    grid.setColWidth(0, 200);
    grid.setColWidth(1, 0);
    // A load: repainting off and on again resets the views.
    grid.setRedraw(false);
    grid.addItem(QStringLiteral("\t11\tGamma with a long name\t5"), 3);
    grid.setRedraw(true);
    grid.setCol(3);
    grid.setRow(2);
    grid.setFocus();
    grid.selectionModel()->setCurrentIndex(grid.model()->index(1, 3),
                                           QItemSelectionModel::ClearAndSelect);
    // The grid's only child QTableView is the frozen view. It must be as wide as column 0, start
    // at 0 and hide every other column.
    const auto views = grid.findChildren<QTableView*>();
    ASSERT_EQ(views.size(), 1);
    const QTableView* frozen = views.front();
    ASSERT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->width(), grid.columnWidth(0));
    EXPECT_EQ(frozen->columnViewportPosition(0), 0);
    for (int col = 1; col < grid.cols(); ++col)
        EXPECT_TRUE(frozen->isColumnHidden(col)) << col;
}

TEST(FlexGridTest, CurrentRowMovesWithItsRowAndStaysOnARewrittenRow)
{
    FlexGrid grid;
    grid.show();
    fillList(grid);
    grid.setRow(2);
    // With row 2 ("9") current, inserting above it moves the current row to 3, still on "9".
    grid.addItem(QStringLiteral("\t8\tGamma\t3"), 1);
    EXPECT_EQ(grid.textMatrix(grid.row(), 1), QStringLiteral("9"));
    grid.removeItem(1);
    EXPECT_EQ(grid.textMatrix(grid.row(), 1), QStringLiteral("9"));
    // After the current row is rewritten it stays current and selected. Its model row is the grid
    // row minus 1.
    grid.replaceItemUtf8("\t9\tBeta II\t2", grid.row());
    EXPECT_EQ(grid.textMatrix(grid.row(), 2), QStringLiteral("Beta II"));
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(grid.row() - 1, {}));
    // The current row was the last data row. After it is removed the row number stays 2, which now
    // holds the empty row.
    grid.removeItem(grid.row());
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.textMatrix(grid.row(), 1), QString());
}

} // namespace
} // namespace kv
