/*
 * Tests GroupView, a list control over a class view, through the fixture's makeView over an Item
 * table that SetUp creates and fills before loading ItemsXml. Most tests call LoadData and then
 * check the FlexGrid's cells, column types and widths, the counter label, the stored user
 * settings, or the host requests the view emits. Messages and errors the view shows are captured
 * with shownErrors and errorOf, and tests that raise an error clear the collection afterwards. The
 * print tests script the preview and print dialogs through the fixture's dialogs queue, print to
 * PDF, and read the pages back with the pdftotext and pdfinfo tools.
 */
#include "GroupView.h"
#include "FlexGrid.h"
#include "ListFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <MetaData.h>
#include <ObjectFactory.h>
#include <UserSettings.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

namespace kv::testing {
namespace {

// Four classes all map to the one Item table and differ by one attribute each: custom IDs, a
// primary key name, or no adding. Each class view exercises one feature. Items drops negative
// amounts, LazyItems does not load on its own, FewItems caps at three rows and takes an @Last
// parameter, ItemsByCode puts a text column first, ReadOnlyItems forbids edit and delete, and
// FilteredItems binds a NameLike filter attribute to a condition. The &gt; and &lt; are XML
// escapes of the comparison operators.
const QString ItemsXml = QStringLiteral(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaStorage>
  <Settings><Setting Name="CRC" Value=""/></Settings>
  <Strings/>
  <Menus><Menu Name="Default"/></Menus>
  <Classes>
    <Class Name="Item" TableName="Item"/>
    <Class Name="CustomItem" TableName="Item" CustomIDGenerate="True"/>
    <Class Name="KeyedItem" TableName="Item" PrimaryKeyName="ItemID"/>
    <Class Name="NoAddItem" TableName="Item" AllowAdd="False"/>
  </Classes>
  <ClassViews>
    <ClassView ClassViewName="Items" Caption="Items">
      <Query SelectPart="SELECT [Item].[ID] As [ID], [Item].[Name] As [Name], [Item].[Amount] As [Amount], [Item].[Created] As [Created], [Item].[Note] As [Note]" FromPart="FROM [Item]" WherePart="WHERE [Item].[Amount] &gt;= 0" OrderPart="ORDER BY [Item].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="LazyItems" Caption="Lazy" AutoLoad="False">
      <Query SelectPart="SELECT [Item].[ID] As [ID], [Item].[Name] As [Name]" FromPart="FROM [Item]" OrderPart="ORDER BY [Item].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="FewItems" Caption="Few" MaxRowCount="3">
      <Query SelectPart="SELECT [Item].[ID] As [ID], [Item].[Name] As [Name]" FromPart="FROM [Item]" WherePart="WHERE [Item].[ID] &lt;= @Last" OrderPart="ORDER BY [Item].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="ItemsByCode" Caption="Codes">
      <Query SelectPart="SELECT [Item].[Name] As [Code], [Item].[ID] As [ID]" FromPart="FROM [Item]"/>
    </ClassView>
    <ClassView ClassViewName="ReadOnlyItems" Caption="Read only" AllowEdit="False" AllowDelete="False">
      <Query SelectPart="SELECT [Item].[ID] As [ID], [Item].[Name] As [Name]" FromPart="FROM [Item]" OrderPart="ORDER BY [Item].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="FilteredItems" Caption="Filtered" FilterMode="Normal">
      <Query SelectPart="SELECT [Item].[ID] As [ID], [Item].[Name] As [Name]" FromPart="FROM [Item]" OrderPart="ORDER BY [Item].[ID]">
        <Conditions>
          <Condition AttributeName="NameLike" Value="[Item].[Name] like @NameLike"/>
        </Conditions>
      </Query>
      <Filter>
        <Attributes>
          <Attribute Name="NameLike" Type="String" FieldCaption="Name" Nullable="True"/>
        </Attributes>
      </Filter>
    </ClassView>
  </ClassViews>
  <Reports/>
  <PrintForms/>
</MetaStorage>
)xml");

/// What a tooltip shows: its rich text read as a text document.
QString shownText(const QString& toolTip)
{
    // Converting to plain text lets tests compare what the user reads, not the markup. A value
    // that was escaped comes back as its literal characters, while one that was passed through as
    // markup would lose its tags.
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// Fixture adding the Item table and the metadata on top of ListFixture, plus lookups for stored
// settings, toolbar actions and labels of a view.
class GroupViewTest : public ListFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the database exists before the script creates the table.
        ListFixture::SetUp();
        // The four rows all have an Amount of zero or more, so all pass the Items view's WHERE
        // part. Some Created and Note cells are null, so the grid is exercised on empty cells.
        runScript(QStringLiteral(
            "CREATE TABLE [Item] ([ID] integer PRIMARY KEY, [Name] varchar(40) NOT NULL, "
            "[Amount] float NULL, [Created] datetime NULL, [Note] varchar(200) NULL);\n"
            "INSERT INTO [Item] ([ID], [Name], [Amount], [Created], [Note]) VALUES "
            "(1, 'Anchor', 1234.5, '2026-03-01 00:00:00', 'first'), "
            "(2, 'Bolt', 2, '2026-03-02 10:30:00', NULL), "
            "(3, 'Chain', 0, NULL, 'third'), "
            "(4, 'Drill', 7.25, '2026-01-15 00:00:00', NULL);\n"));
        // Metadata is loaded after the table exists, since the class views query it.
        loadMetadata(ItemsXml);
    }

