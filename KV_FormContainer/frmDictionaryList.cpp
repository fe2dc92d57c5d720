/*
 * Shows the objects of one class view in a grid list with a pop-up action menu, filter commands
 * and windows for adding, editing and viewing objects, and keeps that list in step with changes
 * made elsewhere. The constructor builds the list, the menus and their connections. OpenForm then
 * checks the user's right, reads the class view's properties, registers the window, loads the rows
 * and sets the menus. Menu items and list requests share the same private handlers, and handle()
 * shows their errors in the error window. While an add or edit window is opening, closing is
 * refused, and a close during a load first stops the load.
 */
#include "frmDictionaryList.h"

#include "Container.h"
#include "FormWindow.h"

#include <CollectionW.h>
#include <Common.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <FlexGrid.h>
#include <FormManager.h>
#include <FormRefresher.h>
#include <GroupView.h>
#include <IFilter.h>
#include <MetaData.h>
#include <MetaDataRecords.h>
#include <MousePointerHelper.h>
#include <ObjectLock.h>
#include <Permissions.h>
#include <TFormType.h>
#include <Twips.h>
#include <UserSettings.h>
#include <frmSetPassword.h>

#include <QCloseEvent>
#include <QLoggingCategory>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Used only when a background refresh of the shown rows fails.
Q_LOGGING_CATEGORY(lcListWindow, "kv.livechanges")

constexpr int CustomMenuCount = 3;
// Passed with ViewAccess to GetCurrentUserPermissionRestriction in prv_CheckPermissions.
constexpr int ClassViewTarget = 2;
constexpr int ViewAccess = 6;
/// The framework's class of users: its lists offer "Set password...".
constexpr auto UserClassName = "UserInfo";
/// The framework's class of edit locks: its lists offer "Remove lock...".
constexpr auto LockClassName = "ObjectLock";

/// The pop-up's items in menu order: name, design caption and caption key.
struct MenuItemDesign
{
    const char* name;
    // Shown until prv_LocalizeMenu finds a system string for the key.
    const char* caption;
    // An empty key leaves the design caption in place.
    const char* key;
};

// Added in this order at the top of the pop-up.
const MenuItemDesign ActionItems[] = {
    {"mnAdd", "Add...", "MenuListCaptionAdd"},
    {"mnEdit", "Edit...", "MenuListCaptionEdit"},
    {"mnView", "View...", "MenuListCaptionView"},
    {"mnDelete", "Delete...", "MenuListCaptionDelete"},
};
// Indexed one by one in createMenus: the third item goes after a separator and is checkable.
const MenuItemDesign FilterItems[] = {
    {"mnSetFilter", "Set filter...", "MenuListCaptionSetFilter"},
    {"mnCancelFilter", "Cancel filter", "MenuListCaptionCancelFilter"},
    {"mnSaveFilter", "Save filter", "MenuListCaptionRememberFilter"},
};
const MenuItemDesign SettingItems[] = {
    {"nmShowIDs", "Show ID", "MenuListCaptionShowIDs"},
    {"mnClearSettings", "Clear settings", "MenuListCaptionClearSettings"},
    {"mnAutoSize", "Autosize", "MenuListCaptionAutoSize"},
};

// Throws error 91 when the system has no MetaData reference, so callers never receive a null
// pointer.
std::shared_ptr<MetaData> metaData()
{
    auto meta = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    if (!meta)
        throw Error(91, QStringLiteral("Object variable or With block variable not set"));
    return meta;
}

// holder receives the created object and the returned pointer shares it; error 438 is thrown when
// the object does not implement IFilter.
std::shared_ptr<IFilter> newFilter(std::shared_ptr<QObject>& holder)
{
    holder = Common::CreateObjectSmart(QString::fromLatin1(FilterProgId));
    auto filter = std::dynamic_pointer_cast<IFilter>(holder);
    if (!filter)
        throw Error(438, QStringLiteral("Object doesn't support this property or method"));
    return filter;
}

} // namespace

// The state and handlers of the list window.
class frmDictionaryList::Private
{
public:
    explicit Private(frmDictionaryList* owner)
        : q(owner)
    {}

    frmDictionaryList* q;
    // A child of the window, so Qt deletes it with the window.
    GroupView* groupView = nullptr;
    QMenu* mnAction = nullptr;
    QMenu* mnFilter = nullptr;
    QAction* mnQuit = nullptr;
    // Every named action, separators and the filter submenu's action included, so handlers can
    // show, hide or enable them by name; value() gives nullptr for a name never inserted.
    QHash<QString, QAction*> items;
    // Ticks once a second after a successful OpenForm and is stopped on close.
    QTimer* timer1 = nullptr;

