/*
 * Runs one edit window for an object of a metadata class: a panel (ObjectEdit) on tab 0 and one
 * GroupView list per class detail on tabs 1 and up. Each of OpenForCreate, OpenForEdit and
 * OpenForView calls startOpening, then openCommon (details, form refresher, control check), sets
 * up the panel, calls prv_BuildForm (tabs, lists, size, registration) and
 * prv_SetDetailsViewProperties, and ends in afterOpening; any exception goes to failOpening, which
 * releases the lock, closes the window and rethrows. The Private flags busy, saving, locked,
 * registered and closed are shared by opening, refreshing and closing, and each path checks them
 * before acting. A save goes through ObjectEdit_ObjectSaved, which reloads the lists and asks the
 * form refresher to reload other windows of the object and of its heads; the refresher's signals
 * come back into m_FormRefresher_RefreshForm and m_FormRefresher_RefreshShownData, which reload
 * only view-only windows.
 */
#include "frmDictionary.h"

#include "Container.h"
#include "FormWindow.h"
#include "HeadObjects.h"
#include "frmPrintFormSelection.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <FormManager.h>
#include <FormRefresher.h>
#include <GroupView.h>
#include <IBusinessObject.h>
#include <IDataObject.h>
#include <IPrintForm.h>
#include <MetaData.h>
#include <MetaDataRecords.h>
#include <MousePointerHelper.h>
#include <ObjectEdit.h>
#include <ObjectLock.h>
#include <SystemEvents.h>
#include <TFormType.h>
#include <Twips.h>
#include <frmSetPassword.h>

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

// One menu entry's design: name is the action's object name and its key in items, caption is the
// default text, key is the system string that prv_LocalizeMenu puts in its place, and an empty
// shortcut means none. A caption of "-" makes a separator, which gets no name and no entry in
// items.
struct MenuItemDesign
{
    const char* name;
    const char* caption;
    const char* key;
    QKeyCombination shortcut;
};

// The File menu in order; createMenus later inserts "Set password..." and its separator just
// before mnClose.
const MenuItemDesign FileItems[] = {
    {"mnSave", "Save", "MenuEditSave", Qt::CTRL | Qt::Key_S},
    {"mnSaveAndClose", "Save and Close", "MenuEditSaveAndClose", Qt::CTRL | Qt::Key_R},
    {"", "-", "", {}},
    {"mnClose", "Close", "MenuEditCaptionQuit", Qt::CTRL | Qt::Key_Q},
    {"mnCloseWSave", "Close without Save", "MenuCloseWSave", Qt::CTRL | Qt::Key_W},
};

// The popup menu of the detail lists, shown by prv_Popup; each entry acts on currentList, so
// nothing happens while the panel's tab is current.
const MenuItemDesign ActionItems[] = {
    {"mnAdd", "Add...", "MenuListCaptionAdd", {}},
    {"mnEdit", "Edit...", "MenuListCaptionEdit", {}},
    {"mnView", "View...", "MenuListCaptionView", {}},
    {"mnDelete", "Delete...", "MenuListCaptionDelete", {}},
    {"", "-", "", {}},
    {"mnFilter", "Filter", "MenuListCaptionFilter", {}},
    {"", "-", "", {}},
    {"nmShowIDs", "Show ID", "MenuListCaptionShowIDs", {}},
    {"mnClearSettings", "Clear settings", "MenuListCaptionClearSettings", {}},
    {"mnAutoSize", "Autosize", "MenuListCaptionAutoSize", {}},
};

/// The framework's class of users: its saved objects offer "Set password...".
constexpr auto UserClassName = "UserInfo";

// Sizes in twips used by prv_SetFormSizeByObjectEdit: room added around the panel's controls, the
// least height when detail tabs exist, and the width given to each tab.
constexpr int WindowHeightExtra = 950;
constexpr int WindowWidthExtra = 400;
constexpr int MinHeightWithDetails = 3000;
constexpr int MinWidthPerTab = 1000;

// Callers run inside trap, so a missing MetaData reference reaches them as an ordinary Error 91
// rather than as a null pointer.
std::shared_ptr<MetaData> metaData()
{
    auto meta = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    if (!meta)
        throw Error(91, QStringLiteral("Object variable or With block variable not set"));
    return meta;
}

// Null, empty and missing all mean "no ID", the state of a new object that has not been saved yet.
bool isNullId(const Variant& id)
{
    return id.isNull() || id.isEmpty() || id.isMissing();
}

// A one-item array with the ID (or null for a new object), set as a detail list's view parameters
// so the list shows only this object's details.
Variant idParameters(const Variant& id)
{
    VariantArray array;
    array.items.push_back(isNullId(id) ? Variant::null() : id);
    return Variant(array);
}

// Two IDs without a value never match, so OpenWindowOf and the refresh handlers never pick an
// unsaved window by ID. Two numbers compare as doubles (5 and 5.0 match); any other pair compares
// as text.
bool sameId(const Variant& a, const Variant& b)
{
    if (isNullId(a) || isNullId(b))
        return false;
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

/// Every edit window alive, in the order made: a second request for an object finds the
/// window that already shows it, even while that one is still opening.
QList<frmDictionary*>& liveWindows()
{
    // Filled by the constructor and emptied by the destructor; OpenWindowOf skips closed and
    // failed windows itself.
    static QList<frmDictionary*> windows;
    return windows;
}

using HeadObject = HeadObjects::Head;

} // namespace

// All of the window's widgets and state; q points back to the window, which owns this object.
class frmDictionary::Private
{
public:
    explicit Private(frmDictionary* owner)
        : q(owner)
    {}

    frmDictionary* q;
    QMenuBar* menuBar = nullptr;
    QMenu* mnAction = nullptr;
    // Every named menu action by object name, including mnFile's menu action and the Escape
    // action; menu handlers, localizing and enabling all look entries up here.
    QHash<QString, QAction*> items;
    QTabWidget* tabs = nullptr;
    ObjectEdit* objectEdit = nullptr;
    // Lists made so far; list i shows detail i on tab i + 1 once prv_BuildForm has added it as a
    // tab.
    QList<GroupView*> groupViews;