    // Counts the logged ViewList events by joining on the event type name, so a test can compare
    // before and after one LoadData.
    int viewListEvents()
    {
        return scalar(QStringLiteral("SELECT count(*) FROM SystemEvent e JOIN SystemEventType t "
                                     "ON t.ID = e.EventType WHERE t.Name = 'ViewList'"))
            .toLong();
    }

    static QString stored(const QString& section, const QString& key)
    {
        return UserSettings::get(QLatin1String(ApplicationTitle), section, key,
                                 QStringLiteral("<none>"));
    }
    static void store(const QString& section, const QString& key, const QString& value)
    {
        UserSettings::save(QLatin1String(ApplicationTitle), section, key, value);
    }
    // Looks the action up by object name among the toolbar's children, not the whole view.
    static QAction* button(GroupView& view, const char* key)
    {
        return view.findChild<QToolBar*>()->findChild<QAction*>(QLatin1String(key));
    }
    static QLabel* label(GroupView& view, const char* name)
    {
        return view.findChild<QLabel*>(QLatin1String(name));
    }
};

// The grid holds 1 header row, the 4 items and 1 trailing empty row used for adding, so rows() is
// 6 while objectCount() counts only the items.
TEST_F(GroupViewTest, LoadShowsHeaderRowsEmptyRowAndCounter)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    const int eventsBefore = viewListEvents();
    ASSERT_TRUE(view->LoadData());
    const FlexGrid& grid = view->grid();
    EXPECT_EQ(grid.rows(), 1 + 4 + 1);
    EXPECT_EQ(view->objectCount(), 4);
    EXPECT_EQ(grid.textMatrix(0, 0), QString());
    EXPECT_EQ(grid.textMatrix(0, 1), QStringLiteral("ID"));
    EXPECT_EQ(grid.textMatrix(0, 5), QStringLiteral("Note"));
    EXPECT_EQ(column(*view, 2), (QStringList{"Anchor", "Bolt", "Chain", "Drill"}));
    EXPECT_EQ(grid.textMatrix(grid.rows() - 1, 1), QString());
    EXPECT_EQ(label(*view, "lblTotal")->text(), QStringLiteral(": 4"));
    // One top-level load logs exactly one ViewList event.
    EXPECT_EQ(viewListEvents(), eventsBefore + 1);
    EXPECT_TRUE(view->lastSQL().contains(QStringLiteral("[Item]")));

    // Fixed column, hidden identifiers, typed columns.
    EXPECT_EQ(grid.colWidth(0), 200);
    // Column 0 is the fixed column with an empty header. Column 1 holds the ID and is hidden by
    // giving it zero width.
    EXPECT_EQ(grid.colWidth(1), 0);
    EXPECT_EQ(grid.colDataType(2), FlexGrid::TypeString);
    EXPECT_EQ(grid.colAlignment(2), FlexGrid::LeftCenter);
    EXPECT_EQ(grid.colDataType(3), FlexGrid::TypeDecimal);
    EXPECT_EQ(grid.colFormat(3), QStringLiteral("#,###.##"));
    EXPECT_EQ(grid.colAlignment(3), FlexGrid::RightCenter);
    EXPECT_EQ(grid.colDataType(4), FlexGrid::TypeDate);
    // The optional decimal places of the format drop the trailing zero, so 1234.5 shows with one
    // decimal, written the way the system locale writes it.
    EXPECT_EQ(grid.displayText(1, 3), QLocale::system().toString(1234.5, 'f', 1));
    // A list opens at its first row.
    EXPECT_EQ(view->GetCurrentObjectID().toLong(), 1);
}

// The view can be built from its prog id alone, exposes ClassName as a Qt property, and has
// LoadData callable by name through the meta-object system, as a hosting form would use it.
TEST_F(GroupViewTest, CreatedByItsProgIdAndFoundByItsHostAsAControl)
{
    auto object = ObjectFactory::create(QStringLiteral("KV_VisualControls.GroupView"));
    auto* view = qobject_cast<GroupView*>(object.get());
    ASSERT_NE(view, nullptr);
    view->setClassViewName(QStringLiteral("Items"));
    view->setClassName(QStringLiteral("Item"));
    EXPECT_EQ(view->property("ClassName").toString(), QStringLiteral("Item"));
    EXPECT_TRUE(QMetaObject::invokeMethod(view, "LoadData"));
    EXPECT_EQ(view->objectCount(), 4);
}

// With the edit-form flag set, as for a detail list inside an edit window, the load logs no
// ViewList event.
TEST_F(GroupViewTest, DetailListInAnEditWindowLogsNoEvent)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    view->setIsEditForm(true);
    const int eventsBefore = viewListEvents();
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(viewListEvents(), eventsBefore);
}

