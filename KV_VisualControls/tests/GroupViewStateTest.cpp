/*
 * Tests how a GroupView keeps its state through loads, row reloads, sorts, stored user settings
 * and permissions. It works on a four-row Item table and the class views in StateXml. Some tests
 * queue work with QTimer::singleShot(0, ...), so it runs inside the next LoadData while that load
 * lets events run. They then count ViewList rows in SystemEvent to see how many loads took place.
 * Settings are read and written through UserSettings, with the class view's name as the section.
 * AliasedRowReloadTest runs its tests on SQLite and PostgreSQL, and skips PostgreSQL when no
 * server is available unless one is required.
 */
#include "FlexGrid.h"
#include "GroupView.h"
#include "ListFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <MetaData.h>
#include <PostgresServer.h>
#include <TempSettings.h>
#include <UserSettings.h>

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace kv::testing {
namespace {

// Items keeps only rows with Amount >= 0, so setting an amount to -1 drops that row from the list.
// NoAddItem is the same table with AllowAdd off. AliasedItems gives its main table an alias and
// joins each row's parent. TreeItems has Parent as its hierarchy attribute. AskedItems shows its
// filter on start.
const QString StateXml = QStringLiteral(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaStorage>
  <Settings><Setting Name="CRC" Value=""/></Settings>
  <Strings/>
  <Menus><Menu Name="Default"/></Menus>
  <Classes>
    <Class Name="Item" TableName="Item"/>
    <Class Name="NoAddItem" TableName="Item" AllowAdd="False"/>
  </Classes>
  <ClassViews>
    <ClassView ClassViewName="Items" Caption="Items">
      <Query SelectPart="SELECT [Item].[ID] As [ID], [Item].[Name] As [Name], [Item].[Amount] As [Amount], [Item].[Parent] As [Parent]" FromPart="FROM [Item]" WherePart="WHERE [Item].[Amount] &gt;= 0" OrderPart="ORDER BY [Item].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="AliasedItems" Caption="Aliased">
      <Query SelectPart="SELECT [I].[ID] As [ID], [I].[Name] As [Name], [P].[Name] As [ParentName]" FromPart="FROM [Item] [I] LEFT JOIN [Item] [P] ON [P].[ID] = [I].[Parent]" WherePart="WHERE [I].[Amount] &gt;= 0" OrderPart="ORDER BY [I].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="PricedItems" Caption="Priced">
      <Query SelectPart="SELECT [Priced].[ID] As [ID], [Priced].[Price] As [Price], [Priced].[Weight] As [Weight], [Priced].[Count] As [Count]" FromPart="FROM [Priced]" OrderPart="ORDER BY [Priced].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="TreeItems" Caption="Tree" HierarchyAttributeName="Parent">
      <Query SelectPart="SELECT [Item].[ID] As [ID], [Item].[Name] As [Name], [Item].[Parent] As [Parent]" FromPart="FROM [Item]" OrderPart="ORDER BY [Item].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="AskedItems" Caption="Asked" FilterMode="ShowOnStart">
      <Query SelectPart="SELECT [Item].[ID] As [ID], [Item].[Name] As [Name]" FromPart="FROM [Item]" OrderPart="ORDER BY [Item].[ID]"/>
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

// Item 3 has amount 0 and stays in Items. Items 2 and 3 have item 1 as their parent.
const QString ItemsTable =
    QStringLiteral("CREATE TABLE [Item] ([ID] integer PRIMARY KEY, [Name] varchar(40) NOT NULL, "
                   "[Amount] float NULL, [Parent] integer NULL);\n"
                   "INSERT INTO [Item] ([ID], [Name], [Amount], [Parent]) VALUES "
                   "(1, 'Anchor', 1234.5, NULL), (2, 'Bolt', 2, 1), (3, 'Chain', 0, 1), "
                   "(4, 'Drill', 7.25, NULL);\n");

class GroupViewStateTest : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        // After a failed or skipped base setup no script is run.
        if (HasFatalFailure() || IsSkipped())
            return;
        runScript(ItemsTable);
        loadMetadata(StateXml);
    }

    /// Adds items 10..last named "Part <n>".
    void addParts(int last)
    {
        // Each item gets ID id, a name zero-padded to four digits and an amount equal to the ID.
        // For example, 10 gives "Part 0010", so these names sort in ID order and after every name
        // in the base table.
        for (int id = 10; id <= last; ++id)
            run(QStringLiteral("INSERT INTO [Item] ([ID], [Name], [Amount]) VALUES (?, ?, ?)"),
                {Variant(id), Variant(QStringLiteral("Part %1").arg(id, 4, 10, QLatin1Char('0'))),
                 Variant(double(id))});
    }

    int viewListEvents()
    {
        // Each load that writes its view event adds one ViewList row, so the count tells how many
        // loads ran.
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
    static QAction* button(GroupView& view, const char* key)
    {
        // Toolbar actions are found by object name, such as "Refresh".
        return view.findChild<QToolBar*>()->findChild<QAction*>(QLatin1String(key));
    }
    static long currentID(GroupView& view) { return view.GetCurrentObjectID().toLong(); }
    /// The grid row of the current object is painted as selected and can be seen.
    static bool currentRowShown(FlexGrid& grid)
    {
        // Subtracting the fixed rows gives the model row. The row counts as shown when it is
        // selected and the centre of its Name cell lies inside the viewport.
        const int modelRow = grid.row() - grid.fixedRows();
        const QRect cell = grid.visualRect(grid.model()->index(modelRow, 2));
        return grid.selectionModel()->isRowSelected(modelRow, {}) &&
               grid.viewport()->rect().contains(cell.center());
    }
};

TEST_F(GroupViewStateTest, ALoadAskedForDuringALoadRunsAfterItOnce)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    const int eventsBefore = viewListEvents();
    // Refresh and a header click handled while the next load lets events run.
    QTimer::singleShot(0, view.get(), [&] {
        button(*view, "Refresh")->trigger();
        Q_EMIT view->grid().headerClicked(2);
        button(*view, "Refresh")->trigger();
    });
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(viewListEvents(), eventsBefore + 2);
    EXPECT_TRUE(view->lastSQL().contains(QStringLiteral("ORDER BY [Name] asc")));
    EXPECT_EQ(column(*view, 2), (QStringList{"Anchor", "Bolt", "Chain", "Drill"}));

    // Row requests made during a load come with the load after it.
    run(QStringLiteral("UPDATE [Item] SET [Name] = 'Bolt M8' WHERE [ID] = 2"));
    // The reload and removal asked for during the load arrive with the load that follows. That
    // load reads the table again, so item 1 still shows and item 2 shows its new name.
    QTimer::singleShot(0, view.get(), [&] {
        view->ReloadRow(Variant(2));
        view->RemoveRow(Variant(1));
    });
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(column(*view, 2), (QStringList{"Anchor", "Bolt M8", "Chain", "Drill"}));
    EXPECT_EQ(viewListEvents(), eventsBefore + 4);
}

/// Sees the grid's first paint with rows and presses Down there, as a user would who
/// starts moving through the rows as soon as they show.
class FirstPaintWithRows : public QObject
{
public:
    explicit FirstPaintWithRows(FlexGrid& grid)
        : m_grid(grid)
    {
        grid.viewport()->installEventFilter(this);
    }
    int rowsThen = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // At the first paint with more than two grid rows, the row count is recorded once and Down
        // is pressed. Returning false lets the paint go on.
        if (event->type() == QEvent::Paint && rowsThen < 0 && m_grid.rows() > 2) {
            rowsThen = m_grid.rows();
            QTest::keyClick(&m_grid, Qt::Key_Down);
        }
        return false;
    }

private:
    FlexGrid& m_grid;
};

