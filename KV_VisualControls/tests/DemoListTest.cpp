/*
 * Checks two demo class views against loaded metadata. The order list is checked for its row
 * count, header caption, typed columns, newest-first order, money format and sorting from a header
 * click, and is saved as a picture when a folder is given. The detail list of one order is checked
 * for reloading its lines by ID after the database changes. SetUp runs the base fixture's setup
 * before loadMetadata, so every view is made once the class views are loaded.
 */
#include "FlexGrid.h"
#include "GroupView.h"
#include "ListFixture.h"

#include <Common.h>

#include <QDir>
#include <QLabel>

namespace kv::testing {
namespace {

class DemoListTest : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        loadMetadata();
    }
};

TEST_F(DemoListTest, OrdersShowWithTypedColumnsAndTheirTotals)
{
    auto view = makeView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    ASSERT_TRUE(view->LoadData());
    const FlexGrid& grid = view->grid();
    EXPECT_EQ(view->objectCount(), 12);
    EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("Номер"));
    EXPECT_EQ(grid.colDataType(3), FlexGrid::TypeDate);
    EXPECT_EQ(grid.colDataType(6), FlexGrid::TypeDecimal);
    // Newest first, as the view orders them.
    EXPECT_EQ(column(*view, 2),
              (QStringList{"З-0012", "З-0011", "З-0010", "З-0009", "З-0008", "З-0007", "З-0006",
                           "З-0005", "З-0004", "З-0003", "З-0002", "З-0001"}));
    // The total is money: its two decimals show also when they are zero.
    EXPECT_EQ(grid.displayText(11, 6), QLocale().toString(28840.0, 'f', 2));
    // Twelve objects fill grid rows 1 to 12, so grid row 11 holds the order with the eleventh
    // number, whose total is checked in column 6.
    EXPECT_TRUE(view->IsFilterVisible());

    // Sorted by the user, with the arrow in the header; then shown for the picture.
    Q_EMIT view->grid().headerClicked(4);
    // The header click sorts by column 4, which brings this customer's orders to the top.
    EXPECT_EQ(column(*view, 4).first(), QStringLiteral("АО «Волжские мельницы»"));
    view->setFileterInString(QStringLiteral("Статус: любой; период: март 2024"));
    view->grid().setRow(2);
    view->resize(880, 250);
    view->show();
    // The picture is saved only when KV_SCREENSHOT_DIR is set; an unset variable skips it.
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(view->grab().save(folder + QStringLiteral("/list-control.png")));
    }
}

TEST_F(DemoListTest, DetailListOfAnOrderReloadsItsRows)
{
    auto view =
        makeView(QStringLiteral("SalesOrderLinesByOrder"), QStringLiteral("SalesOrderLine"));
    VariantArray head;
    head.items.push_back(Variant(2));
    view->setClassViewParameters(Variant(head));
    view->setIsEditForm(true);
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(column(*view, 1), (QStringList{"3", "4", "5"}));

    run(QStringLiteral("UPDATE [SalesOrderLine] SET [Quantity] = 41 WHERE [ID] = 3"));
    run(QStringLiteral("INSERT INTO [SalesOrderLine] ([ID], [SalesOrder], [Product], [Quantity], "
                       "[Price]) VALUES (900, 2, 1, 1, 1850)"));
    view->ReloadRow(Variant(3));
    view->ReloadRow(Variant(900));
    // A line of another order never joins this list.
    view->ReloadRow(Variant(6));
    EXPECT_EQ(column(*view, 1), (QStringList{"3", "4", "5", "900"}));
    EXPECT_EQ(view->grid().textMatrix(1, 3), QStringLiteral("41"));
    EXPECT_TRUE(view->ClassViewParameters().isArray());
}

} // namespace
} // namespace kv::testing