// With AutoLoad off, the first LoadData builds only the header and the empty row (2 rows) and
// shows no message. The second call loads the 4 items.
TEST_F(GroupViewTest, AutoLoadFalseShowsOnlyTheColumnsFirst)
{
    auto view = makeView(QStringLiteral("LazyItems"), QStringLiteral("Item"));
    QStringList errors = shownErrors([&] { ASSERT_TRUE(view->LoadData()); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(view->grid().rows(), 2);
    EXPECT_EQ(view->grid().textMatrix(0, 2), QStringLiteral("Name"));
    EXPECT_EQ(view->objectCount(), 0);
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(view->objectCount(), 4);
}

// With MaxRowCount 3: Last=4 matches 4 rows and is cut to 3 with a notice; Last=3 matches exactly
// 3, which still reaches the limit and gives a notice; Last=2 gives 2 rows and no notice.
TEST_F(GroupViewTest, RowLimitNoticeOnlyWhenTheLimitIsReached)
{
    struct Case
    {
        int last;
        int notices;
    };
    for (const Case c : {Case{4, 1}, Case{3, 1}, Case{2, 0}}) {
        SCOPED_TRACE(c.last);
        auto view = makeView(QStringLiteral("FewItems"), QStringLiteral("Item"));
        auto parameters = std::make_shared<CollectionW>();
        // The parameter travels as a TClassAttribute record named like the @Last placeholder, held
        // in a CollectionW keyed by the same name.
        TClassAttribute last;
        last.Name = QStringLiteral("Last");
        last.Type = TAttributeDataType::Long;
        last.Value = Variant(c.last);
        parameters->Add(Variant::fromRecord(last), QStringLiteral("Last"));
        // The collection is handed over as a Variant wrapping a shared QObject pointer.
        view->setClassViewParameters(Variant(std::static_pointer_cast<QObject>(parameters)));
        const QStringList errors = shownErrors([&] { ASSERT_TRUE(view->LoadData()); });
        EXPECT_EQ(view->objectCount(), std::min(c.last, 3));
        EXPECT_EQ(errors.size(), c.notices);
        if (c.notices) {
            EXPECT_TRUE(errors.first().contains(
                Common::SystemString(QStringLiteral("MessageMaximumRowCount"))));
        }
    }
}

// ItemsByCode puts the text Code column first, where the identifier is expected. LoadData refuses
// it with an error whose source names the method and the class view.
TEST_F(GroupViewTest, TextIdentifierColumnIsRefused)
{
    auto view = makeView(QStringLiteral("ItemsByCode"), QStringLiteral("Item"));
    const Error error = errorOf([&] { view->LoadData(); });
    EXPECT_TRUE(error.description().startsWith(
        Common::SystemString(QStringLiteral("ErrorMessageIdentifierIsNotFound"))))
        << error.description().toStdString();
    EXPECT_EQ(error.source(), QStringLiteral("GroupView::LoadData::ItemsByCode"));
    // Clearing keeps this error from being seen by later tests.
    Common::ClearErrorCollection();
}

// KeyedItem names ItemID as its key, which the view's columns lack. The load still succeeds, and
// the failure appears only when the current object's ID is read, as a UserCritical error naming
// the missing key.
TEST_F(GroupViewTest, KeyColumnMustBeTheClassPrimaryKey)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("KeyedItem"));
    ASSERT_TRUE(view->LoadData());
    view->grid().setRow(1);
    const Error error = errorOf([&] { view->GetCurrentObjectID(); });
    EXPECT_EQ(error.description(),
              Common::SystemString(QStringLiteral("ErrorMessagePrimaryKeyIsNotFound")) +
                  QStringLiteral("ItemID"));
    EXPECT_EQ(error.significance(), UserCritical);
    Common::ClearErrorCollection();
}

// ReloadRow queries one ID and, depending on the result, rewrites the row in place, appends a new
// row above the empty row, or removes the row.
TEST_F(GroupViewTest, ReloadRowRewritesAddsAndRemoves)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());

    run(QStringLiteral("UPDATE [Item] SET [Name] = 'Bolt M8' WHERE [ID] = 2"));
    view->ReloadRow(Variant(2));
    EXPECT_EQ(column(*view, 2), (QStringList{"Anchor", "Bolt M8", "Chain", "Drill"}));

    run(QStringLiteral("INSERT INTO [Item] ([ID], [Name], [Amount]) VALUES (9, 'Eye', 1)"));
    view->ReloadRow(Variant(9));
    EXPECT_EQ(column(*view, 2), (QStringList{"Anchor", "Bolt M8", "Chain", "Drill", "Eye"}));
    // After the append, the last grid row is still the empty row.
    EXPECT_EQ(view->grid().textMatrix(view->grid().rows() - 1, 2), QString());

    // No longer part of the view (negative amounts are filtered out).
    run(QStringLiteral("UPDATE [Item] SET [Amount] = -1 WHERE [ID] = 1"));
    // Item 1 now has Amount -1, fails the view's WHERE part, and so is removed. The counter goes
    // from 5 back to 4.
    view->ReloadRow(Variant(1));
    EXPECT_EQ(column(*view, 1), (QStringList{"2", "3", "4", "9"}));
    EXPECT_EQ(label(*view, "lblTotal")->text(), QStringLiteral(": 4"));

    // The reload leaves no trace in the next full query.
    EXPECT_TRUE(view->ClassViewParameters().isEmpty());
    ASSERT_TRUE(view->LoadData());
    EXPECT_FALSE(view->lastSQL().contains(QStringLiteral("KeyConditionNameForReload")));
    EXPECT_EQ(view->objectCount(), 4);

    view->RemoveRow(Variant(3));
    // Removing an ID that is not in the list (77) changes nothing.
    view->RemoveRow(Variant(77));
    EXPECT_EQ(column(*view, 1), (QStringList{"2", "4", "9"}));
}

// The selection follows the object ID, not the row number.
TEST_F(GroupViewTest, SelectedObjectStaysSelectedWhenItsRowMoves)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    view->grid().setRow(3);
    ASSERT_EQ(view->GetCurrentObjectID().toLong(), 3);
    // Renumbering item 4 to 0 sorts it first, so after the reload ID 3 sits at grid row 4 (0, 1,
    // 2, 3). The selection model counts without the header, so that row is model row 3.
    run(QStringLiteral("UPDATE [Item] SET [ID] = 0 WHERE [ID] = 4"));
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(view->grid().row(), 4);
    EXPECT_EQ(view->GetCurrentObjectID().toLong(), 3);
    EXPECT_TRUE(view->grid().selectionModel()->isRowSelected(3, {}));
}