    // Both names are trimmed in OpenForm before anything reads them.
    QString classViewName;
    QString className;
    // Read once in OpenForm; its caption, hierarchy attribute and custom menus shape the title and
    // the menus.
    TClassView classView;
    // Mutable so that the const Key() can create it on first read.
    mutable QString key;
    std::shared_ptr<FormRefresher> formRefresher;
    // Set while an add or edit window is opening; closeEvent ignores close requests meanwhile.
    bool busy = false;
    // Set once RegisterFormInstance has run; closing saves the window's location only when it is
    // set.
    bool registered = false;
    // The sub-window's position at the last resize while maximized, which Timer1_Timer compares
    // against.
    QPoint maximizedPosition;

    QString source(const char* name) const
    {
        // For class view "Customers" and name "OpenForm" this gives
        // "frmDictionaryList::OpenForm::Customers".
        return QStringLiteral("frmDictionaryList::") + QLatin1String(name) + QStringLiteral("::") +
               classViewName;
    }

    /// A menu or event handler: errors end here, in the error window.
    template <class Body> void handle(const char* name, Body&& body)
    {
        // trap reports the failure under this source; catching the rethrown Error here keeps
        // exceptions from leaving a Qt slot.
        try {
            trap(source(name), std::forward<Body>(body));
        } catch (const Error& error) {
            Common::ShowError(error);
        }
    }

    QAction* addItem(QMenu& menu, const MenuItemDesign& design)
    {
        QAction* action = menu.addAction(QString::fromLatin1(design.caption));
        action->setObjectName(QLatin1String(design.name));
        // prv_LocalizeMenu reads this property to translate the caption.
        action->setProperty("captionKey", QLatin1String(design.key));
        items.insert(action->objectName(), action);
        return action;
    }

    QAction* separator(QMenu& menu, const char* name)
    {
        // Separators get names too, so prv_SetupMenus can show or hide them.
        QAction* action = menu.addSeparator();
        action->setObjectName(QLatin1String(name));
        items.insert(action->objectName(), action);
        return action;
    }

    void createMenus();
    void connectMenus();
    void connectList();
    void Form_Load();
    void prv_LocalizeMenu();
    void prv_CheckPermissions();
    void prv_SizeFirstOpening();
    void prv_SetupMenus();
    void prv_SetupCustomMenus();
    void prv_AddObject();
    void prv_EditObject(bool readOnly);
    void prv_DeleteObject();
    void prv_SetPassword();
    void prv_RemoveLock();
    bool isLockList() const
    {
        return className.compare(QLatin1String(LockClassName), Qt::CaseInsensitive) == 0;
    }
    bool isUserList() const
    {
        return className.compare(QLatin1String(UserClassName), Qt::CaseInsensitive) == 0;
    }
    /// A data row is current: the header row of an empty list has no object.
    bool hasCurrentObject() const
    {
        const FlexGrid& grid = groupView->grid();
        return grid.row() >= grid.fixedRows() && grid.row() < grid.rows() &&
               !groupView->GetCurrentObjectID().isNull();
    }
    void prv_FilterAction(EFilterAction action, bool& bCancel);
    void prv_Popup(EGroupViewPopupObject object, double x, double y);
    void m_FormRefresher_RefreshForm(const QString& sClassName, TFormType type, Variant& vID);
    void m_FormRefresher_SetFocus(const QString& sClassName, TFormType type);
    void m_FormRefresher_RefreshShownData(QStringList& changedCaptions);
    void unregister();
    std::shared_ptr<IFormContainer> container() const { return Container::of(q->m_IContainer); }
};

