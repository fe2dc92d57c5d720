/*
 * Tests the grid's find bar and type-to-find on a people list. SetUp creates a five-row Person
 * table with Latin and Cyrillic text in mixed case. PeopleXml defines a plain class view and a
 * filtered one over that table, and openList loads, shows and focuses a view. press sends keys to
 * whichever widget has the focus, and typeText sends one key event per character, so input takes
 * the same path as real typing. Ctrl+F opens the bar, typing searches as it goes, F3, Return and
 * Shift+F3 step through matches and wrap around, and Escape closes the bar.
 */
#include "GridFindBar.h"
#include "FlexGrid.h"
#include "GroupView.h"
#include "ListFixture.h"

#include <UserSettings.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

namespace kv::testing {
namespace {

// People shows ID, Name, City and Amount, ordered by ID. FilteredPeople adds a NameLike condition
// with a matching filter attribute, so Ctrl+Shift+F has a filter to ask for.
const QString PeopleXml = QStringLiteral(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaStorage>
  <Settings><Setting Name="CRC" Value=""/></Settings>
  <Strings/>
  <Menus><Menu Name="Default"/></Menus>
  <Classes>
    <Class Name="Person" TableName="Person"/>
  </Classes>
  <ClassViews>
    <ClassView ClassViewName="People" Caption="People">
      <Query SelectPart="SELECT [Person].[ID] As [ID], [Person].[Name] As [Name], [Person].[City] As [City], [Person].[Amount] As [Amount]" FromPart="FROM [Person]" OrderPart="ORDER BY [Person].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="FilteredPeople" Caption="Filtered" FilterMode="Normal">
      <Query SelectPart="SELECT [Person].[ID] As [ID], [Person].[Name] As [Name]" FromPart="FROM [Person]" OrderPart="ORDER BY [Person].[ID]">
        <Conditions>
          <Condition AttributeName="NameLike" Value="[Person].[Name] like @NameLike"/>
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

/// Types text as the user does, one key event a character (QTest's own typing knows only
/// ASCII).
void typeText(QWidget& widget, const QString& text)
{
    // Each character goes as the text of a key event with Key_unknown, so the receiver gets it as
    // typed text and not as a named key.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class GridFindBarTest : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        // Rows 2 and 4 hold the same Cyrillic first name, one in capitals and one in small
        // letters. Row 3's city is in Cyrillic capitals, and row 2's amount has a decimal part.
        runScript(QStringLiteral(
            "CREATE TABLE [Person] ([ID] integer PRIMARY KEY, [Name] varchar(40) NOT NULL, "
            "[City] varchar(40) NULL, [Amount] float NULL);\n"
            "INSERT INTO [Person] ([ID], [Name], [City], [Amount]) VALUES "
            "(1, 'Anna', 'Berlin', 12), "
            "(2, 'ПЁТР Иванов', 'Москва', 1234.5), "
            "(3, 'Boris', 'ТВЕРЬ', 7), "
            "(4, 'пётр сидоров', 'Berlin', 22), "
            "(5, 'Clara', 'Oslo', 5);\n"));
        loadMetadata(PeopleXml);
    }

    std::unique_ptr<GroupView> openList(const QString& classView = QStringLiteral("People"))
    {
        auto view = makeView(classView, QStringLiteral("Person"));
        EXPECT_TRUE(view->LoadData());
        view->show();
        view->activateWindow();
        // Key events reach the window only once it is active. The grid then takes the focus, and
        // pending events run so the focus is settled before any typing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        view->grid().setFocus();
        QApplication::processEvents();
        return view;
    }

    // The bar is found by its type and the box by its object name, txtFind; the helpers
    // dereference what they find.
    static GridFindBar& bar(GroupView& view) { return *view.findChild<GridFindBar*>(); }
    static QLineEdit& box(GroupView& view)
    {
        return *view.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    }
    static QString currentName(GroupView& view)
    {
        // Column 2 is Name: column 0 is fixed and column 1 holds the ID.
        return view.grid().textMatrix(view.grid().row(), 2);
    }
    /// Sends a key to the widget that has the focus, as the keyboard does.
    static void press(GroupView& view, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // When no widget has the focus, the key goes to the grid.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : &view.grid(), key, modifiers);
    }
};

TEST_F(GridFindBarTest, FindsInEveryShownColumnWithoutRegardToCaseAndWraps)
{
    auto view = openList();
    ASSERT_TRUE(bar(*view).isHidden());
    press(*view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar(*view).isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &box(*view));
    // The bar takes its room from the grid, not from the rows below it.
    EXPECT_LE(view->grid().geometry().bottom(), bar(*view).geometry().top());

    // Typing searches as it goes: Cyrillic capitals find small letters and the other way.
    typeText(box(*view), QStringLiteral("пётр"));
    EXPECT_EQ(currentName(*view), QStringLiteral("ПЁТР Иванов"));
    // F3 steps on to row 4, Return steps again and wraps to row 2, and Shift+F3 goes back past the
    // start to row 4.
    press(*view, Qt::Key_F3);
    EXPECT_EQ(currentName(*view), QStringLiteral("пётр сидоров"));
    press(*view, Qt::Key_Return);
    EXPECT_EQ(currentName(*view), QStringLiteral("ПЁТР Иванов")) << "around the end";
    press(*view, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(currentName(*view), QStringLiteral("пётр сидоров")) << "back around the start";

    // For each case the box is cleared and the text typed. The search must succeed and land on the
    // expected name, and the view's current object ID must equal the ID in column 1 of the grid's
    // current row.
    const struct
    {
        const char* name;
        QString text;
        QString found;
    } cases[] = {
        {"another column", QStringLiteral("тверь"), QStringLiteral("Boris")},
        {"Latin in any case", QStringLiteral("OSLO"), QStringLiteral("Clara")},
        {"a number as shown", view->grid().displayText(2, 4), QStringLiteral("ПЁТР Иванов")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box(*view).clear();
        typeText(box(*view), c.text);
        EXPECT_FALSE(bar(*view).notFound());
        EXPECT_EQ(currentName(*view), c.found);
        EXPECT_EQ(view->GetCurrentObjectID().toLong(),
                  view->grid().textMatrix(view->grid().row(), 1).toInt());
    }

    // Nothing found: said so, and the selection stays. The hidden key column is not searched.
    box(*view).clear();
    // No single cell holds "Clara 5": the name and the amount are in different columns. The search
    // reports not found and the current row stays on Clara.
    typeText(box(*view), QStringLiteral("Clara 5"));
    EXPECT_TRUE(bar(*view).notFound());
    EXPECT_EQ(currentName(*view), QStringLiteral("Clara"));
    // Moving to the first row before typing "4" shows that the amount column, shown as 1234.5, is
    // searched.
    view->grid().goToCell(1, 2);
    box(*view).clear();
    typeText(box(*view), QStringLiteral("4"));
    EXPECT_FALSE(bar(*view).notFound()) << "1234.5 shows a 4";
    box(*view).clear();
    // A "3" must not find Boris, because his ID is in the key column, which is not searched.
    typeText(box(*view), QStringLiteral("3"));
    EXPECT_NE(currentName(*view), QStringLiteral("Boris")) << "ID 3 is not shown";

    // Escape closes the bar and the grid has the keys again.
    press(*view, Qt::Key_Escape);
    EXPECT_TRUE(bar(*view).isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &view->grid());
}

TEST_F(GridFindBarTest, FindKeepsCtrlFAndTheFilterMovesToCtrlShiftF)
{
    auto view = openList(QStringLiteral("FilteredPeople"));
    int filterRequests = 0;
    // The handler counts filter requests and cancels each one, so no filter dialog opens.
    QObject::connect(view.get(), &GroupView::WantFilterAction, [&](EFilterAction&, bool& bCancel) {
        ++filterRequests;
        bCancel = true;
    });
    press(*view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar(*view).isVisible());
    EXPECT_EQ(filterRequests, 0);
    press(*view, Qt::Key_Escape);
    // Ctrl+Shift+F asks for the filter once and leaves the find bar closed.
    press(*view, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(filterRequests, 1);
    EXPECT_TRUE(bar(*view).isHidden());
}

TEST_F(GridFindBarTest, TypingOnTheGridFindsTheRowInTheSortedColumn)
{
    // Sorted by city: typing goes to the first city starting with the letters typed.
    UserSettings::save(QLatin1String(ApplicationTitle), QStringLiteral("People"),
                       QStringLiteral("OrderColName"), QStringLiteral("City"));
    auto view = openList();
    ASSERT_EQ(view->grid().textMatrix(1, 3), QStringLiteral("Berlin"));
    typeText(view->grid(), QStringLiteral("мо"));
    EXPECT_EQ(view->grid().textMatrix(view->grid().row(), 3), QStringLiteral("Москва"));
    // Waiting longer than the keyboard input interval ends the typed prefix, so "o" starts a new
    // search instead of extending the last one.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    typeText(view->grid(), QStringLiteral("o"));
    EXPECT_EQ(view->grid().textMatrix(view->grid().row(), 3), QStringLiteral("Oslo"));
    EXPECT_TRUE(bar(*view).isHidden());

    // Unsorted, the first column shown is searched.
    UserSettings::save(QLatin1String(ApplicationTitle), QStringLiteral("People"),
                       QStringLiteral("OrderColName"), QString());
    // With the stored sort cleared, type-to-find searches the first shown column, Name.
    auto unsorted = openList();
    typeText(unsorted->grid(), QStringLiteral("cl"));
    EXPECT_EQ(currentName(*unsorted), QStringLiteral("Clara"));
}

} // namespace
} // namespace kv::testing