// A tab inside a value shows as a space and the second character passes through unchanged. The ID
// still sits in column 1, so no cell shifted.
TEST_F(GroupViewTest, SeparatorCharactersInsideValuesKeepTheCellsInPlace)
{
    run(QStringLiteral("UPDATE [Item] SET [Name] = ?, [Note] = ? WHERE [ID] = 1"),
        {QStringLiteral("tab\there"), QString(QChar(182)) + QStringLiteral("pilcrow")});
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(view->grid().textMatrix(1, 2), QStringLiteral("tab here"));
    EXPECT_EQ(view->grid().textMatrix(1, 5), QString(QChar(182)) + QStringLiteral("pilcrow"));
    EXPECT_EQ(view->grid().textMatrix(1, 1), QStringLiteral("1"));
}

// A header click re-runs the query with an ORDER BY on that column and sets the arrow picture. A
// second click on the same column turns ascending into descending.
TEST_F(GroupViewTest, HeaderClickSortsThroughTheQueryAndShowsTheArrow)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    Q_EMIT view->grid().headerClicked(2);
    EXPECT_TRUE(view->lastSQL().contains(QStringLiteral("ORDER BY [Name] asc")))
        << view->lastSQL().toStdString();
    EXPECT_FALSE(view->grid().headerPicture(2).isNull());
    Q_EMIT view->grid().headerClicked(2);
    EXPECT_TRUE(view->lastSQL().contains(QStringLiteral("ORDER BY [Name] desc")));
    EXPECT_EQ(column(*view, 2), (QStringList{"Drill", "Chain", "Bolt", "Anchor"}));

    // UnloadData stores the sort under a section named after the class view, and the next view of
    // that class view reads it back on load.
    view->UnloadData();
    EXPECT_EQ(stored(QStringLiteral("Items"), QStringLiteral("OrderColName")),
              QStringLiteral("Name"));
    EXPECT_EQ(stored(QStringLiteral("Items"), QStringLiteral("OrderSortDirectionAsc")),
              QStringLiteral("False"));
    // The next list of the same view starts with the stored sort.
    auto next = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(next->LoadData());
    EXPECT_EQ(column(*next, 2), (QStringList{"Drill", "Chain", "Bolt", "Anchor"}));
}

// After the table is renamed, the sorted query fails. The stored sort is then cleared to an empty
// string, so the next load runs unsorted and shows no arrow.
TEST_F(GroupViewTest, FailedSortedQueryDropsTheSortForTheNextLoad)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    Q_EMIT view->grid().headerClicked(2);
    ASSERT_TRUE(view->lastSQL().contains(QStringLiteral("ORDER BY [Name]")));
    run(QStringLiteral("ALTER TABLE [Item] RENAME TO [ItemAway]"));
    EXPECT_NE(errorOf([&] { view->LoadData(); }).number(), 0);
    Common::ClearErrorCollection();
    EXPECT_EQ(stored(QStringLiteral("Items"), QStringLiteral("OrderColName")), QString());
    run(QStringLiteral("ALTER TABLE [ItemAway] RENAME TO [Item]"));
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(view->objectCount(), 4);
    EXPECT_FALSE(view->lastSQL().contains(QStringLiteral("ORDER BY [Name]")));
    EXPECT_TRUE(view->grid().headerPicture(2).isNull());
}

