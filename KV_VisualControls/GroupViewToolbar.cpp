/*
 * Builds the list's toolbar from a fixed table of buttons, enables its buttons from the combined
 * user, class and view permissions, localizes their texts, and routes button clicks, keys and
 * mouse events of the grid to the GroupView's actions. Each action's triggered signal calls
 * toolbarButtonClick with the action's key, which runs runToolbarAction under the wait pointer and
 * shows any failure instead of passing it on. createToolbar has to run first: the other methods
 * call through buttons.value(...) directly, so every key they use must already be in buttons.
 */
#include "GroupView_p.h"

#include "FlexGrid.h"
#include "GridPrintJob.h"
#include "GroupViewIcons.h"

#include <Common.h>
#include <ErrorTrap.h>
#include <MousePointerHelper.h>
#include <Permissions.h>
#include <PlainText.h>
#include <Twips.h>

#include <QAction>
#include <QCoreApplication>
#include <QToolBar>

namespace kv {

namespace {

// One toolbar entry. The key is the action's object name, its fallback text and the key that
// runToolbarAction dispatches on. The tooltip is the name of a system string, or null for a button
// without one.
struct Button
{
    const char* key;
    const char* tooltip;
};

// The buttons in their order, each with the system string of its tooltip.
constexpr Button ToolbarButtons[] = {
    {"Refresh", "ListFormRefreshActionMenuName"},
    {"Append", "ListFormAddActionMenuName"},
    {"Edit", "ListFormEditActionMenuName"},
    {"View", "ListFormViewActionMenuName"},
    {"Delete", "ListFormDeleteActionMenuName"},
    {"Filter", "ListFormEditFilterActionMenuName"},
    {"Print", "ListFormPrintActionMenuName"},
    {"Excel", "ListFormExportToExcelActionMenuName"},
    {"MainMenu", nullptr},
    {"ShowSQLQuery", "ListFormShowSQLQueryActionMenuName"},
    {"ShowXML", "ListFormShowXMLQueryActionMenuName"},
};

/// Keyboard shortcuts of the buttons, active while the focus is inside the list.
QKeySequence shortcutOf(const QString& key)
{
    // Any key not listed here gets an empty sequence, so that button has no shortcut.
    if (key == QLatin1String("Refresh"))
        return QKeySequence(Qt::Key_F5);
    // Ctrl+F is find, on every list; the filter dialog has the shifted key.
    if (key == QLatin1String("Filter"))
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    if (key == QLatin1String("Print"))
        return QKeySequence(Qt::CTRL | Qt::Key_P);
    if (key == QLatin1String("Excel"))
        return QKeySequence(Qt::CTRL | Qt::Key_E);
    return {};
}

} // namespace

// Each action is also added to the GroupView itself, so its WidgetWithChildrenShortcut shortcut
// fires wherever the focus is inside the list, not only on the toolbar.
void GroupView::Private::createToolbar()
{
    toolbar = new QToolBar(frame);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setIconSize(QSize(20, 20));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const Button& button : ToolbarButtons) {
        const QString key = QLatin1String(button.key);
        QAction* action = toolbar->addAction(GroupViewIcons::buttonIcon(key), key);
        action->setObjectName(key);
        action->setToolTip(QString());
        action->setShortcut(shortcutOf(key));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        q->addAction(action);
        // The key is captured by value, so each action dispatches its own key after the loop
        // variable has gone.
        QObject::connect(action, &QAction::triggered, q, [this, key] { toolbarButtonClick(key); });
        buttons.insert(key, action);
    }
    // These buttons start hidden. prv_SetToolbarProperties shows SQL, XML and Filter once the
    // permissions and the filter mode are known.
    buttons.value(QStringLiteral("ShowSQLQuery"))->setVisible(false);
    buttons.value(QStringLiteral("ShowXML"))->setVisible(false);
    buttons.value(QStringLiteral("Filter"))->setVisible(false);
    // Nothing answers the main-menu button on this platform.
    buttons.value(QStringLiteral("MainMenu"))->setVisible(false);
}

// A key that is not in buttons reads as disabled rather than failing.
bool GroupView::Private::buttonEnabled(const QString& key) const
{
    const QAction* action = buttons.value(key);
    return action && action->isEnabled();
}

// A key that is not in buttons reads as hidden.
bool GroupView::Private::buttonVisible(const QString& key) const
{
    const QAction* action = buttons.value(key);
    return action && action->isVisible();
}

