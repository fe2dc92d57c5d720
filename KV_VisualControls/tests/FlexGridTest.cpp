#include "FlexGrid.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace kv {
namespace {

/// A grid shaped like a loaded list: header row, fixed column 0, two data rows and the
/// empty row for new objects.
void fillList(FlexGrid& grid)
{
    grid.setCols(4);
    grid.addItem(QStringLiteral("\tID\tName\tAmount"), 0);
    grid.addItem(QStringLiteral("\t7\tAlpha\t1234.5"));
    grid.addItem(QStringLiteral("\t9\tBeta\t2"));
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
    EXPECT_EQ(grid.findRow(QStringLiteral("9"), 1, 1), 2);
    EXPECT_EQ(grid.findRow(QStringLiteral("8"), 1, 1), -1);

    grid.addItem(QStringLiteral("\t8\tGamma\t3"), 2);
    EXPECT_EQ(grid.findRow(QStringLiteral("8"), 1, 1), 2);
    EXPECT_EQ(grid.findRow(QStringLiteral("9"), 1, 1), 3);
    grid.removeItem(1);
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("Gamma"));
    grid.setTextMatrix(1, 3, QStringLiteral("4"));
    EXPECT_EQ(grid.textMatrix(1, 3), QStringLiteral("4"));
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("Gamma"));
}

TEST(FlexGridTest, ColumnWidthsInTwipsAndHiddenColumns)
{
    FlexGrid grid;
    fillList(grid);
    grid.setColWidth(1, 0);
    grid.setColWidth(2, 1500);
    EXPECT_EQ(grid.colWidth(2), 1500);
    EXPECT_TRUE(grid.isColumnHidden(1));
    EXPECT_EQ(grid.visibleColumnsInOrder(), (QList<int>{0, 2, 3}));
}

} // namespace
} // namespace kv