// A stored sort column holding statement text does not appear in the executed SQL, and the table
// keeps its 4 rows.
TEST_F(GroupViewTest, StoredSortCannotReachIntoTheStatement)
{
    store(QStringLiteral("Items"), QStringLiteral("OrderColName"),
          QStringLiteral("Name]; DELETE FROM [Item]; --"));
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    EXPECT_FALSE(view->lastSQL().contains(QStringLiteral("DELETE")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [Item]")).toLong(), 4);
}

// Each case gives the expected permissions and whether the two detail buttons are visible.
TEST_F(GroupViewTest, ButtonsFollowPermissions)
{
    struct Case
    {
        const char* name;
        const char* classView;
        const char* className;
        bool plainUser;
        bool append, edit, remove, view, details;
    };
    const Case cases[] = {
        {"administrator", "Items", "Item", false, true, true, true, true, true},
        {"class without adding", "Items", "NoAddItem", false, false, true, true, true, true},
        {"read-only view", "ReadOnlyItems", "Item", false, true, false, false, true, true},
        {"user without rights", "Items", "Item", true, false, false, false, false, false},
    };
    // actAsPlainUser is only called in the last case, so the earlier cases run with the fixture's
    // default rights. Adding a plain-user case earlier would change the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plainUser)
            actAsPlainUser();
        auto view = makeView(QLatin1String(c.classView), QLatin1String(c.className));
        ASSERT_TRUE(view->LoadData());
        EXPECT_EQ(view->AppendAllowed(), c.append);
        EXPECT_EQ(view->EditAllowed(), c.edit);
        EXPECT_EQ(view->DeleteAllowed(), c.remove);
        EXPECT_EQ(view->ViewAllowed(), c.view);
        // The read-only state is expected to follow the edit permission exactly.
        EXPECT_EQ(view->IsReadOnly(), !c.edit);
        EXPECT_EQ(button(*view, "ShowSQLQuery")->isVisible(), c.details);
        EXPECT_EQ(button(*view, "ShowXML")->isVisible(), c.details);
        // None of these views defines a filter, so the filter stays hidden.
        EXPECT_FALSE(view->IsFilterVisible());
    }
}

// FilteredItems has a filter, so the filter controls show. The toolbar tooltips come from the
// system strings.
TEST_F(GroupViewTest, ToolbarTooltipsAreTheSystemStrings)
{
    auto view = makeView(QStringLiteral("FilteredItems"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    EXPECT_TRUE(view->IsFilterVisible());
    EXPECT_EQ(button(*view, "Refresh")->toolTip(),
              Common::SystemString(QStringLiteral("ListFormRefreshActionMenuName")));
    EXPECT_EQ(button(*view, "Filter")->toolTip(),
              Common::SystemString(QStringLiteral("ListFormEditFilterActionMenuName")));
    EXPECT_FALSE(button(*view, "Excel")->icon().isNull());
    // Forcing read-only removes adding and editing but keeps viewing.
    view->setIsReadOnly(true);
    EXPECT_FALSE(view->AppendAllowed());
    EXPECT_FALSE(view->EditAllowed());
    EXPECT_TRUE(view->ViewAllowed());
}

// The view must be shown and the grid focused so the simulated keys reach it. Return on row 2 asks
// to edit ID 2 writable, Delete asks to delete it, Insert asks to add with a null ID, and
// DoViewObject asks to edit it read-only.
TEST_F(GroupViewTest, RowActionsRaiseTheHostRequests)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    QStringList requests;
    QObject::connect(view.get(), &GroupView::WantEditObject, [&](const Variant& id, bool ro) {
        requests << QStringLiteral("edit %1 %2").arg(id.toString()).arg(ro);
    });
    QObject::connect(view.get(), &GroupView::WantAddObject, [&](const Variant& id) {
        requests << QStringLiteral("add %1").arg(id.isNull() ? "Null" : "value");
    });
    QObject::connect(view.get(), &GroupView::WantDeleteObject, [&](const Variant& id) {
        requests << QStringLiteral("delete ") + id.toString();
    });
    FlexGrid& grid = view->grid();
    view->show();
    grid.setFocus();
    grid.setRow(2);
    QTest::keyClick(&grid, Qt::Key_Return);
    QTest::keyClick(&grid, Qt::Key_Delete);
    QTest::keyClick(&grid, Qt::Key_Insert);
    view->DoViewObject();
    // On the empty last row, both Space and DoEditObject turn into add requests.
    grid.setRow(grid.rows() - 1);
    QTest::keyClick(&grid, Qt::Key_Space);
    view->DoEditObject();
    EXPECT_EQ(requests, (QStringList{"edit 2 0", "delete 2", "add Null", "edit 2 1", "add Null"}));
}

// ReadOnlyItems forbids editing but its class allows adding. Return on the empty row asks to add,
// while Return on a data row opens the object read-only.
TEST_F(GroupViewTest, ReadOnlyListStillAddsFromTheEmptyRowWhenAddingIsAllowed)
{
    auto view = makeView(QStringLiteral("ReadOnlyItems"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    ASSERT_TRUE(view->IsReadOnly());
    QStringList requests;
    QObject::connect(view.get(), &GroupView::WantEditObject, [&](const Variant& id, bool ro) {
        requests << QStringLiteral("edit %1 %2").arg(id.toString()).arg(ro);
    });
    QObject::connect(view.get(), &GroupView::WantAddObject,
                     [&](const Variant&) { requests << QStringLiteral("add"); });
    FlexGrid& grid = view->grid();
    grid.setRow(grid.rows() - 1);
    QTest::keyClick(&grid, Qt::Key_Return);
    grid.setRow(1);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(requests, (QStringList{"add", "edit 1 1"}));
}

// The window must be exposed before visualRect gives usable positions. Right-clicking a data row
// reports GridHit, right-clicking the empty row reports EmptyRowHit, and right-clicking the header
// reports CaptionHit. The left click in between reports nothing.
TEST_F(GroupViewTest, RightClickReportsWhatWasHit)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QList<EGroupViewPopupObject> hits;
    QObject::connect(view.get(), &GroupView::WantPopupMenu,
                     [&](int&, double& x, double& y, EGroupViewPopupObject& hit) {
                         EXPECT_GT(x, 0);
                         EXPECT_GT(y, 0);
                         hits << hit;
                     });
    FlexGrid& grid = view->grid();
    // Grid rows count the fixed header row while model indexes do not, so the empty row's model
    // row is rows() - 1 - fixedRows().
    const int lastRow = grid.rows() - 1 - grid.fixedRows();
    const auto cellCentre = [&](int modelRow) {
        return grid.visualRect(grid.model()->index(modelRow, 2)).center();
    };
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCentre(0));
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCentre(lastRow));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(1));
    const QHeaderView* header = grid.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::RightButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(hits, (QList<EGroupViewPopupObject>{GridHit, EmptyRowHit, CaptionHit}));
}