void GroupView::Private::prv_SetToolbarProperties()
{
    trapped("prv_SetToolbarProperties", [&] {
        // Only users with full control see the SQL and XML buttons.
        const bool fullControl = Permissions().IsCurrentUserHasFullControlAccess();
        buttons.value(QStringLiteral("ShowSQLQuery"))->setVisible(fullControl);
        buttons.value(QStringLiteral("ShowXML"))->setVisible(fullControl);
        const TAccessPermissions& c = classProperties.Permissions;
        const TAccessPermissions& v = classView.Permissions;
        const TAccessPermissions& u = userPermissions;
        // An operation is allowed only when the user, the class and the view all allow it. For
        // example, if the user and the class allow delete but the view does not, Delete is
        // disabled.
        const bool add = u.AllowAdd && c.AllowAdd && v.AllowAdd;
        const bool remove = u.AllowDelete && c.AllowDelete && v.AllowDelete;
        const bool edit = u.AllowEdit && c.AllowEdit && v.AllowEdit;
        const bool view = u.AllowView && c.AllowView && v.AllowView;
        // The result is kept in allowed, which caps what IsReadOnly may enable later.
        allowed.AllowAdd = add;
        allowed.AllowDelete = remove;
        allowed.AllowEdit = edit;
        allowed.AllowView = view;
        buttons.value(QStringLiteral("Append"))->setEnabled(add);
        buttons.value(QStringLiteral("Delete"))->setEnabled(remove);
        buttons.value(QStringLiteral("Edit"))->setEnabled(edit);
        buttons.value(QStringLiteral("View"))->setEnabled(view);
        buttons.value(QStringLiteral("Filter"))
            ->setVisible(classView.FilterMode != TFilterMode::None);
        // This literal must stay equal to the key that prv_SaveVisualSettings writes. When nothing
        // is stored it defaults to True, and the comparison ignores case, so "true" counts as
        // well.
        isFilterSaved =
            storedSetting(QStringLiteral("Remember last filter"), QStringLiteral("True"))
                .compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
        // The list is read-only exactly when Edit is not allowed; the other permissions play no
        // part.
        isReadOnly = !edit;
    });
}

void GroupView::Private::prv_ToolbarLocalization()
{
    trapped("prv_ToolbarLocalization", [&] {
        // A toolbar with no actions has not been built yet, so there is nothing to localize.
        if (toolbar->actions().isEmpty())
            return;
        for (const Button& button : ToolbarButtons) {
            QAction* action = buttons.value(QLatin1String(button.key));
            // Text falls back to the key when the system string is empty or the button has no
            // tooltip entry. MainMenu, for example, gets the text "MainMenu" and an empty tooltip.
            const QString text =
                button.tooltip ? Common::SystemString(QLatin1String(button.tooltip)) : QString();
            action->setToolTip(text);
            action->setText(text.isEmpty() ? QLatin1String(button.key) : text);
        }
        localizeFindBar();
    });
}

void GroupView::Private::toolbarButtonClick(const QString& key)
{
    // trapped records the failure under the "Toolbar_ButtonClick" source and rethrows it. This
    // outer catch shows it, so no exception leaves the slot.
    try {
        trapped("Toolbar_ButtonClick", [&] {
            MousePointerHelper::Scope pointer;
            // Repainting and processing events first lets the wait pointer and the pressed button
            // show before a possibly long action starts.
            q->repaint();
            QCoreApplication::processEvents();
            runToolbarAction(key);
        });
    } catch (...) {
        Common::ShowError(currentError());
    }
}

void GroupView::Private::runToolbarAction(const QString& key)
{
    // A key that matches none of these branches does nothing.
    if (key == QLatin1String("Refresh"))
        q->LoadData();
    else if (key == QLatin1String("Append"))
        q->DoAddObject();
    else if (key == QLatin1String("Edit"))
        q->DoEditObject();
    else if (key == QLatin1String("View"))
        q->DoViewObject();
    else if (key == QLatin1String("Delete"))
        q->DoDeleteObject();
    else if (key == QLatin1String("Filter"))
        editFilter();
    else if (key == QLatin1String("Print"))
        printGrid();
    else if (key == QLatin1String("Excel"))
        prv_ExportToExcel();
    else if (key == QLatin1String("MainMenu"))
        Common::ShowMainForm();
    else if (key == QLatin1String("ShowSQLQuery"))
        Common::ShowLastSQLQueryForGroupView(lastSQL);
    else if (key == QLatin1String("ShowXML"))
        Common::ShowXMLForClassView(classViewName);
}

void GroupView::Private::editFilter()
{
    MousePointerHelper::Scope pointer;
    EFilterAction action = EEditFilterAction;
    bool bCancel = false;
    // The host answers through the bCancel reference. Setting it to true skips the reload.
    Q_EMIT q->WantFilterAction(action, bCancel);
    if (!bCancel)
        q->LoadData();
}