TEST_F(GroupViewStateTest, LongListShowsItsFirstRowsAndAnswersWhileTheRestLoads)
{
    // Items 10 to 400 add 391 rows to the base 4, for 395 objects.
    addParts(400);
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    view->show();
    FirstPaintWithRows watch(view->grid());
    ASSERT_TRUE(view->LoadData());
    const FlexGrid& grid = view->grid();
    // A count above 2 and below the final count shows that the first paint came while the rows
    // were still loading.
    EXPECT_GT(watch.rowsThen, 2);
    EXPECT_LT(watch.rowsThen, grid.rows());
    EXPECT_EQ(view->objectCount(), 4 + 391);
    // The row the user moved to stays current, and the list still ends in its empty row.
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(currentID(*view), 2);
    EXPECT_EQ(grid.textMatrix(grid.rows() - 1, 1), QString());
    EXPECT_EQ(grid.textMatrix(grid.rows() - 2, 1), QStringLiteral("400"));

    // A sort asked for while the rows come in follows that load.
    bool asked = false;
    // The header click runs inside the next load; the sort by Name follows it, and Anchor ends up
    // first.
    QTimer::singleShot(0, view.get(), [&] {
        asked = true;
        Q_EMIT view->grid().headerClicked(2);
    });
    ASSERT_TRUE(view->LoadData());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(view->lastSQL().contains(QStringLiteral("ORDER BY [Name]")));
    EXPECT_EQ(view->objectCount(), 4 + 391);
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("Anchor"));
}