// The handler records each filter request and cancels it while cancel is true. Once cancel is
// false, it sets NameLike to B% in the view's parameter collection before returning.
TEST_F(GroupViewTest, FilterRequestsAndCancelKeepTheRows)
{
    auto view = makeView(QStringLiteral("FilteredItems"), QStringLiteral("Item"));
    // A view with a filter already holds its parameter collection before the first load.
    ASSERT_TRUE(view->ClassViewParameters().isObject());
    ASSERT_TRUE(view->LoadData());
    QList<EFilterAction> actions;
    bool cancel = true;
    QObject::connect(
        view.get(), &GroupView::WantFilterAction, [&](EFilterAction& action, bool& bCancel) {
            actions << action;
            bCancel = cancel;
            if (cancel)
                return;
            auto filter = view->ClassViewParameters().toObject<CollectionW>();
            TClassAttribute like = filter->record<TClassAttribute>(QStringLiteral("NameLike"));
            like.Value = Variant(QStringLiteral("B%"));
            filter->setItem(QStringLiteral("NameLike"), Variant::fromRecord(like));
        });
    // Item 4 is deleted only in the table, so the counts below show whether a reload happened.
    run(QStringLiteral("DELETE FROM [Item] WHERE [ID] = 4"));

    view->setFileterInString(QStringLiteral("Name like B%"));
    EXPECT_EQ(shownText(label(*view, "lblFilterInString")->toolTip()),
              QStringLiteral("Name like B%"));
    // Both the filter label click and the Filter button raise an edit-filter request. Cancelled
    // requests do not reload, so the count stays at 4.
    QTest::mouseClick(label(*view, "lblFilterInString"), Qt::LeftButton);
    button(*view, "Filter")->trigger();
    EXPECT_EQ(actions, (QList<EFilterAction>{EEditFilterAction, EEditFilterAction}));
    EXPECT_EQ(view->objectCount(), 4);

    cancel = false;
    // An accepted request reloads with NameLike B%, leaving only Bolt.
    button(*view, "Filter")->trigger();
    EXPECT_EQ(column(*view, 2), (QStringList{"Bolt"}));

    // ClearFilter empties the filter text but leaves the loaded row in place, still one.
    view->ClearFilter();
    EXPECT_EQ(view->FileterInString(), QString());
    EXPECT_EQ(view->objectCount(), 1);
}

// On unload, a column width is stored under that column's header text, next to the header height,
// frozen columns and the remember-filter flag, all in the class view's section.
TEST_F(GroupViewTest, VisualSettingsRoundTripAndClear)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    FlexGrid& grid = view->grid();
    const int defaultName = grid.colWidth(2);
    grid.setColWidth(2, 3000);
    grid.setHeaderHeight(700);
    grid.setFrozenCols(2);
    view->setIsFilterSaved(false);
    view->UnloadData();
    EXPECT_EQ(stored(QStringLiteral("Items"), QStringLiteral("Name")), QStringLiteral("3000"));
    EXPECT_EQ(stored(QStringLiteral("Items"), QStringLiteral("Head height")),
              QStringLiteral("700"));
    EXPECT_EQ(stored(QStringLiteral("Items"), QStringLiteral("Frozen cols")), QStringLiteral("2"));
    EXPECT_EQ(stored(QStringLiteral("Items"), QStringLiteral("Remember last filter")),
              QStringLiteral("False"));
    // The empty header of column 0 is neither stored nor restored.
    EXPECT_EQ(stored(QStringLiteral("Items"), QString()), QStringLiteral("<none>"));

    // A new view of the same class view restores all three layout values and the flag on load.
    auto again = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(again->LoadData());
    EXPECT_EQ(again->grid().colWidth(2), 3000);
    EXPECT_EQ(again->grid().headerHeight(), 700);
    EXPECT_EQ(again->grid().frozenCols(), 2);
    EXPECT_FALSE(again->IsFilterSaved());

    // ShowIDs widens the ID column to 500. ClearVisualSettings then resets the other widths, the
    // header height and the frozen columns without hiding the IDs again.
    again->ShowIDs();
    again->ClearVisualSettings();
    EXPECT_EQ(again->grid().colWidth(2), defaultName);
    EXPECT_EQ(again->grid().colWidth(1), 500);
    EXPECT_EQ(again->grid().headerHeight(), 500);
    EXPECT_EQ(again->grid().frozenCols(), 0);
    // Without a custom identifier, the next load hides the identifiers again.
    ASSERT_TRUE(again->LoadData());
    EXPECT_EQ(again->grid().colWidth(1), 0);
}

// With CustomIDGenerate, the IDs shown by ShowIDs stay at width 500 across a reload.
TEST_F(GroupViewTest, CustomIdentifiersStayVisibleAfterShowIDs)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("CustomItem"));
    ASSERT_TRUE(view->LoadData());
    view->ShowIDs();
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(view->grid().colWidth(1), 500);
}

// Resizing the fixed column 0 is undone, keeping 200. Column 3 keeps its new size, but colWidth
// reports it 15 times the header's pixels, so 150 reads as 2250.
TEST_F(GroupViewTest, UserCannotResizeTheFixedColumnOrMoveTheKeyColumn)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("CustomItem"));
    ASSERT_TRUE(view->LoadData());
    FlexGrid& grid = view->grid();
    QHeaderView* header = grid.horizontalHeader();
    header->resizeSection(0, 80);
    EXPECT_EQ(grid.colWidth(0), 200);
    header->resizeSection(3, 150);
    EXPECT_EQ(grid.colWidth(3), 2250);
    // Dragging the ID column away is undone. Dragging column 3 before it lands at position 2, so
    // columns 0 and 1 keep the first two places.
    header->moveSection(header->visualIndex(1), 4);
    EXPECT_EQ(grid.columnPosition(1), 1);
    header->moveSection(header->visualIndex(3), 1);
    EXPECT_EQ(grid.columnPosition(0), 0);
    EXPECT_EQ(grid.columnPosition(1), 1);
    EXPECT_EQ(grid.columnPosition(3), 2);
}

} // namespace
} // namespace kv::testing