    QString className;
    Variant id = Variant::null();
    TClassProperties classProperties;
    QList<TClassDetail> details;
    QString loadError;
    // Form_Load runs only once per window, even when OpenForEdit falls back to OpenForView in the
    // same window.
    bool loaded = false;
    // True from startOpening until afterOpening or failOpening: closeEvent ignores a close then,
    // QueryUnload refuses one and prv_ReloadViewedObject does nothing.
    bool busy = false;
    // Set only once FormManager has registered the window; closing asks about changes and saves
    // the location only when it is set.
    bool registered = false;
    // True while a save is handled, so a second ObjectSaved and this window's own refresh reload
    // are both skipped.
    bool saving = false;
    /// The lock this window took: released on every way the window closes, whatever the
    /// panel's read-only state became after locking.
    bool locked = false;
    // What releaseLock unlocks, kept apart from classProperties and id so the unlock matches the
    // lock that was taken.
    QString lockTable;
    Variant lockId = Variant::null();
    /// An opening failed: the window closes without questions and leaves the error alone.
    bool openingFailed = false;
    // Set when closeEvent accepts; OpenWindowOf, QueryUnload and reloading then leave the window
    // alone.
    bool closed = false;
    /// The user already answered the unsaved-changes question on the way out.
    bool closeConfirmed = false;
    // Appended to the form caption: the add, edit or view postfix chosen by the opening method.
    QString postfix;
    QString inheritCaption;
    /// The head objects of a detail as opened: a save that moves it tells both heads.
    QList<HeadObject> openedHeads;
    // Made on first use by Key(), which is const, hence mutable.
    mutable QString key;
    // Null when the program has no FormRefresher system reference; every use checks it first.
    std::shared_ptr<FormRefresher> formRefresher;

    // Error source in the form "frmDictionary::<name>::<class name>".
    QString source(const QString& name) const
    {
        return QStringLiteral("frmDictionary::") + name + QStringLiteral("::") + className;
    }

    // Runs body under trap with that source and shows an Error here, so a slot does not throw an
    // Error into Qt's signal delivery.
    template <class Body> void handle(const QString& name, Body&& body)
    {
        try {
            trap(source(name), std::forward<Body>(body));
        } catch (const Error& error) {
            Common::ShowError(error);
        }
    }

    // A shortcut is added to the window itself with WidgetWithChildrenShortcut, so it fires
    // whenever the focus is anywhere inside this window and in no other.
    QAction* addItem(QMenu& menu, const MenuItemDesign& design)
    {
        if (QLatin1String(design.caption) == QLatin1String("-"))
            return menu.addSeparator();
        QAction* action = menu.addAction(QString::fromLatin1(design.caption));
        action->setObjectName(QLatin1String(design.name));
        action->setProperty("captionKey", QLatin1String(design.key));
        if (design.shortcut.key() != Qt::Key_unknown) {
            action->setShortcut(QKeySequence(design.shortcut));
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            q->addAction(action);
        }
        items.insert(action->objectName(), action);
        return action;
    }

    std::shared_ptr<IDataObject> dataObject() const
    {
        // Null when the panel's object is not an IDataObject; callers check before use.
        return std::dynamic_pointer_cast<IDataObject>(objectEdit->DataObject());
    }
    std::shared_ptr<IFormContainer> container() const { return Container::of(q->m_IContainer); }
    // Tab 0 is the panel, so tab i maps to list i - 1; with the panel current the index is -1 and
    // detailList returns null.
    GroupView* currentList() const { return q->detailList(tabs->currentIndex() - 1); }

    void createMenus();
    void connectMenus();
    void connectPanel();
    void connectTabKeys();
    GroupView* newGroupView(int index);
    void Form_Load();
    void prv_LocalizeMenu();
    void openCommon(const QString& sClassName, const QString& loadErrorSource);
    void afterOpening();
    void prv_BuildForm(const Variant& vID, const QString& postfix, const QString& sInheritCaption,
                       const QString& sParentFormKey);
    void prv_SetDetailsViewProperties(bool enabled);
    void prv_SetFormSizeByObjectEdit(const QString& postfix, const QString& sInheritCaption);
    void prv_SetupSetPassword();
    void prv_Popup(GroupView& list, EGroupViewPopupObject object, double x, double y);
    void ObjectEdit_ObjectSaved(std::shared_ptr<QObject>& dataObject);
    void ObjectEdit_WantPrintObject(std::shared_ptr<QObject>& dataObject, bool preview);
    void m_FormRefresher_RefreshForm(const QString& sClassName, TFormType type, const Variant& vID);
    void m_FormRefresher_RefreshShownData(QStringList& changedCaptions);
    bool isViewOnly() const;
    bool prv_ReloadViewedObject();
    void releaseLock();
    void unregister();
    void startOpening(const QString& sClassName, const Variant& vID,
                      const QString& sInheritCaption);
    void failOpening();
    bool askBeforeClosing();
    void prv_TakeLock(const Variant& vID);
    void refreshCaption();
    void prv_BecomeEdited();
    void refreshHeads(IDataObject& data);
};