void frmDictionaryList::Private::createMenus()
{
    mnAction = new QMenu(q);
    mnAction->setObjectName(QStringLiteral("mnAction"));
    for (const MenuItemDesign& design : ActionItems)
        addItem(*mnAction, design);
    // The password and lock items start hidden; prv_SetupMenus shows them only for the user and
    // lock class lists.
    separator(*mnAction, "mnSetPasswordSep")->setVisible(false);
    addItem(*mnAction, {"mnSetPassword", "Set password...", "MenuCaptionSetPassword"})
        ->setVisible(false);
    addItem(*mnAction, {"mnRemoveLock", "Remove lock...", "MenuCaptionRemoveLock"})
        ->setVisible(false);
    separator(*mnAction, "mnActionSep1");
    // The submenu's own action is stored as "mnFilter", so the whole submenu can be hidden or
    // disabled as one item.
    mnFilter = mnAction->addMenu(QStringLiteral("Filter"));
    mnFilter->setObjectName(QStringLiteral("mnFilterMenu"));
    QAction* filter = mnFilter->menuAction();
    filter->setObjectName(QStringLiteral("mnFilter"));
    filter->setProperty("captionKey", QStringLiteral("MenuListCaptionFilter"));
    items.insert(filter->objectName(), filter);
    addItem(*mnFilter, FilterItems[0]);
    addItem(*mnFilter, FilterItems[1]);
    separator(*mnFilter, "mnFilterSep");
    addItem(*mnFilter, FilterItems[2])->setCheckable(true);
    separator(*mnAction, "filterSep");
    for (const MenuItemDesign& design : SettingItems)
        addItem(*mnAction, design);
    separator(*mnAction, "mnActionSep2")->setVisible(false);
    addItem(*mnAction, {"mnHierarchyShow", "Show hierarhi", ""})->setCheckable(true);
    separator(*mnAction, "mnActionSep3")->setVisible(false);
    // Three hidden slots, mnCustom1 to mnCustom3, which prv_SetupCustomMenus captions and shows.
    for (int i = 1; i <= CustomMenuCount; ++i) {
        const QByteArray name = "mnCustom" + QByteArray::number(i);
        const QByteArray caption = "Custom" + QByteArray::number(i);
        addItem(*mnAction, {name.constData(), caption.constData(), ""})->setVisible(false);
    }
    // Hidden until prv_SetupMenus finds a hierarchy attribute on the class view.
    items.value(QStringLiteral("mnHierarchyShow"))->setVisible(false);
    // The file menu is not shown; its Quit item still closes the window.
    mnQuit = new QAction(QStringLiteral("Quit"), q);
    mnQuit->setObjectName(QStringLiteral("mnQuit"));
    mnQuit->setProperty("captionKey", QStringLiteral("MenuListCaptionQuit"));
    items.insert(mnQuit->objectName(), mnQuit);
}

void frmDictionaryList::Private::connectMenus()
{
    // Connects an item by name and reports errors under the item name plus "_Click", e.g.
    // "frmDictionaryList::mnDelete_Click::Customers".
    const auto on = [this](const char* name, auto&& body) {
        QObject::connect(
            items.value(QLatin1String(name)), &QAction::triggered, q,
            [this, name, body] { handle((QByteArray(name) + "_Click").constData(), body); });
    };
    on("mnAdd", [this] { prv_AddObject(); });
    on("mnEdit", [this] { prv_EditObject(false); });
    on("mnView", [this] { prv_EditObject(true); });
    on("mnDelete", [this] { prv_DeleteObject(); });
    on("mnSetPassword", [this] { prv_SetPassword(); });
    on("mnRemoveLock", [this] { prv_RemoveLock(); });
    // Reloads only when the filter dialog was not cancelled; cancelling a filter reloads inside
    // prv_FilterAction.
    on("mnSetFilter", [this] {
        bool cancel = false;
        prv_FilterAction(EEditFilterAction, cancel);
        if (!cancel)
            groupView->LoadData();
    });
    on("mnCancelFilter", [this] {
        bool cancel = false;
        prv_FilterAction(ECancelFilterAction, cancel);
    });
    on("mnSaveFilter", [this] {
        // Toggles the list's saved-filter flag and mirrors the result in the check mark instead of
        // trusting the action's own toggled state.
        groupView->setIsFilterSaved(!groupView->IsFilterSaved());
        items.value(QStringLiteral("mnSaveFilter"))->setChecked(groupView->IsFilterSaved());
    });
    on("nmShowIDs", [this] { groupView->ShowIDs(); });
    on("mnClearSettings", [this] { groupView->ClearVisualSettings(); });
    on("mnAutoSize", [this] { groupView->AutosizeColumns(); });
    on("mnQuit", [this] { FormWindow::close(*q); });
    // A custom item sends the Name stored in its Tag by prv_SetupCustomMenus; the inner trap names
    // the source and handle shows the error.
    for (const char* name : {"mnCustom1", "mnCustom2", "mnCustom3"}) {
        on(name, [this, name] {
            trap(source("prv_CustomMenuHandling"), [&] {
                Q_EMIT q->CustomMenuClick(
                    items.value(QLatin1String(name))->property("Tag").toString());
            });
        });
    }
}