namespace kv::testing {
namespace {

// Runs an external tool, waits with Qt's default timeout and returns its standard output as UTF-8.
// If the tool cannot start, the result is empty.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The pages of a PDF as text, one entry per page.
QStringList pdfPages(const QString& pdf)
{
    // pdftotext writes to standard output when given "-" and ends each page with a form feed.
    // Skipping empty parts drops the piece after the last form feed, leaving one entry per page.
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    return text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

/// In the preview: its page count, then its Print button, whose dialog prints to pdf
/// with the range that pick chooses.
struct PreviewScript
{
    // Filled from the preview window: its page count after a forced layout, and its title.
    int previewPages = 0;
    QString previewTitle;
    // Filled from the print dialog: its title, the printer's document name and orientation, and
    // whether a print-selection option is offered.
    QString dialogTitle;
    QString documentName;
    bool selectionOffered = false;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// Queues a handler for the preview window that, once run, queues a second handler for the print
// dialog and then triggers the preview's actPrint action. The second handler must be queued first,
// because the print dialog opens inside that trigger. dialogs and seen are captured by reference,
// so they must outlive the print; pdf and pick are copied.
void queuePrint(ScriptedDialogs& dialogs, PreviewScript& seen, const QString& pdf,
                const std::function<void(QPrinter&)>& pick)
{
    dialogs.queueWindow([&dialogs, &seen, pdf, pick](QWidget& window) {
        auto& preview = dynamic_cast<QPrintPreviewDialog&>(window);
        seen.previewTitle = preview.windowTitle();
        auto* pages = preview.findChild<QPrintPreviewWidget*>();
        // updatePreview lays the pages out so pageCount reflects the document.
        pages->updatePreview();
        seen.previewPages = pages->pageCount();
        dialogs.queueWindow([&seen, pdf, pick](QWidget& window) {
            auto& dialog = dynamic_cast<QPrintDialog&>(window);
            seen.dialogTitle = dialog.windowTitle();
            seen.documentName = dialog.printer()->docName();
            seen.orientation = dialog.printer()->pageLayout().orientation();
            seen.selectionOffered = dialog.testOption(QAbstractPrintDialog::PrintSelection);
            // The handler redirects output to a PDF file and lets pick set the range before
            // accepting.
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(pdf);
            pick(*dialog.printer());
            return int(QDialog::Accepted);
        });
        QAction* print = preview.findChild<QAction*>(QStringLiteral("actPrint"));
        EXPECT_NE(print, nullptr);
        if (print)
            print->trigger();
        // The preview's own result is returned as the scripted window's result.
        return preview.result();
    });
}

TEST_F(GroupViewTest, PrintShowsAPreviewThenPrintsAllPagesARangeOrTheSelection)
{
    // Adding IDs 10 to 160 (151 rows) makes the list span at least 3 pages.
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "160) INSERT INTO [Item] ([ID], [Name], [Amount]) SELECT i, 'Part ' || i, "
                       "i FROM n"));
    // An untitled start form once made the title ", Items".
    QWidget startForm;
    // A start form registered without a title must not change the print titles, which come from
    // the view caption alone.
    Common::setSystemReference(QStringLiteral("StartForm"), &startForm);
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));

    PreviewScript seen;
    queuePrint(dialogs, seen, pdf, [](QPrinter&) {});
    // Each queuePrint call overwrites the fields of seen.
    button(*view, "Print")->trigger();
    EXPECT_EQ(seen.previewTitle, QStringLiteral("Items"));
    EXPECT_EQ(seen.dialogTitle, QStringLiteral("Items"));
    EXPECT_EQ(seen.documentName, QStringLiteral("Items"));
    // The list is printed in landscape.
    EXPECT_EQ(seen.orientation, QPageLayout::Landscape);
    EXPECT_TRUE(seen.selectionOffered) << "the list opens on its first row, which is selected";
    ASSERT_TRUE(QFile::exists(pdf));
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Items\\n"))))
        << info.toStdString();
    const QStringList pages = pdfPages(pdf);
    // At least three pages are printed, matching the preview's count, and each page repeats the
    // header row, so every page contains "Amount".
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(pages.size(), seen.previewPages);
    for (const QString& page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("Amount")));
    EXPECT_TRUE(pages.first().contains(QStringLiteral("Anchor")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Part 160")));
    // Setting KV_KEEP_PDF copies the printed file there for inspection.
    if (qEnvironmentVariableIsSet("KV_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("KV_KEEP_PDF"));

    // A page range prints those pages only.
    QFile::remove(pdf);
    queuePrint(dialogs, seen, pdf, [](QPrinter& printer) {
        printer.setPrintRange(QPrinter::PageRange);
        // From 2 to 2 prints only the second page, whose text must match the second page of the
        // full print.
        printer.setFromTo(2, 2);
    });
    button(*view, "Print")->trigger();
    const QStringList second = pdfPages(pdf);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.first(), pages.at(1));

    // The selection prints the selected row.
    view->grid().goToCell(view->grid().findRow(QStringLiteral("100"), 1, 1), 2);
    QFile::remove(pdf);
    queuePrint(dialogs, seen, pdf,
               [](QPrinter& printer) { printer.setPrintRange(QPrinter::Selection); });
    button(*view, "Print")->trigger();
    EXPECT_TRUE(seen.selectionOffered);
    const QStringList selected = pdfPages(pdf);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_TRUE(selected.first().contains(QStringLiteral("Part 100")));
    EXPECT_FALSE(selected.first().contains(QStringLiteral("Part 101")));
    EXPECT_FALSE(selected.first().contains(QStringLiteral("Anchor")));

    // Closing the preview prints nothing.
    QFile::remove(pdf);
    // Rejecting the preview prints nothing, so no file appears.
    dialogs.queueWindow([](QWidget&) { return int(QDialog::Rejected); });
    button(*view, "Print")->trigger();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(GroupViewTest, CancellingTheProgressStopsThePrintAndLeavesNoFile)
{
    // IDs 10 to 3000 give a long enough print for the progress window to show.
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "3000) INSERT INTO [Item] ([ID], [Name], [Amount]) SELECT i, 'Part ' || i, "
                       "i FROM n"));
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    int previewResult = -1;
    int progressMaximum = 0;
    int progressValue = 0;
    // Outer handler for the preview, inner one for the print dialog, as in queuePrint but inlined
    // so the cancel can be scheduled.
    dialogs.queueWindow([&](QWidget& window) {
        dialogs.queueWindow([&](QWidget& window) {
            auto& dialog = dynamic_cast<QPrintDialog&>(window);
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(pdf);
            // The user presses Cancel on the progress window once it shows.
            QTimer::singleShot(0, [&] {
                auto* progress =
                    QApplication::activeModalWidget()
                        ? qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())
                        : nullptr;
                ASSERT_NE(progress, nullptr);
                progressMaximum = progress->maximum();
                progressValue = progress->value();
                progress->cancel();
            });
            return int(QDialog::Accepted);
        });
        auto& preview = dynamic_cast<QPrintPreviewDialog&>(window);
        preview.findChild<QAction*>(QStringLiteral("actPrint"))->trigger();
        previewResult = preview.result();
        return preview.result();
    });
    button(*view, "Print")->trigger();
    // A maximum above 50 and a value below it show the print was stopped partway. The preview
    // reports Rejected and no file is left.
    EXPECT_GT(progressMaximum, 50);
    EXPECT_LT(progressValue, progressMaximum);
    EXPECT_EQ(previewResult, int(QDialog::Rejected)) << "the preview stays open after a cancel";
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
} // namespace kv::testing