TEST_F(GroupViewStateTest, ListOpensAtItsFirstRow)
{
    addParts(300);
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    view->show();
    ASSERT_TRUE(view->LoadData());
    FlexGrid& grid = view->grid();
    // The list opens on row 1, scrolled to the top.
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(currentID(*view), 1);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(currentRowShown(grid));
}

TEST_F(GroupViewStateTest, ReloadsAroundTheCurrentObjectKeepItCurrent)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    view->show();
    ASSERT_TRUE(view->LoadData());
    FlexGrid& grid = view->grid();
    grid.setRow(3);
    ASSERT_EQ(currentID(*view), 3);

    // Its own row rewritten.
    run(QStringLiteral("UPDATE [Item] SET [Name] = 'Chain 5m' WHERE [ID] = 3"));
    view->ReloadRow(Variant(3));
    EXPECT_EQ(currentID(*view), 3);
    EXPECT_EQ(grid.textMatrix(grid.row(), 2), QStringLiteral("Chain 5m"));
    EXPECT_TRUE(currentRowShown(grid));

    // A row above it leaves, a row after it comes.
    run(QStringLiteral("UPDATE [Item] SET [Amount] = -1 WHERE [ID] = 1"));
    view->ReloadRow(Variant(1));
    EXPECT_EQ(currentID(*view), 3);
    EXPECT_TRUE(currentRowShown(grid));
    run(QStringLiteral("INSERT INTO [Item] ([ID], [Name], [Amount]) VALUES (9, 'Eye', 1)"));
    view->ReloadRow(Variant(9));
    EXPECT_EQ(currentID(*view), 3);
    view->RemoveRow(Variant(2));
    EXPECT_EQ(currentID(*view), 3);
    EXPECT_TRUE(currentRowShown(grid));

    // What Delete acts on is what is highlighted.
    QStringList deleted;
    // Delete must act on the highlighted row, so WantDeleteObject carries ID 3.
    QObject::connect(view.get(), &GroupView::WantDeleteObject,
                     [&](const Variant& id) { deleted << id.toString(); });
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(deleted, QStringList{"3"});

    // The current object itself removed: the next one becomes current.
    view->RemoveRow(Variant(3));
    EXPECT_EQ(currentID(*view), 4);
    EXPECT_TRUE(currentRowShown(grid));
}

TEST_F(GroupViewStateTest, HeaderPressesNeverMakeTheHeaderCurrent)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(view->LoadData());
    FlexGrid& grid = view->grid();
    grid.setRow(2);
    QList<EGroupViewPopupObject> hits;
    QObject::connect(view.get(), &GroupView::WantPopupMenu,
                     [&](int&, double&, double&, EGroupViewPopupObject& hit) { hits << hit; });
    QHeaderView* header = grid.horizontalHeader();
    // The point is 5 pixels into the Name section, halfway down the header.
    const QPoint onName(header->sectionViewportPosition(2) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, onName);
    EXPECT_EQ(hits, QList<EGroupViewPopupObject>{CaptionHit});
    EXPECT_EQ(currentID(*view), 2);
    // A press that starts a resize, on the edge of a column.
    const QPoint edge(header->sectionViewportPosition(2) + header->sectionSize(2) - 1,
                      header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge);
    EXPECT_EQ(currentID(*view), 2);

    QStringList edited;
    QObject::connect(view.get(), &GroupView::WantEditObject,
                     [&](const Variant& id, bool) { edited << id.toString(); });
    // Editing must ask for object 2, which shows that neither header press moved the current row.
    view->DoEditObject();
    EXPECT_EQ(edited, QStringList{"2"});
}