void frmDictionaryList::Private::connectList()
{
    // The list's requests go to the same handlers as the menu items; the identifier passed is
    // ignored because the handlers read the current row.
    QObject::connect(groupView, &GroupView::WantEditObject, q, [this](const Variant&, bool ro) {
        handle("GroupView_WantEditObject", [&] { prv_EditObject(ro); });
    });
    QObject::connect(groupView, &GroupView::WantAddObject, q, [this](const Variant&) {
        handle("GroupView_WantAddObject", [&] { prv_AddObject(); });
    });
    QObject::connect(groupView, &GroupView::WantDeleteObject, q, [this](const Variant&) {
        handle("GroupView_WantDeleteObject", [&] { prv_DeleteObject(); });
    });
    QObject::connect(
        groupView, &GroupView::WantFilterAction, q, [this](EFilterAction& action, bool& cancel) {
            handle("GroupView_WantFilterAction", [&] { prv_FilterAction(action, cancel); });
        });
    QObject::connect(groupView, &GroupView::WantPopupMenu, q,
                     [this](int&, double& x, double& y, EGroupViewPopupObject& object) {
                         handle("GroupView_WantPopupMenu", [&] { prv_Popup(object, x, y); });
                     });
}

void frmDictionaryList::Private::Form_Load()
{
    trap(source("Form_Load"), [&] {
        // Restores the window's remembered location before anything else is set up.
        Common::LoadListFormLocation(*q, false);
        // Without a FormRefresher reference the window receives no refresh or focus requests from
        // other windows.
        if (Common::CheckSystemReference(QStringLiteral("FormRefresher")))
            formRefresher =
                Common::SystemReferenceAs<FormRefresher>(QStringLiteral("FormRefresher"));
        if (formRefresher) {
            QObject::connect(formRefresher.get(), &FormRefresher::RefreshForm, q,
                             [this](const QString& name, TFormType type, Variant& id) {
                                 m_FormRefresher_RefreshForm(name, type, id);
                             });
            QObject::connect(formRefresher.get(), &FormRefresher::SetFocus, q,
                             [this](const QString& name, TFormType type) {
                                 m_FormRefresher_SetFocus(name, type);
                             });
            QObject::connect(
                formRefresher.get(), &FormRefresher::RefreshShownData, q,
                [this](QStringList& changed) { m_FormRefresher_RefreshShownData(changed); });
        }
        // Runs last, once every item exists.
        prv_LocalizeMenu();
    });
}

void frmDictionaryList::Private::prv_LocalizeMenu()
{
    trap(source("prv_LocalizeMenu"), [&] {
        for (QAction* action : std::as_const(items)) {
            const QString captionKey = action->property("captionKey").toString();
            // Items with no key, such as the custom slots and the hierarchy item, keep their
            // caption.
            if (captionKey.isEmpty())
                continue;
            const QString text = Common::SystemString(captionKey);
            if (!text.isEmpty())
                action->setText(text);
        }
    });
}

void frmDictionaryList::Private::prv_CheckPermissions()
{
    trap(source("prv_CheckPermissions"), [&] {
        Variant restriction(QString{});
        // A true result allows the list; the restriction it fills is not used here.
        if (Permissions().GetCurrentUserPermissionRestriction(classViewName, ClassViewTarget,
                                                              ViewAccess, restriction))
            return;
        // Otherwise access denied is raised as a critical user error from the OpenForm path.
        Common::RaiseError(Common::SystemString(QStringLiteral("ErrorMessageAccessDenide")),
                           source("prv_CheckPermissions"), true, UserCritical);
    });
}

void frmDictionaryList::Private::prv_SizeFirstOpening()
{
    // No place remembered yet: wide enough to show the list's columns and two thirds of
    // the background high, within the background.
    QWidget& frame = FormWindow::frameOf(*q);
    const QWidget* area = frame.parentWidget();
    if (!area || frame.isMaximized())
        return;
    // Example: a 600-pixel frame around a 580-pixel list gives 20 of chrome; a preferred width of
    // 900 asks for 920, cut to 800 in an 800-wide background, and a 600-high background makes the
    // height at least 400.
    const int chrome = std::max(0, frame.width() - groupView->width());
    const int width = std::max(frame.width(), groupView->preferredWidth() + chrome);
    const int height = std::max(frame.height(), area->height() * 2 / 3);
    frame.resize(std::min(width, area->width()), std::min(height, area->height()));
}