void GroupView::Private::printGrid()
{
    // The list's own caption names the windows, the document and the file to print to.
    const QString title = classView.Caption.isEmpty() ? classViewName : classView.Caption;
    // When the view has no caption, the class view name is used as the title.
    GridPrintJob job(*grid, title,
                     {Common::SystemString(QStringLiteral("ListPrintProgressCaption")),
                      Common::SystemString(QStringLiteral("ListPrintProgressPage")),
                      Common::SystemString(QStringLiteral("ListPrintProgressOf"))},
                     q);
    MousePointerHelper::SetDefault();
    job.run();
}

void GroupView::Private::prv_ExportToExcel()
{
    trapped("prv_ExportToExcel", [&] {
        auto report = Common::CreateObjectSmart(QStringLiteral("KV_FilterAndReport.Report"));
        QObject* grid_ = grid;
        // invokeMethod returns false when the report object has no such method. That case becomes
        // error 438, which trapped records and passes on.
        if (!QMetaObject::invokeMethod(report.get(), "ExportGroupViewToExcel",
                                       Q_ARG(QObject*, grid_)))
            throw Error(438, QStringLiteral("Object doesn't support this property or method"));
    });
}

void GroupView::Private::onDoubleClick()
{
    // Double clicks on the fixed header rows are ignored. A mouseRow of -1 is not caught by this
    // check.
    if (grid->mouseRow() >= 0 && grid->mouseRow() < grid->fixedRows())
        return;
    try {
        trapped("Flex_DblClick", [&] {
            MousePointerHelper::Scope pointer;
            const Variant id = q->GetCurrentObjectID();
            // When there is no current object, a double click adds a new one.
            if (id.isNull()) {
                q->DoAddObject();
                return;
            }
            const QString action =
                Common::SystemSetting(QStringLiteral("DefaultViewDoubleClickEvent")).toString();
            if (action == QLatin1String("Edit")) {
                // "Edit" falls back to viewing on a read-only list. Any value other than Edit or
                // View raises an error that quotes the value between angle brackets.
                isReadOnly ? q->DoViewObject() : q->DoEditObject();
            } else if (action == QLatin1String("View")) {
                q->DoViewObject();
            } else {
                throw Error(ErrorNumber::SystemError,
                            Common::SystemString(
                                QStringLiteral("ErrorMessageDefaultViewDoubleClickEvent")) +
                                QStringLiteral("<") + action + QStringLiteral(">"));
            }
        });
    } catch (...) {
        Common::ShowError(currentError());
    }
}

void GroupView::Private::onKeyPress(int key)
{
    // Return, Enter and Space act exactly like a double click on the current row.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        handle("Flex_KeyPress", [&] { onDoubleClick(); });
    }
}

void GroupView::Private::onKeyUp(int key)
{
    // Insert and Delete act on key release, not on key press.
    handle("Flex_KeyUp", [&] {
        if (key == Qt::Key_Insert)
            q->DoAddObject();
        else if (key == Qt::Key_Delete)
            q->DoDeleteObject();
    });
}

void GroupView::Private::onMouseDown()
{
    handle("Flex_MouseDown", [&] {
        // A press on the header (a click, a right click, a resize) leaves the current
        // object as it is: the header row is never the object acted on.
        if (grid->mouseRow() >= grid->fixedRows())
            grid->setRow(grid->mouseRow());
    });
}

void GroupView::Private::onMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                   QPoint pos)
{
    if (button != Qt::RightButton)
        return;
    handle("Flex_MouseUp", [&] {
        // The current row has already been moved to the clicked row by onMouseDown, so this id is
        // the id of the row under the mouse.
        const Variant id = q->GetCurrentObjectID();
        EGroupViewPopupObject hit = GridHit;
        if (grid->mouseRow() >= 0 && grid->mouseRow() < grid->fixedRows())
            hit = CaptionHit;
        else if (id.isNull())
            hit = EmptyRowHit;
        // Modifier bits are Shift 1, Ctrl 2 and Alt 4. For example, Ctrl+Shift gives 3.
        int shift = 0;
        if (modifiers & Qt::ShiftModifier)
            shift |= 1;
        if (modifiers & Qt::ControlModifier)
            shift |= 2;
        if (modifiers & Qt::AltModifier)
            shift |= 4;
        // pos is relative to the grid. Adding the grid's offset gives a position in the GroupView,
        // which is then converted to twips.
        double x = pixelsToTwipsX(pos.x() + grid->x());
        double y = pixelsToTwipsY(pos.y() + grid->y());
        Q_EMIT q->WantPopupMenu(shift, x, y, hit);
    });
}

void GroupView::Private::onMouseMove(QPoint)
{
    Common::SaveLastMouseMoveTime();
    const int row = grid->mouseRow();
    const int col = grid->mouseCol();
    // Only data cells from column 2 on get a tooltip. Over headers and the first two columns, the
    // last tooltip set stays in place.
    if (row >= grid->fixedRows() && col >= 2)
        grid->setToolTip(plainToolTip(grid->displayText(row, col)));
}

} // namespace kv