TEST_F(GroupViewStateTest, SortKeepsTheSelectedObjectSelectedAndInView)
{
    addParts(300);
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(view->LoadData());
    FlexGrid& grid = view->grid();
    grid.setRow(3);
    ASSERT_EQ(currentID(*view), 3);
    QHeaderView* header = grid.horizontalHeader();
    const QPoint onName(header->sectionViewportPosition(2) + 5, header->height() / 2);
    // Descending, "Chain" moves far down the list.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onName);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onName);
    ASSERT_TRUE(view->lastSQL().contains(QStringLiteral("ORDER BY [Name] desc")));
    EXPECT_EQ(currentID(*view), 3);
    EXPECT_GT(grid.row(), 250);
    EXPECT_TRUE(currentRowShown(grid));
}

TEST_F(GroupViewStateTest, StoredSettingsThatDoNotFitAreIgnoredAndOverwritten)
{
    struct Case
    {
        const char* key;
        const char* value;
    };
    // Each value is not a number, empty, or out of range for the key it is stored under.
    const Case cases[] = {{"Name", "wide"},        {"Name", ""},        {"Name", "-40"},
                          {"Head height", "0"},    {"Head height", ""}, {"Head height", "x"},
                          {"Frozen cols", "many"}, {"Frozen cols", ""}, {"Frozen cols", "99"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // All three keys are removed before each case, so only one bad value is stored at a time.
        for (const char* key : {"Name", "Head height", "Frozen cols"})
            UserSettings::remove(QLatin1String(ApplicationTitle), QStringLiteral("Items"),
                                 QLatin1String(key));
        store(QStringLiteral("Items"), QLatin1String(c.key), QLatin1String(c.value));
        auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
        ASSERT_TRUE(view->LoadData());
        EXPECT_EQ(view->objectCount(), 4);
        EXPECT_GT(view->grid().colWidth(2), 0);
        EXPECT_EQ(view->grid().headerHeight(), 500);
        EXPECT_EQ(view->grid().frozenCols(), 0);
        const QString now = stored(QStringLiteral("Items"), QLatin1String(c.key));
        bool number = false;
        // A frozen column count may be 0; the other keys must be positive numbers.
        EXPECT_GT(now.toInt(&number), c.key == QLatin1String("Frozen cols") ? -1 : 0);
        EXPECT_TRUE(number) << now.toStdString();
    }
}

/// Dates the file back to 2000: any later write gives it the time of now.
void dateBack(const QString& path)
{
    // The modification time is set to the start of 2000, so any later write changes its year.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                                 QFileDevice::FileModificationTime));
}

bool writtenSinceDatedBack(const QString& path)
{
    return QFileInfo(path).lastModified().date().year() != 2000;
}

TEST_F(GroupViewStateTest, SettingsAreWrittenOnlyWhenTheUserChangesThem)
{
    TempSettings settings;
    const QString file = UserSettings::filePath(QLatin1String(ApplicationTitle));
    {
        // A first load and unload creates the settings file before it is dated back.
        auto first = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
        ASSERT_TRUE(first->LoadData());
        first->UnloadData();
    }
    dateBack(file);

    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    // Three loads that change nothing must leave the file untouched.
    for (int load = 0; load < 3; ++load)
        ASSERT_TRUE(view->LoadData());
    EXPECT_FALSE(writtenSinceDatedBack(file)) << "a load that changed nothing wrote";

    // The width and frozen column set here are written by the next load. After the file is dated
    // back again, a further load and unload must not write them a second time.
    view->grid().setColWidth(2, 2345);
    view->grid().setFrozenCols(1);
    ASSERT_TRUE(view->LoadData());
    EXPECT_TRUE(writtenSinceDatedBack(file));
    dateBack(file);
    ASSERT_TRUE(view->LoadData());
    view->UnloadData();
    EXPECT_FALSE(writtenSinceDatedBack(file)) << "a change was written more than once";

    // A new view reads back the width and frozen column that were written.
    auto again = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(again->LoadData());
    EXPECT_EQ(again->grid().colWidth(2), 2345);
    EXPECT_EQ(again->grid().frozenCols(), 1);
}

TEST_F(GroupViewStateTest, CancelledFirstFilterStoresNoHeaderHeight)
{
    auto view = makeView(QStringLiteral("AskedItems"), QStringLiteral("Item"));
    // Cancelling the filter asked for on start makes LoadData fail and stores no header height.
    QObject::connect(view.get(), &GroupView::WantFilterAction,
                     [](EFilterAction&, bool& bCancel) { bCancel = true; });
    ASSERT_FALSE(view->LoadData());
    view->UnloadData();
    EXPECT_EQ(stored(QStringLiteral("AskedItems"), QStringLiteral("Head height")),
              QStringLiteral("<none>"));

    // When the filter is accepted, the header gets its height of 500 and sortable sections.
    auto again = makeView(QStringLiteral("AskedItems"), QStringLiteral("Item"));
    QObject::connect(again.get(), &GroupView::WantFilterAction,
                     [](EFilterAction&, bool& bCancel) { bCancel = false; });
    ASSERT_TRUE(again->LoadData());
    EXPECT_EQ(again->grid().headerHeight(), 500);
    EXPECT_TRUE(again->grid().horizontalHeader()->sectionsClickable());
}

TEST_F(GroupViewStateTest, StaleStoredSortIsDroppedAndTheSavedFilterKept)
{
    // Items has no Weight column, so the stored sort must be dropped with no error shown and
    // replaced by an empty value.
    store(QStringLiteral("Items"), QStringLiteral("OrderColName"), QStringLiteral("Weight"));
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    QList<EFilterAction> actions;
    QObject::connect(view.get(), &GroupView::WantFilterAction,
                     [&](EFilterAction& action, bool&) { actions << action; });
    // Passing the Items filter attributes as parameters must cause exactly one request, to apply
    // the saved filter.
    view->setClassViewParameters(Variant(std::static_pointer_cast<QObject>(
        metaData->GetFilterAttributeCollection(QStringLiteral("Items")))));
    const QStringList errors = shownErrors([&] { ASSERT_TRUE(view->LoadData()); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(view->objectCount(), 4);
    EXPECT_FALSE(view->lastSQL().contains(QStringLiteral("Weight")));
    EXPECT_EQ(stored(QStringLiteral("Items"), QStringLiteral("OrderColName")), QString());
    // The saved filter was asked for once and never deleted.
    EXPECT_EQ(actions, QList<EFilterAction>{EApplySavedFilterAction});
}

TEST_F(GroupViewStateTest, ReadOnlyOffNeverGrantsMoreThanThePermissions)
{
    // Switching read-only off must not allow adding when the class forbids it, while editing and
    // deleting stay allowed.
    auto noAdd = makeView(QStringLiteral("Items"), QStringLiteral("NoAddItem"));
    ASSERT_TRUE(noAdd->LoadData());
    noAdd->setIsReadOnly(true);
    noAdd->setIsReadOnly(false);
    EXPECT_FALSE(noAdd->AppendAllowed());
    EXPECT_TRUE(noAdd->EditAllowed());
    EXPECT_TRUE(noAdd->DeleteAllowed());

    // As a plain user, switching read-only off grants nothing, and the add and delete commands
    // emit no signal.
    actAsPlainUser();
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    view->setIsReadOnly(false);
    EXPECT_FALSE(view->AppendAllowed());
    EXPECT_FALSE(view->EditAllowed());
    EXPECT_FALSE(view->DeleteAllowed());
    QStringList requests;
    QObject::connect(view.get(), &GroupView::WantAddObject,
                     [&](const Variant&) { requests << QStringLiteral("add"); });
    QObject::connect(view.get(), &GroupView::WantDeleteObject,
                     [&](const Variant&) { requests << QStringLiteral("delete"); });
    view->grid().setRow(1);
    view->DoAddObject();
    view->DoDeleteObject();
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(GroupViewStateTest, HierarchyColumnStaysHidden)
{
    // A stored width of 1800 for the hierarchy column is ignored. Column 3 stays at 0 across
    // reloads and after the visual settings are cleared.
    store(QStringLiteral("TreeItems"), QStringLiteral("Parent"), QStringLiteral("1800"));
    auto view = makeView(QStringLiteral("TreeItems"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(view->grid().colWidth(3), 0);
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(view->grid().colWidth(3), 0);
    view->ClearVisualSettings();
    ASSERT_TRUE(view->LoadData());
    EXPECT_EQ(view->grid().colWidth(3), 0);
}

TEST_F(GroupViewStateTest, ClassNameBeforeClassViewNameRaises)
{
    GroupView view;
    // Setting ClassName before ClassViewName raises error 91 from GroupView::ClassName. Clearing
    // the collection leaves no error for later checks.
    const Error error = errorOf([&] { view.setClassName(QStringLiteral("Item")); });
    EXPECT_EQ(error.number(), 91);
    EXPECT_TRUE(error.source().startsWith(QStringLiteral("GroupView::ClassName")))
        << error.source().toStdString();
    Common::ClearErrorCollection();
}

TEST_F(GroupViewStateTest, ListShowsWhenItsViewEventCannotBeWritten)
{
    // The database refuses every write of the log, as a read-only file or another
    // program's write lock does.
    runScript(QStringLiteral("CREATE TRIGGER [NoEvents] BEFORE INSERT ON [SystemEvent] "
                             "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); "
                             "END;\n"));
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    QStringList errors;
    errors = shownErrors([&] {
        ASSERT_TRUE(view->LoadData());
        ASSERT_TRUE(view->LoadData());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(view->objectCount(), 4);
    EXPECT_EQ(Common::ErrorCount(), 0);
}

TEST_F(GroupViewStateTest, ToolbarNeverCoversTheCounter)
{
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    view->show();
    ASSERT_TRUE(view->LoadData());
    const auto* toolbar = view->findChild<QToolBar*>();
    const auto* counter = view->findChild<QLabel*>(QStringLiteral("lblTotal"));
    // At each width down to 90, the toolbar must end left of the counter, and the counter must
    // stay inside the view.
    for (const int width : {900, 400, 250, 160, 90}) {
        SCOPED_TRACE(width);
        view->resize(width, 300);
        EXPECT_LE(toolbar->geometry().right(), counter->geometry().left());
        EXPECT_TRUE(counter->geometry().right() <= view->width());
    }
    view->resize(100, 300);
    EXPECT_GE(view->preferredWidth(), toolbar->sizeHint().width() + counter->sizeHint().width());
}

TEST_F(GroupViewStateTest, NumbersTakeTheApplicationsFormAndFitTheirColumn)
{
    // What the program sets from the application's Language setting.
    QLocale::setDefault(QLocale(QStringLiteral("ru")));
    run(QStringLiteral("UPDATE [Item] SET [Amount] = 123456789.25 WHERE [ID] = 4"));
    auto view = makeView(QStringLiteral("Items"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    const QLocale russian(QStringLiteral("ru"));
    const FlexGrid& grid = view->grid();
    EXPECT_EQ(grid.displayText(1, 3), russian.toString(1234.5, 'f', 1));
    EXPECT_EQ(grid.displayText(4, 3), russian.toString(123456789.25, 'f', 2));
    // The same text as the edit boxes and filter texts make of the value.
    EXPECT_EQ(grid.textMatrix(1, 3), Variant(1234.5).toString());
    const QFontMetrics metrics(grid.font());
    EXPECT_LE(metrics.horizontalAdvance(grid.displayText(4, 3)), grid.columnWidth(3));
}

/// A list whose statement gives its main table an alias, reloading rows on both engines.
class AliasedRowReloadTest : public GroupViewStateTest,
                             public ::testing::WithParamInterface<TempDatabase::Engine>
{
protected:
    // The suite's parameter chooses the database engine.
    TempDatabase::Engine engine() const override { return GetParam(); }
    void SetUp() override
    {
        // Before the base setup, PostgreSQL with no shared server fails when the server is
        // required and is skipped otherwise.
        if (GetParam() == TempDatabase::Engine::PostgreSQL && !PostgresServer::shared()) {
            if (PostgresServer::isRequired())
                FAIL() << PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
        }
        GroupViewStateTest::SetUp();
    }
};

TEST_P(AliasedRowReloadTest, ReloadsChangedNewAndLeavingRows)
{
    auto view = makeView(QStringLiteral("AliasedItems"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    view->grid().setRow(2);
    run(QStringLiteral("UPDATE [Item] SET [Name] = 'Bolt M8' WHERE [ID] = 2"));
    run(QStringLiteral("UPDATE [Item] SET [Name] = 'Big anchor' WHERE [ID] = 1"));
    // Item 1 is renamed but not reloaded, so its own Name stays "Anchor". Items 2 and 3 are
    // reloaded and show its new name as their parent.
    const QStringList errors = shownErrors([&] {
        view->ReloadRow(Variant(2));
        view->ReloadRow(Variant(3));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(column(*view, 2), (QStringList{"Anchor", "Bolt M8", "Chain", "Drill"}));
    // The rows reloaded show the parent's new name; the others wait for a refresh.
    EXPECT_EQ(column(*view, 3), (QStringList{"", "Big anchor", "Big anchor", ""}));
    EXPECT_EQ(currentID(*view), 2);

    // Item 9 has item 2 as its parent, so it shows "Bolt M8". Setting item 4's amount to -1 takes
    // it out of the list.
    run(QStringLiteral("INSERT INTO [Item] ([ID], [Name], [Amount], [Parent]) "
                       "VALUES (9, 'Eye', 1, 2)"));
    view->ReloadRow(Variant(9));
    run(QStringLiteral("UPDATE [Item] SET [Amount] = -1 WHERE [ID] = 4"));
    view->ReloadRow(Variant(4));
    EXPECT_EQ(column(*view, 1), (QStringList{"1", "2", "3", "9"}));
    EXPECT_EQ(column(*view, 3), (QStringList{"", "Big anchor", "Big anchor", "Bolt M8"}));
    EXPECT_TRUE(view->ClassViewParameters().isEmpty());
}

TEST_P(AliasedRowReloadTest, ExactNumbersShowTheDecimalsOfTheirColumn)
{
    // decimal(12,2), numeric(10,3) and numeric(10) show 2, 3 and 0 decimals, so 1850 shows two
    // zero decimals and 7 shows as "7".
    runScript(QStringLiteral("CREATE TABLE [Priced] ([ID] integer PRIMARY KEY, [Price] "
                             "decimal(12,2) NULL, [Weight] numeric(10,3) NULL, [Count] "
                             "numeric(10) NULL);\n"
                             "INSERT INTO [Priced] ([ID], [Price], [Weight], [Count]) VALUES "
                             "(1, 1850, 2.5, 7), (2, 17.1, 0.125, 12);\n"));
    auto view = makeView(QStringLiteral("PricedItems"), QStringLiteral("Item"));
    ASSERT_TRUE(view->LoadData());
    const FlexGrid& grid = view->grid();
    const QLocale locale;
    EXPECT_EQ(grid.displayText(1, 2), locale.toString(1850.0, 'f', 2));
    EXPECT_EQ(grid.displayText(2, 2), locale.toString(17.1, 'f', 2));
    EXPECT_EQ(grid.displayText(1, 3), locale.toString(2.5, 'f', 3));
    EXPECT_EQ(grid.displayText(2, 3), locale.toString(0.125, 'f', 3));
    EXPECT_EQ(grid.displayText(1, 4), QStringLiteral("7"));
}

INSTANTIATE_TEST_SUITE_P(
    Engines, AliasedRowReloadTest,
    ::testing::Values(TempDatabase::Engine::SQLite, TempDatabase::Engine::PostgreSQL),
    [](const ::testing::TestParamInfo<TempDatabase::Engine>& info) {
        // The instances are named SQLite and PostgreSQL after their engine.
        return std::string(info.param == TempDatabase::Engine::SQLite ? "SQLite" : "PostgreSQL");
    });

} // namespace
} // namespace kv::testing