void frmDictionaryList::Private::prv_SetupMenus()
{
    // Run once after the first load; the enabled states set here follow the list's rights and
    // prv_Popup recalculates them on each pop-up.
    const bool filterVisible = groupView->IsFilterVisible();
    items.value(QStringLiteral("mnFilter"))->setVisible(filterVisible);
    items.value(QStringLiteral("filterSep"))->setVisible(filterVisible);
    items.value(QStringLiteral("mnSaveFilter"))->setChecked(groupView->IsFilterSaved());
    items.value(QStringLiteral("mnAdd"))->setEnabled(groupView->AppendAllowed());
    items.value(QStringLiteral("mnDelete"))->setEnabled(groupView->DeleteAllowed());
    items.value(QStringLiteral("mnEdit"))->setEnabled(groupView->EditAllowed());
    items.value(QStringLiteral("mnView"))->setEnabled(groupView->ViewAllowed());
    const bool users = isUserList();
    items.value(QStringLiteral("mnSetPasswordSep"))->setVisible(users || isLockList());
    items.value(QStringLiteral("mnSetPassword"))->setVisible(users);
    items.value(QStringLiteral("mnRemoveLock"))->setVisible(isLockList());
    // Remove lock is enabled only for the lock list and only with full-control access.
    items.value(QStringLiteral("mnRemoveLock"))
        ->setEnabled(isLockList() && Permissions().IsCurrentUserHasFullControlAccess());
    // A blank or whitespace-only hierarchy attribute hides the item.
    const bool hierarchy = !classView.HierarchyAttributeName.trimmed().isEmpty();
    items.value(QStringLiteral("mnHierarchyShow"))->setVisible(hierarchy);
    prv_SetupCustomMenus();
}

void frmDictionaryList::Private::prv_SetupCustomMenus()
{
    // A class view without custom menus leaves all three slots hidden.
    if (!classView.CustomMenus)
        return;
    const QList<Variant> menus = classView.CustomMenus->Values();
    // Takes at most the first three values: with four custom menus the fourth gets no item.
    for (int i = 0; i < std::min<int>(menus.size(), CustomMenuCount); ++i) {
        const TCustomMenu& menu = menus.at(i).toRecord<TCustomMenu>();
        QAction* item = items.value(QStringLiteral("mnCustom") + QString::number(i + 1));
        item->setText(menu.Caption);
        item->setProperty("Tag", menu.Name);
        item->setVisible(true);
    }
}

void frmDictionaryList::Private::prv_AddObject()
{
    // busy blocks closeEvent while the container opens the edit window, and is cleared on the
    // failure path too so the window can still close later.
    trap(source("prv_AddObject"), [&] {
        busy = true;
        try {
            const auto forms = container();
            QWidget* window = forms->GetClassForm(className, int(TFormType::Edit));
            // No head object, and this window's key as the parent form key of the new window.
            forms->OpenNewObjectForm(window, className, Variant::missing(), QString(), q->Key());
        } catch (...) {
            busy = false;
            throw;
        }
        busy = false;
    });
}

void frmDictionaryList::Private::prv_EditObject(bool readOnly)
{
    trap(source("prv_EditObject"), [&] {
        busy = true;
        try {
            const Variant id = groupView->GetCurrentObjectID();
            // With no current row nothing opens and no error is raised.
            if (!id.isNull()) {
                const auto forms = container();
                QWidget* window = forms->GetClassForm(className, int(TFormType::Edit));
                // readOnly chooses between the view and the edit mode of the same edit-type
                // window.
                forms->OpenEditObjectForm(id, window, className, readOnly, QString(), q->Key());
            }
        } catch (...) {
            busy = false;
            throw;
        }
        busy = false;
    });
}

// Not wrapped in trap: both of its callers report errors through handle.
void frmDictionaryList::Private::prv_DeleteObject()
{
    QWidget* list = groupView;
    container()->DeleteObject(list, Variant::missing());
}

void frmDictionaryList::Private::prv_SetPassword()
{
    // The routine checks the right and shows its own refusals.
    if (!isUserList() || !hasCurrentObject())
        return;
    // Only reached with a data row of the user list current.
    frmSetPassword::ShowForUser(groupView->GetCurrentObjectID(), q);
}