void frmDictionary::Private::createMenus()
{
    menuBar = new QMenuBar(q);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    QMenu* mnFile = menuBar->addMenu(QStringLiteral("File"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    mnFile->menuAction()->setProperty("captionKey", QStringLiteral("MenuEditCaptionFile"));
    items.insert(QStringLiteral("mnFile"), mnFile->menuAction());
    for (const MenuItemDesign& design : FileItems)
        addItem(*mnFile, design);
    // Shown for a saved user only (prv_SetupSetPassword).
    QAction* close = items.value(QStringLiteral("mnClose"));
    auto* setPassword = new QAction(QStringLiteral("Set password..."), mnFile);
    setPassword->setObjectName(QStringLiteral("mnSetPassword"));
    setPassword->setProperty("captionKey", QStringLiteral("MenuCaptionSetPassword"));
    // Set password goes just before Close, followed by its own separator, so both can be hidden
    // together.
    mnFile->insertAction(close, setPassword);
    QAction* separator = mnFile->insertSeparator(close);
    separator->setObjectName(QStringLiteral("mnSetPasswordSep"));
    // Both start hidden; prv_SetupSetPassword shows them only for a saved user.
    for (QAction* action : {setPassword, separator}) {
        action->setVisible(false);
        items.insert(action->objectName(), action);
    }
    mnAction = new QMenu(q);
    mnAction->setObjectName(QStringLiteral("mnAction"));
    for (const MenuItemDesign& design : ActionItems)
        addItem(*mnAction, design);
    // Escape closes like Close; the key is the window's before its controls see it.
    auto* escape = new QAction(q);
    escape->setObjectName(QStringLiteral("escape"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    q->addAction(escape);
    items.insert(escape->objectName(), escape);
}

void frmDictionary::Private::connectMenus()
{
    // Connects the action with the given name in items to body, wrapped by handle with the source
    // "<name>_Click"; the name must be one that createMenus put in items.
    const auto on = [this](const QString& name, auto&& body) {
        QObject::connect(items.value(name), &QAction::triggered, q,
                         [this, name, body] { handle(name + QStringLiteral("_Click"), body); });
    };
    on(QStringLiteral("mnSave"), [this] { objectEdit->DoSaveObject(); });
    on(QStringLiteral("mnSaveAndClose"), [this] {
        // The close that follows still goes through the window's closing checks.
        objectEdit->DoSaveObject();
        FormWindow::close(*q);
    });
    on(QStringLiteral("mnClose"), [this] { FormWindow::close(*q); });
    on(QStringLiteral("mnSetPassword"), [this] {
        // The routine checks the right and shows its own refusals.
        if (!isNullId(id))
            frmSetPassword::ShowForUser(id, q);
    });
    on(QStringLiteral("escape"), [this] { FormWindow::close(*q); });
    on(QStringLiteral("mnCloseWSave"), [this] {
        // Clearing the changed flag first makes the panel report no unsaved changes when the close
        // checks for them.
        objectEdit->setDataIsChanged(false);
        FormWindow::close(*q);
    });
    // Binds a popup entry to a GroupView member called on the current list.
    const auto onList = [&](const char* name, void (GroupView::*member)()) {
        on(QLatin1String(name), [this, member] {
            if (GroupView* list = currentList())
                (list->*member)();
        });
    };
    onList("mnAdd", &GroupView::DoAddObject);
    onList("mnEdit", &GroupView::DoEditObject);
    onList("mnView", &GroupView::DoViewObject);
    onList("mnDelete", &GroupView::DoDeleteObject);
    onList("nmShowIDs", &GroupView::ShowIDs);
    onList("mnClearSettings", &GroupView::ClearVisualSettings);
    onList("mnAutoSize", &GroupView::AutosizeColumns);
}

void frmDictionary::Private::connectTabKeys()
{
    // Ctrl+PgDown and Ctrl+PgUp step through the enabled tabs from any control.
    const std::pair<QKeyCombination, int> steps[] = {{Qt::CTRL | Qt::Key_PageDown, 1},
                                                     {Qt::CTRL | Qt::Key_PageUp, -1}};
    for (const auto& [keys, step] : steps) {
        auto* action = new QAction(q);
        action->setShortcut(QKeySequence(keys));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        q->addAction(action);
        QObject::connect(action, &QAction::triggered, q, [this, step = step] {
            const int count = tabs->count();
            for (int i = 1; i < count; ++i) {
                // Adding count keeps the index non-negative for a backward step. Example: 3 tabs,
                // current 0, step -1, i = 1 gives (0 - 1 + 3) % 3 = 2. The loop tries each other
                // tab once and stays put when none is enabled.
                const int index = (tabs->currentIndex() + step * i + count) % count;
                if (tabs->isTabEnabled(index)) {
                    tabs->setCurrentIndex(index);
                    return;
                }
            }
        });
    }
}

void frmDictionary::Private::connectPanel()
{
    // Ctrl+P prints and Ctrl+Shift+P previews, as the panel's buttons do, while the focus
    // is in the panel (a detail list keeps its own Ctrl+P).
    const std::pair<QKeyCombination, const char*> printKeys[] = {
        {Qt::CTRL | Qt::Key_P, "Print"}, {Qt::CTRL | Qt::SHIFT | Qt::Key_P, "Preview"}};
    for (const auto& printKey : printKeys) {
        const char* button = printKey.second;
        // Owned by and added to the panel, so the key works only while the focus is inside the
        // panel.
        auto* action = new QAction(objectEdit);
        action->setShortcut(QKeySequence(printKey.first));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        objectEdit->addAction(action);
        QObject::connect(action, &QAction::triggered, q, [this, button] {
            // Fires the panel's toolbar button only when it is enabled and visible, so the key
            // obeys the same rules as the button.
            QAction* toolbar = objectEdit->toolbarButton(QLatin1String(button));
            if (toolbar && toolbar->isEnabled() && toolbar->isVisible())
                toolbar->trigger();
        });
    }
    QObject::connect(objectEdit, &ObjectEdit::WantCloseForm, q, [this] {
        handle(QStringLiteral("ObjectEdit_WantCloseForm"), [this] { FormWindow::close(*q); });
    });
    QObject::connect(
        objectEdit, &ObjectEdit::ObjectSaved, q,
        [this](std::shared_ptr<QObject>& dataObject) { ObjectEdit_ObjectSaved(dataObject); });
    QObject::connect(objectEdit, &ObjectEdit::WantPrintObject, q,
                     [this](std::shared_ptr<QObject>& dataObject, bool& preview) {
                         handle(QStringLiteral("ObjectEdit_WantPrintObject"),
                                [&] { ObjectEdit_WantPrintObject(dataObject, preview); });
                     });
}

// Creates the list for detail index and wires its requests: edit and add open the detail's edit
// form through the container with this object's caption and this window's key as parent, delete
// goes to the container, and the popup goes to prv_Popup. The list gets its parent from the tab
// widget or the constructor.
GroupView* frmDictionary::Private::newGroupView(int index)
{
    auto* list = new GroupView;
    list->setObjectName(QStringLiteral("GroupView_") + QString::number(index));
    groupViews.append(list);
    const auto detailClass = [list] { return list->ClassName(); };
    QObject::connect(list, &GroupView::WantEditObject, q,
                     [this, list, detailClass](const Variant& vID, bool readOnly) {
                         handle(QStringLiteral("GroupView_WantEditObject"), [&] {
                             const auto forms = container();
                             // The detail class is read from the list at request time, so a reused
                             // list follows the class prv_BuildForm last gave it.
                             QWidget* window =
                                 forms->GetClassForm(detailClass(), int(TFormType::Edit));
                             const auto data = dataObject();
                             forms->OpenEditObjectForm(
                                 vID, window, detailClass(), readOnly,
                                 data ? data->GetCaptionAttributeValue() : QString(), q->Key());
                         });
                     });
    QObject::connect(list, &GroupView::WantAddObject, q, [this, detailClass](const Variant&) {
        handle(QStringLiteral("GroupView_WantAddObject"), [&] {
            const auto forms = container();
            QWidget* window = forms->GetClassForm(detailClass(), int(TFormType::Edit));
            const auto data = dataObject();
            // This window's id is passed as the head of the new detail; for an unsaved object the
            // detail tabs are disabled, so this request does not arrive then.
            forms->OpenNewObjectForm(window, detailClass(), id,
                                     data ? data->GetCaptionAttributeValue() : QString(), q->Key());
        });
    });
    QObject::connect(list, &GroupView::WantDeleteObject, q, [this, list](const Variant& vID) {
        handle(QStringLiteral("GroupView_WantDeleteObject"), [&] {
            QWidget* widget = list;
            container()->DeleteObject(widget, vID);
        });
    });
    QObject::connect(list, &GroupView::WantPopupMenu, q,
                     [this, list](int&, double& x, double& y, EGroupViewPopupObject& object) {
                         handle(QStringLiteral("GroupView_WantPopupMenu"),
                                [&] { prv_Popup(*list, object, x, y); });
                     });
    return list;
}

// Fills details from the metadata, connects the form refresher's signals, restores the saved
// window location and localizes the menus. Any exception becomes loadError and clears the error
// collection, so openCommon decides what to do.
void frmDictionary::Private::Form_Load()
{
    if (loaded)
        return;
    loaded = true;
    loadError.clear();
    try {
        details.clear();
        const auto collection = metaData()->GetClassDetails(className);
        if (collection) {
            for (const Variant& value : collection->Values())
                details.append(value.toRecord<TClassDetail>());
        }
        if (Common::CheckSystemReference(QStringLiteral("FormRefresher")))
            formRefresher =
                Common::SystemReferenceAs<FormRefresher>(QStringLiteral("FormRefresher"));
        if (formRefresher) {
            QObject::connect(formRefresher.get(), &FormRefresher::RefreshForm, q,
                             [this](const QString& name, TFormType type, Variant& id) {
                                 m_FormRefresher_RefreshForm(name, type, id);
                             });
            QObject::connect(
                formRefresher.get(), &FormRefresher::RefreshShownData, q,
                [this](QStringList& changed) { m_FormRefresher_RefreshShownData(changed); });
        }
        Common::LoadEditFormLocation(*q);
        prv_LocalizeMenu();
    } catch (...) {
        loadError = currentError().description();
        Common::ClearErrorCollection();
    }
}

void frmDictionary::Private::prv_LocalizeMenu()
{
    for (QAction* action : std::as_const(items)) {
        const QString captionKey = action->property("captionKey").toString();
        if (captionKey.isEmpty())
            continue;
        const QString text = Common::SystemString(captionKey);
        if (!text.isEmpty())
            action->setText(text);
    }
}

// busy is set again here because it guards the whole opening. A load or control-check failure
// clears busy so the close is not ignored, closes the window and raises the error as critical
// under loadErrorSource.
void frmDictionary::Private::openCommon(const QString& sClassName, const QString& loadErrorSource)
{
    busy = true;
    className = sClassName.trimmed();
    Form_Load();
    if (loadError.isEmpty()) {
        try {
            Common::CheckLoadingControls(*q, details.size() != 1);
        } catch (...) {
            loadError = currentError().description();
        }
    }
    if (!loadError.isEmpty()) {
        const QString error = loadError;
        busy = false;
        FormWindow::close(*q);
        Common::RaiseError(error, loadErrorSource, true, SystemCritical);
    }
    // Attached to the main form only when one exists and the window is not already inside an MDI
    // subwindow.
    if (Common::CheckSystemReference(QStringLiteral("MainForm")) &&
        !qobject_cast<QMdiSubWindow*>(q->parentWidget()))
        FormManager::AttachForm(*q);
}

void frmDictionary::Private::prv_SetupSetPassword()
{
    // Shown only for a saved object whose class is UserInfo, compared without regard to case.
    const bool shown =
        !isNullId(id) && className.compare(QLatin1String(UserClassName), Qt::CaseInsensitive) == 0;
    items.value(QStringLiteral("mnSetPassword"))->setVisible(shown);
    items.value(QStringLiteral("mnSetPasswordSep"))->setVisible(shown);
}

// Ends the opening. The heads recorded here are the ones refreshHeads also reloads after a save
// moves the detail; parameter objects record none. The business object, when there is one, gets
// AfterFormLoad last.
void frmDictionary::Private::afterOpening()
{
    busy = false;
    prv_SetupSetPassword();
    MousePointerHelper::SetDefault();
    const auto data = dataObject();
    if (data && !data->IsParameterObject())
        openedHeads = HeadObjects::of(*data);
    if (data && data->IsBusinessObjectExist()) {
        if (auto business = std::dynamic_pointer_cast<IBusinessObject>(data->BusinessObject()))
            business->AfterFormLoad(q);
    }
}

// Records a ReadObject event for an existing object, sets id, captions tab 0, hides the tab bar
// when there are no details, then sets up one list per detail before sizing and registering the
// window.
void frmDictionary::Private::prv_BuildForm(const Variant& vID, const QString& postfix,
                                           const QString& sInheritCaption,
                                           const QString& sParentFormKey)
{
    trap(source(QStringLiteral("prv_BuildForm")), [&] {
        if (!isNullId(vID))
            SystemEvents::RegisterSystemEventInternal(QStringLiteral("ReadObject"), className, vID);
        id = isNullId(vID) ? Variant::null() : vID;
        classProperties = metaData()->GetClassProperties(className);
        objectEdit->raise();
        tabs->setTabText(0, classProperties.FormCaption);
        tabs->tabBar()->setVisible(!details.isEmpty());
        for (int i = 1; i <= details.size(); ++i) {
            const TClassDetail& detail = details.at(i - 1);
            // Reuses lists made earlier and creates the rest: with 3 details and 1 list made,
            // lists 1 and 2 are created here.
            GroupView* list = i <= groupViews.size() ? groupViews.at(i - 1) : newGroupView(i - 1);
            // The tab widget shows the list when its tab is current.
            if (tabs->indexOf(list) < 0)
                tabs->addTab(list, QString());
            list->setClassViewName(detail.ClassViewName);
            list->setClassName(detail.ClassName);
            list->setClassViewParameters(idParameters(id));
            list->setIsEditForm(true);
            list->LoadData();
            // The list stays read-only if it already was, and becomes so when the detail is
            // disabled or the panel itself is read-only.
            list->setIsReadOnly(list->IsReadOnly() || !detail.Enabled || objectEdit->IsReadOnly());
            QString caption = detail.ClassViewCaption;
            if (caption.trimmed().isEmpty())
                caption = metaData()->GetClassProperties(detail.ClassName).FormCaption;
            tabs->setTabText(i, caption);
        }
        prv_SetFormSizeByObjectEdit(postfix, sInheritCaption);
        FormManager::RegisterFormInstance(*q, false, sParentFormKey);
        // Set only after registration has succeeded, which closing relies on.
        registered = true;
        // Each activation of the window makes it the current active form by key.
        FormWindow::watchActivation(*q, [this] { FormManager::SetCurrentActiveForm(q->Key()); });
    });
}

// Enables or disables detail tabs 1 to count; OpenForCreate disables them until the first save
// gives an ID. The view parameters are refreshed only when the ID is known.
void frmDictionary::Private::prv_SetDetailsViewProperties(bool enabled)
{
    trap(source(QStringLiteral("prv_SetDetailsViewProperties")), [&] {
        // Only details that have a list are touched, so the count is the smaller of the two.
        const int count = std::min<int>(details.size(), groupViews.size());
        for (int i = 1; i <= count; ++i) {
            tabs->setTabEnabled(i, enabled);
            if (!isNullId(id))
                groupViews.at(i - 1)->setClassViewParameters(idParameters(id));
        }
    });
}

// Example in twips: controls 4000 high, panel top 300: 4000 + 300 + 950 = 5250; with a 330-twip
// tab bar 5580, at least 3000. Width: controls 6000, left 0 gives 6400 against 3 tabs × 1000 =
// 3000, so 6400. The frame is bounded by the room available for it.
void frmDictionary::Private::prv_SetFormSizeByObjectEdit(const QString& postfix,
                                                         const QString& sInheritCaption)
{
    trap(source(QStringLiteral("prv_SetFormSizeByObjectEdit")), [&] {
        this->postfix = postfix;
        inheritCaption = sInheritCaption;
        refreshCaption();
        int h = 0;
        int w = 0;
        objectEdit->GetControlsMaxSize(h, w);
        const QPoint panel = objectEdit->mapTo(q, QPoint(0, 0));
        const int panelTop = int(pixelsToTwipsY(std::max(0, panel.y())));
        const int panelLeft = int(pixelsToTwipsX(std::max(0, panel.x())));
        int height = h + panelTop + WindowHeightExtra;
        if (!details.isEmpty()) {
            height += int(pixelsToTwipsY(tabs->tabBar()->sizeHint().height()));
            height = std::max(height, MinHeightWithDetails);
        }
        const int width =
            std::max(w + panelLeft + WindowWidthExtra, tabs->count() * MinWidthPerTab);
        QWidget& frame = FormWindow::frameOf(*q);
        frame.resize(QSize(twipsToPixelsX(width), twipsToPixelsY(height))
                         .boundedTo(FormWindow::roomFor(frame)));
    });
}

void frmDictionary::Private::refreshCaption()
{
    // Example: "Order" + " - edit" + ": " + inherit caption; with no inherit caption, the object's
    // caption attribute value is used when the class names one and the value is not blank.
    QString caption = classProperties.FormCaption + postfix;
    if (!inheritCaption.isEmpty()) {
        caption += QStringLiteral(": ") + inheritCaption;
    } else if (!classProperties.FormCaptionAttributeName.trimmed().isEmpty()) {
        const auto data = dataObject();
        const QString value = data ? data->GetCaptionAttributeValue() : QString();
        if (!value.trimmed().isEmpty())
            caption += QStringLiteral(": ") + value;
    }
    q->setWindowTitle(caption);
    // The window's node in the navigation tree carries the same caption.
    if (registered) {
        // The navigation-tree caption is refreshed only for a registered window, and its errors do
        // not stop the caller.
        try {
            FormManager::RefreshFormCaption(*q);
        } catch (...) {
        }
    }
}

void frmDictionary::Private::prv_BecomeEdited()
{
    // The saved new object is now edited like any other: its caption says so and it holds
    // the lock, so that nobody else edits it while this window is open.
    postfix = Common::SystemString(QStringLiteral("EditFormEditActionPostfix"));
    // Nothing more when the lock is already held or the panel is read-only.
    if (locked || objectEdit->IsReadOnly())
        return;
    try {
        // A failed lock leaves the window editable without a lock.
        prv_TakeLock(id);
    } catch (...) {
    }
}

// Reloads in other windows the heads the detail has now and those it had when opened or last
// saved. Example: opened under (Order, 1), saved under (Order, 2): both Order 2 and Order 1
// reload. Class names compare without regard to case, IDs with sameId.
void frmDictionary::Private::refreshHeads(IDataObject& data)
{
    if (!formRefresher)
        return;
    QList<HeadObject> heads = HeadObjects::of(data);
    for (const HeadObject& opened : std::as_const(openedHeads)) {
        const bool kept = std::any_of(heads.cbegin(), heads.cend(), [&](const HeadObject& head) {
            return head.first.compare(opened.first, Qt::CaseInsensitive) == 0 &&
                   sameId(head.second, opened.second);
        });
        if (!kept)
            heads.append(opened);
    }
    // The current heads become the baseline for the next save.
    openedHeads = HeadObjects::of(data);
    for (const auto& [headClass, headId] : std::as_const(heads)) {
        Variant reloaded = headId;
        formRefresher->DoRefreshForm(headClass, TFormType::Edit, reloaded);
    }
}

void frmDictionary::Private::prv_Popup(GroupView& list, EGroupViewPopupObject object, double x,
                                       double y)
{
    // Show ID and Clear settings are always on and Filter always off; Edit, View and Delete need a
    // click on a row (GridHit) and the list's permission, Add only the permission.
    items.value(QStringLiteral("nmShowIDs"))->setEnabled(true);
    items.value(QStringLiteral("mnClearSettings"))->setEnabled(true);
    items.value(QStringLiteral("mnFilter"))->setEnabled(false);
    const bool onRow = object == GridHit;
    items.value(QStringLiteral("mnEdit"))->setEnabled(onRow && list.EditAllowed());
    items.value(QStringLiteral("mnView"))->setEnabled(onRow && list.ViewAllowed());
    items.value(QStringLiteral("mnDelete"))->setEnabled(onRow && list.DeleteAllowed());
    items.value(QStringLiteral("mnAdd"))->setEnabled(list.AppendAllowed());
    // x and y arrive in twips relative to the list.
    mnAction->popup(list.mapToGlobal(QPoint(twipsToPixelsX(x), twipsToPixelsY(y))));
}

void frmDictionary::Private::ObjectEdit_ObjectSaved(std::shared_ptr<QObject>& savedObject)
{
    // A save raised while one is handled is ignored.
    if (saving)
        return;
    saving = true;
    try {
        trap(source(QStringLiteral("ObjectEdit_ObjectSaved")), [&] {
            const auto data = std::dynamic_pointer_cast<IDataObject>(savedObject);
            if (!data)
                throw Error::typeMismatch();
            // The first save of a new object gives the window its ID: the detail tabs enable, Set
            // password may appear and the window turns into an edit window with a lock.
            if (isNullId(id)) {
                id = data->ID();
                prv_SetDetailsViewProperties(true);
                prv_SetupSetPassword();
                prv_BecomeEdited();
            }
            refreshCaption();
            for (GroupView* list : std::as_const(groupViews)) {
                // Only lists that are tabs reload; the hidden first list of a window without
                // details is skipped.
                if (tabs->indexOf(list) > 0)
                    list->LoadData();
            }
            if (formRefresher) {
                Variant savedId = data->ID();
                // Other windows of the same object reload; this window's own handler skips it
                // because saving is still true.
                formRefresher->DoRefreshForm(className, TFormType::Edit, savedId);
            }
            // A detail's totals show in its head's lists: they reload the head's row.
            refreshHeads(*data);
        });
    } catch (const Error& error) {
        // saving is cleared before showing the error, so the next save is handled.
        saving = false;
        Common::ShowError(error);
        return;
    }
    saving = false;
}

void frmDictionary::Private::ObjectEdit_WantPrintObject(std::shared_ptr<QObject>& printed,
                                                        bool preview)
{
    // Printing needs the saved values, so unsaved changes raise a user error and stop here.
    if (objectEdit->DataIsChanged())
        Common::RaiseError(Common::SystemString(QStringLiteral("MessageSaveBeforPrint")),
                           QStringLiteral("ObjectEdit_WantPrintObject"), true, UserCritical);
    frmPrintFormSelection selection(q);
    selection.LoadValues(printed);
    Common::ShowModalForm(selection);
    const QString name = selection.SelectedPrintFormName();
    // An empty name means the user chose no print form.
    if (name.isEmpty())
        return;
    const std::shared_ptr<QObject> holder =
        Common::CreateObjectSmart(QString::fromLatin1(PrintFormProgId));
    auto* printer = dynamic_cast<IPrintForm*>(holder.get());
    if (!printer)
        throw Error(438, QStringLiteral("Object doesn't support this property or method"));
    const auto data = std::dynamic_pointer_cast<IDataObject>(printed);
    // The printed object's ID is used when it is an IDataObject, else this window's id.
    printer->PrintForm(name, data ? data->ID() : id, preview);
}

void frmDictionary::Private::m_FormRefresher_RefreshForm(const QString& sClassName, TFormType type,
                                                         const Variant& vID)
{
    // Only edit-type refreshes concern this window.
    if (type != TFormType::Edit)
        return;
    // The same object in another window changed: a view-only window reads it again.
    if (sClassName.compare(className, Qt::CaseInsensitive) == 0 && sameId(vID, id))
        prv_ReloadViewedObject();
    if (details.isEmpty())
        return;
    handle(QStringLiteral("m_FormRefresher_RefreshForm"), [&] {
        for (GroupView* list : std::as_const(groupViews)) {
            const int tab = tabs->indexOf(list);
            // Only enabled list tabs of the refreshed class reload.
            if (tab > 0 && tabs->isTabEnabled(tab) &&
                list->ClassName().compare(sClassName, Qt::CaseInsensitive) == 0)
                list->LoadData();
        }
    });
}

// A refresh nobody asked for: the viewed object and each enabled list reread what they show, and
// the window's caption is added to changedCaptions when anything changed.
void frmDictionary::Private::m_FormRefresher_RefreshShownData(QStringList& changedCaptions)
{
    bool changed = prv_ReloadViewedObject();
    for (GroupView* list : std::as_const(groupViews)) {
        const int tab = tabs->indexOf(list);
        if (tab <= 0 || !tabs->isTabEnabled(tab))
            continue;
        // Nobody asked for this refresh: a failure waits for the user's own reload.
        try {
            changed = list->RefreshShownRows() || changed;
        } catch (...) {
        }
        Common::ClearErrorCollection();
    }
    if (changed)
        changedCaptions << q->windowTitle();
}

// A window that shows a saved object read-only without holding a lock.
bool frmDictionary::Private::isViewOnly() const
{
    return !locked && objectEdit->IsReadOnly() && !isNullId(id);
}

/// A window that only shows the object reads it again; the lock holder's window, where
/// the user may be typing, is never touched. True when a value changed.
bool frmDictionary::Private::prv_ReloadViewedObject()
{
    if (busy || saving || closed || !isViewOnly())
        return false;
    const auto data = dataObject();
    if (!data)
        return false;
    // Every attribute's value as text, attributes counted from 1, to compare before and after the
    // reload.
    const auto values = [&data] {
        QStringList texts;
        for (int i = 1; i <= data->AttributeCount(); ++i)
            texts << data->Value(data->AttributeProperties(Variant(i)).Name).toString();
        return texts;
    };
    try {
        const QStringList before = values();
        std::int32_t mode = 1;
        data->Load(mode);
        objectEdit->UploadObjectValuesToForm();
        // Values read from the database are not user changes.
        objectEdit->setDataIsChanged(false);
        refreshCaption();
        return values() != before;
    } catch (...) {
        // Deleted meanwhile, or the database is away: the window keeps what it showed.
        Common::ClearErrorCollection();
        return false;
    }
}

// TryToLock raises an error when the object cannot be locked, which OpenForEdit turns into opening
// for viewing; the state below is set only after a lock succeeds.
void frmDictionary::Private::prv_TakeLock(const Variant& vID)
{
    ObjectLock().TryToLock(classProperties.TableName, vID,
                           classProperties.FormCaption + QStringLiteral(" (") + className +
                               QStringLiteral(")"),
                           LockTypeObject);
    locked = true;
    lockTable = classProperties.TableName;
    lockId = vID;
}

void frmDictionary::Private::releaseLock()
{
    if (!locked)
        return;
    // Cleared before unlocking, so later calls from closeEvent and the destructor do nothing;
    // unlock errors are ignored.
    locked = false;
    try {
        ObjectLock().TryToUnLock(lockTable, lockId, LockTypeObject);
    } catch (...) {
    }
}

// Sets class and ID before anything can fail, so OpenWindowOf already finds the window while it
// opens.
void frmDictionary::Private::startOpening(const QString& sClassName, const Variant& vID,
                                          const QString& sInheritCaption)
{
    busy = true;
    className = sClassName.trimmed();
    id = isNullId(vID) ? Variant::null() : vID;
    inheritCaption = sInheritCaption;
}

void frmDictionary::Private::failOpening()
{
    // Whatever the opening took goes with the window: its lock, its registration.
    busy = false;
    // openingFailed makes closing skip the unsaved-changes question and the unload steps.
    openingFailed = true;
    releaseLock();
    if (!closed)
        FormWindow::close(*q);
}

bool frmDictionary::Private::askBeforeClosing()
{
    if (closeConfirmed || openingFailed)
        return true;
    // A save that fails on "Yes" counts as Cancel: the window keeps every typed value.
    bool cancel = true;
    // cancel starts true, so an error inside DoCheckSaveObject keeps the window open.
    handle(QStringLiteral("Form_QueryUnload"), [&] { cancel = objectEdit->DoCheckSaveObject(); });
    return !cancel;
}

void frmDictionary::Private::unregister()
{
    FormWindow::unregister(*q, registered);
}

// Builds the panel as tab 0, the first detail list (hidden until prv_BuildForm adds it as a tab)
// and the menus, then wires everything; the start size is 8790 × 4875 twips. WA_DeleteOnClose
// deletes the window once a close is accepted.
frmDictionary::frmDictionary(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    setObjectName(QStringLiteral("frmDictionary"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets mouseMoveEvent see moves without a pressed button.
    setMouseTracking(true);
    resize(twipsToPixelsX(8790), twipsToPixelsY(4875));
    d->createMenus();
    d->objectEdit = new ObjectEdit;
    d->objectEdit->setObjectName(QStringLiteral("ObjectEdit"));
    d->tabs = new QTabWidget(this);
    d->tabs->setObjectName(QStringLiteral("Tabs"));
    d->tabs->setDocumentMode(true);
    d->tabs->addTab(d->objectEdit, QString());
    // Focusing the window puts the keys in the panel's first control.
    setFocusProxy(d->objectEdit);
    // The first detail list exists from the start, as the window's design has it.
    d->newGroupView(0)->setParent(this);
    d->groupViews.first()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(d->menuBar);
    layout->addWidget(d->tabs);
    d->connectMenus();
    d->connectPanel();
    d->connectTabKeys();
    liveWindows().append(this);
}

frmDictionary::~frmDictionary()
{
    // Releases the lock and registration even when the window goes without closeEvent; after
    // closeEvent releaseLock does nothing.
    liveWindows().removeAll(this);
    d->releaseLock();
    d->unregister();
}

// A new object is created with lHeadID as its head; the detail tabs stay disabled until the first
// save. Any failure runs failOpening and rethrows.
void frmDictionary::OpenForCreate(const QString& sClassName, const Variant& lHeadID,
                                  const QString& sInheritCaption, const QString& sParentFormKey)
{
    d->startOpening(sClassName, Variant::null(), sInheritCaption);
    try {
        trap(d->source(QStringLiteral("OpenForCreate")), [&] {
            d->openCommon(sClassName, QStringLiteral("frmDictionary::Form_Load"));
            d->objectEdit->setClassName(d->className);
            d->objectEdit->DoCreateObject(lHeadID);
            d->prv_BuildForm(Variant::null(),
                             Common::SystemString(QStringLiteral("EditFormAddActionPostfix")),
                             sInheritCaption, sParentFormKey);
            d->prv_SetDetailsViewProperties(false);
            FormWindow::cascade(*this);
            d->afterOpening();
        });
    } catch (...) {
        d->failOpening();
        throw;
    }
}

void frmDictionary::OpenForEdit(const Variant& vID, const QString& sClassName,
                                const QString& sInheritCaption, const QString& sParentFormKey)
{
    d->startOpening(sClassName, vID, sInheritCaption);
    try {
        trap(d->source(QStringLiteral("OpenForEdit")), [&] {
            d->openCommon(sClassName,
                          QStringLiteral("frmDictionary::Form_LoadOpenForEdit::") + d->className);
            // Loaded before the lock, whose table name and caption come from these properties.
            d->classProperties = metaData()->GetClassProperties(d->className);
            try {
                trap(d->source(QStringLiteral("OpenForEdit")), [&] { d->prv_TakeLock(vID); });
            } catch (const Error& error) {
                // Somebody else edits the object: it opens for viewing.
                Common::ShowError(error);
                d->busy = false;
                // The same window opens again for viewing, starting the opening over.
                OpenForView(vID, sClassName, sInheritCaption, sParentFormKey);
                return;
            }
            d->objectEdit->setClassName(d->className);
            d->objectEdit->DoEditObject(vID);
            d->prv_BuildForm(vID, Common::SystemString(QStringLiteral("EditFormEditActionPostfix")),
                             sInheritCaption, sParentFormKey);
            d->prv_SetDetailsViewProperties(true);
            FormWindow::cascade(*this);
            d->afterOpening();
        });
    } catch (...) {
        d->failOpening();
        throw;
    }
}

// Opens the object read-only with Save and Save and Close disabled; the detail tabs are enabled
// since the object has an ID.
void frmDictionary::OpenForView(const Variant& vID, const QString& sClassName,
                                const QString& sInheritCaption, const QString& sParentFormKey)
{
    d->startOpening(sClassName, vID, sInheritCaption);
    try {
        trap(d->source(QStringLiteral("OpenForView")), [&] {
            d->openCommon(sClassName,
                          QStringLiteral("frmDictionary::OpenForView::") + d->className);
            d->objectEdit->setClassName(d->className);
            d->objectEdit->DoViewObject(vID);
            d->items.value(QStringLiteral("mnSave"))->setEnabled(false);
            d->items.value(QStringLiteral("mnSaveAndClose"))->setEnabled(false);
            d->prv_BuildForm(vID, Common::SystemString(QStringLiteral("EditFormViewActionPostfix")),
                             sInheritCaption, sParentFormKey);
            d->prv_SetDetailsViewProperties(true);
            FormWindow::cascade(*this);
            d->afterOpening();
        });
    } catch (...) {
        d->failOpening();
        throw;
    }
}

bool frmDictionary::QueryUnload()
{
    // No close while the window is opening.
    if (d->busy)
        return false;
    // An unregistered or already closed window closes without asking.
    if (!d->registered || d->closed)
        return true;
    if (d->objectEdit->DataIsChanged() && !d->objectEdit->IsReadOnly())
        FormWindow::bringToFront(*this);
    if (!d->askBeforeClosing())
        return false;
    // Remembered so closeEvent does not ask a second time; UnloadCancelled clears it when the
    // close is abandoned.
    d->closeConfirmed = true;
    return true;
}

void frmDictionary::UnloadCancelled()
{
    d->closeConfirmed = false;
}

bool frmDictionary::isOpening() const
{
    return d->busy;
}

// First live window that is not closed or failed, of the same trimmed class without regard to case
// and with the same ID; an ID without a value never matches.
frmDictionary* frmDictionary::OpenWindowOf(const QString& sClassName, const Variant& vID)
{
    for (frmDictionary* window : std::as_const(liveWindows())) {
        if (!window->d->closed && !window->d->openingFailed &&
            window->d->className.compare(sClassName.trimmed(), Qt::CaseInsensitive) == 0 &&
            sameId(window->d->id, vID))
            return window;
    }
    return nullptr;
}

QString frmDictionary::ClassName() const
{
    return d->className;
}

QString frmDictionary::Key() const
{
    // Generated once and kept for the window's life, so registration and child forms see the same
    // key.
    if (d->key.isEmpty())
        d->key = FormManager::GenerateFormUniqueKey();
    return d->key;
}

Variant frmDictionary::ID() const
{
    return d->id;
}

ObjectEdit& frmDictionary::objectEdit() const
{
    return *d->objectEdit;
}

QTabWidget& frmDictionary::tabs() const
{
    return *d->tabs;
}

GroupView* frmDictionary::detailList(int index) const
{
    // Null when index is out of range or that list has not been added as a tab yet.
    if (index < 0 || index >= d->groupViews.size() || d->tabs->indexOf(d->groupViews.at(index)) < 0)
        return nullptr;
    return d->groupViews.at(index);
}

int frmDictionary::detailCount() const
{
    return int(d->details.size());
}

QAction* frmDictionary::menuItem(const QString& name) const
{
    return d->items.value(name);
}

QMenu& frmDictionary::actionMenu() const
{
    return *d->mnAction;
}

// Order matters: refuse while opening, stop running list loads and retry later, ask about changes,
// release the lock, unload data and save the location only for a registered window that opened,
// then mark closed, hide and unregister.
void frmDictionary::closeEvent(QCloseEvent* event)
{
    if (d->busy) {
        event->ignore();
        return;
    }
    // Closed from inside a long detail list's load: the load stops first, and the window
    // closes (asking as usual) once it has returned.
    bool loading = false;
    for (GroupView* list : std::as_const(d->groupViews)) {
        if (list->IsLoading()) {
            list->StopLoading();
            loading = true;
        }
    }
    if (loading) {
        event->ignore();
        // Retried once control has returned from the list's load through the event loop.
        QTimer::singleShot(0, this, [this] { FormWindow::close(*this); });
        return;
    }
    // An unregistered window skips the question.
    if (d->registered && !d->askBeforeClosing()) {
        event->ignore();
        return;
    }
    d->releaseLock();
    if (d->registered && !d->openingFailed) {
        Common::ClearErrorCollection();
        d->handle(QStringLiteral("Form_Unload"), [&] {
            Common::SaveEditFormLocation(*this);
            d->objectEdit->UnloadData();
            for (GroupView* list : std::as_const(d->groupViews)) {
                if (d->tabs->indexOf(list) > 0)
                    list->UnloadData();
            }
        });
    }
    d->closed = true;
    hide();
    d->unregister();
    // Dropping the form refresher and the container ends this window's use of them before
    // deletion.
    d->formRefresher.reset();
    m_IContainer.reset();
    event->accept();
}

void frmDictionary::mouseMoveEvent(QMouseEvent* event)
{
    // Records the time of the last mouse move before normal handling.
    Common::SaveLastMouseMoveTime();
    QWidget::mouseMoveEvent(event);
}

} // namespace kv