namespace kv::testing {
namespace {

TEST_F(GroupViewTest, DetailsButtonsShowTheLastStatementAndTheViewXml)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    // Each detail button shows exactly one message. The SQL button's message contains the last
    // executed statement, and the XML button's message contains the view's definition.
    const QStringList sql = shownErrors([&] { button(*view, "ShowSQLQuery")->trigger(); });
    ASSERT_EQ(sql.size(), 1);
    EXPECT_TRUE(sql.first().contains(view->lastSQL())) << sql.first().toStdString();
    const QStringList xml = shownErrors([&] { button(*view, "ShowXML")->trigger(); });
    ASSERT_EQ(xml.size(), 1);
    EXPECT_TRUE(xml.first().contains(QStringLiteral("ClassViewName=\"Items\"")));
}

// Stored values that look like markup are inserted with IDs 20, 21 and 22.
TEST_F(GroupViewTest, TooltipsShowStoredValuesAsTheyStand)
{
    const QStringList hostile = {QStringLiteral("<h1 style=\"color:red\">x</h1>"),
                                 QStringLiteral("<img width=20000 height=20000>"),
                                 QStringLiteral("a &amp; b <b>c</b>")};
    for (int k = 0; k < hostile.size(); ++k)
        run(QStringLiteral(
                "INSERT INTO [Item] ([ID], [Name], [Amount], [Note]) VALUES (?, ?, 1, ?)"),
            {Variant(20 + k), Variant(QStringLiteral("Hostile %1").arg(k)),
             Variant(hostile.at(k))});
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    view->show();
    FlexGrid& grid = view->grid();
    // Maps a model row and column to the cell's centre, where hovering sets the grid's tooltip.
    const auto centre = [&](int modelRow, int col) {
        return grid.visualRect(grid.model()->index(modelRow, col)).center();
    };
    // Plain values show as they are: the Note of the first row and the Name of the second.
    QTest::mouseMove(grid.viewport(), centre(0, 5));
    EXPECT_EQ(shownText(grid.toolTip()), QStringLiteral("first"));
    QTest::mouseMove(grid.viewport(), centre(1, 2));
    EXPECT_EQ(shownText(grid.toolTip()), QStringLiteral("Bolt"));
    for (int k = 0; k < hostile.size(); ++k) {
        SCOPED_TRACE(hostile.at(k).toStdString());
        // findRow returns a grid row that counts the header, so fixedRows is subtracted to get the
        // model row.
        const int row = grid.findRow(QString::number(20 + k), 1, 1);
        ASSERT_GT(row, 0);
        QTest::mouseMove(grid.viewport(), centre(row - grid.fixedRows(), 5));
        // The tooltip reads exactly as the stored text and contains none of its tags as markup.
        EXPECT_EQ(shownText(grid.toolTip()), hostile.at(k));
        EXPECT_FALSE(grid.toolTip().contains(QStringLiteral("<img")));
        EXPECT_FALSE(grid.toolTip().contains(QStringLiteral("<h1")));
    }
    // The filter label shows its text the same way.
    view->setFileterInString(hostile.at(1));
    EXPECT_EQ(label(*view, "lblFilterInString")->text(), hostile.at(1));
    EXPECT_EQ(shownText(label(*view, "lblFilterInString")->toolTip()), hostile.at(1));
}

} // namespace
} // namespace kv::testing