void frmDictionaryList::Private::prv_RemoveLock()
{
    if (!isLockList() || !hasCurrentObject())
        return;
    const Variant id = groupView->GetCurrentObjectID();
    const QString lock = ObjectLock::Describe(id);
    // With a description X the prompt ends in " <X> ?", and with an empty one just " ?".
    const QString prompt = Common::SystemString(QStringLiteral("MessageRemoveLockQuestion")) +
                           (lock.isEmpty() ? QStringLiteral(" ?")
                                           : QStringLiteral(" <") + lock + QStringLiteral("> ?"));
    if (Dialogs::instance().messageBox(prompt,
                                       Common::SystemString(QStringLiteral("ApplicationCaption")),
                                       vbYesNo | vbQuestion | vbDefaultButton2) != vbYes)
        return;
    // Checks the right itself: the menu is only a convenience.
    ObjectLock::RemoveByAdministrator(id);
    // The row leaves the list without a reload of the data.
    groupView->RemoveRow(id);
}

void frmDictionaryList::Private::prv_FilterAction(EFilterAction action, bool& bCancel)
{
    trap(source("prv_FilterAction"), [&] {
        // Receives the filter object made by newFilter for whichever case runs.
        std::shared_ptr<QObject> holder;
        QString text;
        switch (action) {
        case EEditFilterAction: {
            const std::shared_ptr<IFilter> filter = newFilter(holder);
            // The window stays disabled while the filter dialog runs, and is enabled again even
            // when it throws.
            q->setEnabled(false);
            std::shared_ptr<CollectionW> parameters;
            try {
                parameters =
                    filter->GetFilterParameters(classViewName, classView.Caption, text, q->Key());
            } catch (...) {
                q->setEnabled(true);
                throw;
            }
            q->setEnabled(true);
            // No parameters means the dialog was cancelled: bCancel tells the caller not to
            // reload, and the list keeps its filter.
            if (!parameters) {
                bCancel = true;
            } else {
                groupView->setFileterInString(text);
                groupView->setClassViewParameters(Variant(std::shared_ptr<QObject>(parameters)));
            }
            // Makes this window the active form again after the dialog.
            FormManager::SetCurrentActiveForm(q->Key());
            FormManager::ActivateLastCurrentActiveForm();
            break;
        }
        case ECancelFilterAction: {
            const std::shared_ptr<IFilter> filter = newFilter(holder);
            // The list is cleared and reloaded before the stored filter is deleted.
            groupView->ClearFilter();
            groupView->LoadData();
            filter->DeleteFilterStoreObject(classViewName, q->Key());
            break;
        }
        case EApplySavedFilterAction: {
            const std::shared_ptr<IFilter> filter = newFilter(holder);
            const std::shared_ptr<CollectionW> parameters =
                filter->GetFilterLastSavedParameters(classViewName, QString(), text, q->Key());
            // With no saved filter the list stays as it is.
            if (parameters) {
                groupView->setFileterInString(text);
                groupView->setClassViewParameters(Variant(std::shared_ptr<QObject>(parameters)));
            }
            break;
        }
        case EDeleteCurrentFilterAction:
            // OpenForm's failure path uses this case to drop the stored filter.
            newFilter(holder)->DeleteFilterStoreObject(classViewName);
            break;
        // These actions need no work in this window.
        case EApplyFilterAction:
        case EApplayAdminFilterAction:
            break;
        }
    });
}

void frmDictionaryList::Private::prv_Popup(EGroupViewPopupObject object, double x, double y)
{
    items.value(QStringLiteral("nmShowIDs"))->setEnabled(true);
    items.value(QStringLiteral("mnClearSettings"))->setEnabled(true);
    items.value(QStringLiteral("mnFilter"))->setEnabled(true);
    // Only a hit on a grid row enables the row actions; the other items are enabled for every hit.
    const bool onRow = object == GridHit;
    items.value(QStringLiteral("mnEdit"))->setEnabled(onRow && groupView->EditAllowed());
    items.value(QStringLiteral("mnView"))->setEnabled(onRow && groupView->ViewAllowed());
    items.value(QStringLiteral("mnDelete"))->setEnabled(onRow && groupView->DeleteAllowed());
    items.value(QStringLiteral("mnAdd"))->setEnabled(groupView->AppendAllowed());
    items.value(QStringLiteral("mnSetPassword"))
        ->setEnabled(onRow && isUserList() && hasCurrentObject());
    items.value(QStringLiteral("mnRemoveLock"))
        ->setEnabled(onRow && isLockList() && hasCurrentObject() &&
                     Permissions().IsCurrentUserHasFullControlAccess());
    // The pop-up opens at the clicked point, taken relative to the list widget.
    const QPoint at(twipsToPixelsX(x), twipsToPixelsY(y));
    mnAction->popup(groupView->mapToGlobal(at));
}

void frmDictionaryList::Private::m_FormRefresher_RefreshForm(const QString& sClassName,
                                                             TFormType type, Variant& vID)
{
    // Only edit-window refreshes of this class count, names compared without case.
    if (type != TFormType::Edit || sClassName.compare(className, Qt::CaseInsensitive) != 0)
        return;
    handle("m_FormRefresher_RefreshForm", [&] {
        // With no usable identifier the whole list reloads; otherwise only that row.
        if (vID.isNull() || vID.isMissing() || vID.isEmpty())
            groupView->LoadData();
        else
            groupView->ReloadRow(vID);
    });
}

void frmDictionaryList::Private::m_FormRefresher_RefreshShownData(QStringList& changedCaptions)
{
    // Nobody asked for this refresh: a failure waits for the user's next F5, unshown.
    try {
        // The caller collects the captions of the lists whose shown rows changed.
        if (groupView->RefreshShownRows())
            changedCaptions << q->windowTitle();
    } catch (...) {
        qCWarning(lcListWindow).noquote()
            << "The list" << classViewName << "was not refreshed:" << currentError().description();
    }
    // Cleared whether the refresh succeeded or failed.
    Common::ClearErrorCollection();
}

void frmDictionaryList::Private::m_FormRefresher_SetFocus(const QString& sClassName, TFormType type)
{
    // Raises the list for a focus request from an edit window of this class; any failure is
    // dropped.
    if (type == TFormType::Edit && sClassName.compare(className, Qt::CaseInsensitive) == 0) {
        try {
            FormWindow::bringToFront(*q);
            q->setFocus();
            groupView->setFocus();
        } catch (...) {
        }
    }
    Common::ClearErrorCollection();
}

void frmDictionaryList::Private::unregister()
{
    FormWindow::unregister(*q, registered);
}

frmDictionaryList::frmDictionaryList(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    setObjectName(QStringLiteral("frmDictionaryList"));
    // An accepted close deletes the window, and the destructor then unregisters it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets mouseMoveEvent see moves with no button pressed.
    setMouseTracking(true);
    resize(twipsToPixelsX(4680), twipsToPixelsY(3285));
    d->groupView = new GroupView(this);
    d->groupView->setObjectName(QStringLiteral("GroupView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->groupView);
    // Focusing the window (the tree, the form manager) puts the keys in the grid.
    setFocusProxy(&d->groupView->grid());
    d->createMenus();
    d->connectMenus();
    d->connectList();
    // Adding the hidden Quit item to the window lets it trigger without a visible menu.
    addAction(d->mnQuit);
    d->timer1 = new QTimer(this);
    d->timer1->setInterval(1000);
    // The timer starts only at the end of a successful OpenForm.
    connect(d->timer1, &QTimer::timeout, this, &frmDictionaryList::Timer1_Timer);
}

frmDictionaryList::~frmDictionaryList()
{
    d->unregister();
}

void frmDictionaryList::OpenForm(const QString& sClassViewName, const QString& sClassName,
                                 const QString& sParentFormKey)
{
    // The pointer scope covers the whole opening, whether it succeeds or throws.
    const MousePointerHelper::Scope pointer;
    try {
        trap(d->source("OpenForm"), [&] {
            d->classViewName = sClassViewName.trimmed();
            d->className = sClassName.trimmed();
            d->prv_CheckPermissions();
            d->classView = metaData()->GetClassViewProperties(d->classViewName);
            if (Common::CheckSystemReference(QStringLiteral("MainForm")))
                FormManager::AttachForm(*this);
            // Read before Form_Load: no saved ListScaleWidth for the class means a first opening,
            // which autosizes the columns and the frame.
            const bool firstOpening =
                UserSettings::get(Common::SystemValue(QStringLiteral("ApplicationTitle")),
                                  d->className, QStringLiteral("ListScaleWidth"), QString())
                    .isEmpty();
            d->Form_Load();
            setWindowTitle(d->classView.Caption +
                           Common::SystemString(QStringLiteral("ListFormPostfix")));
            // Registration comes before the first load, so the failed-load path and closeEvent
            // both have a registration to undo.
            FormManager::RegisterFormInstance(*this, false, sParentFormKey);
            d->registered = true;
            FormWindow::watchActivation(*this,
                                        [this] { FormManager::SetCurrentActiveForm(Key()); });
            d->groupView->setClassViewName(d->classViewName);
            d->groupView->setClassName(d->className);
            // A load that returns false closes the window without reporting an error.
            if (!d->groupView->LoadData()) {
                d->unregister();
                FormWindow::close(*this);
                return;
            }
            if (firstOpening) {
                d->groupView->AutosizeColumns();
                d->prv_SizeFirstOpening();
            }
            FormWindow::cascade(*this);
            d->prv_SetupMenus();
            FormWindow::bringToFront(*this);
            d->groupView->setFocus();
            d->timer1->start();
        });
    } catch (...) {
        // The error is copied first, because the cleanup below may replace the current error; the
        // error collection is backed up around the filter removal, whose own failure is ignored.
        const Error error = currentError();
        Common::BackUpErrorCollection();
        try {
            bool cancel = false;
            d->prv_FilterAction(EDeleteCurrentFilterAction, cancel);
        } catch (...) {
        }
        Common::RestoreErrorCollection();
        // A window that did not open is not left behind.
        d->unregister();
        // The window is hidden and unregistered, not closed, and the original error is rethrown to
        // the caller.
        hide();
        FormWindow::frameOf(*this).hide();
        throw error;
    }
}

QString frmDictionaryList::ClassName() const
{
    return d->className;
}

QString frmDictionaryList::ClassViewName() const
{
    return d->classViewName;
}

QString frmDictionaryList::Key() const
{
    // Generated by FormManager on the first read and kept for the life of the window.
    if (d->key.isEmpty())
        d->key = FormManager::GenerateFormUniqueKey();
    return d->key;
}

GroupView& frmDictionaryList::groupView() const
{
    return *d->groupView;
}

QMenu& frmDictionaryList::actionMenu() const
{
    return *d->mnAction;
}

QAction* frmDictionaryList::menuItem(const QString& name) const
{
    return d->items.value(name);
}

// Runs a filter action directly; true means it was cancelled.
bool frmDictionaryList::filterAction(EFilterAction action)
{
    bool cancel = false;
    d->prv_FilterAction(action, cancel);
    return cancel;
}

void frmDictionaryList::Timer1_Timer()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->isMaximized())
        return;
    // Example: recorded at (0,0) and now at (0,24), the sub-window moved down, so FormManager
    // refreshes the maximized position.
    if (sub->x() > d->maximizedPosition.x() || sub->y() > d->maximizedPosition.y())
        FormManager::RefreshMaximizePosition(*this);
}

void frmDictionaryList::closeEvent(QCloseEvent* event)
{
    // A close during the opening of an add or edit window is ignored and must be asked for again.
    if (d->busy) {
        event->ignore();
        return;
    }
    // Closed from inside a long load's event processing: the load still reads into the
    // list, so it stops first and the window closes once it has returned.
    if (d->groupView->IsLoading()) {
        d->groupView->StopLoading();
        event->ignore();
        // The close is posted to the event loop so it runs after the stopped load has returned.
        QTimer::singleShot(0, this, [this] { FormWindow::close(*this); });
        return;
    }
    // An unload error is shown, but the close still goes on.
    try {
        trap(d->source("Form_Unload"), [&] {
            d->timer1->stop();
            // A window that never registered does not overwrite the remembered location.
            if (d->registered)
                Common::SaveListFormLocation(*this, true);
            d->groupView->UnloadData();
        });
    } catch (const Error& error) {
        Common::ShowError(error);
    }
    d->unregister();
    // Releasing the refresher and the container ends this window's shared ownership of them.
    d->formRefresher.reset();
    m_IContainer.reset();
    event->accept();
}

void frmDictionaryList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Records the maximized position that Timer1_Timer compares against; the error collection is
    // cleared after every resize.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->isMaximized()) {
        FormManager::RefreshMaximizePosition(*this);
        d->maximizedPosition = sub->pos();
    }
    Common::ClearErrorCollection();
}

void frmDictionaryList::mouseMoveEvent(QMouseEvent* event)
{
    // Records the time of the last mouse move before normal handling.
    Common::SaveLastMouseMoveTime();
    QWidget::mouseMoveEvent(event);
}

} // namespace kv
