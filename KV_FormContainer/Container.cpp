/*
 * Makes, opens and deletes objects' windows for the framework through IFormContainer. A factory
 * registered under the form container's ProgID makes Containers, and GetClassForm hands out an
 * edit or list window that keeps a shared pointer to its container. The Open methods call the
 * window's own opening member by name through Qt's meta-object system, then show and focus the
 * window, reusing a window already open for the same object. DeleteObject loads the list's current
 * object, asks the user, deletes it under the edit lock and updates the list and the heads'
 * windows. Each public method runs its body inside trap, tagged with its own "Container::" source
 * name.
 */
#include "Container.h"

#include "FormWindow.h"
#include "HeadObjects.h"
#include "frmDictionary.h"
#include "frmDictionaryList.h"

#include <Common.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <GroupView.h>
#include <IDataObject.h>
#include <ObjectFactory.h>
#include <ObjectLock.h>
#include <SystemEvents.h>
#include <TFormType.h>

#include <QMdiArea>
#include <QMdiSubWindow>

namespace kv {

namespace {

// Constructed during static initialisation. Its factory makes a new Container under a shared
// pointer each time it is called.
const ProgIdRegistration registration{QString::fromLatin1(FormContainerProgId),
                                      [] { return std::make_shared<Container>(); }};

QString source(const char* operation)
{
    return QStringLiteral("Container::") + QLatin1String(operation);
}

/// Shows an opened window modeless and focuses it and its first control.
void prv_ShowForm(QWidget& form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form.parentWidget())) {
        sub->show();
        form.show();
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    } else {
        form.show();
        form.activateWindow();
    }
    // The window's focus proxy leads to its first control; without one the first control
    // that takes the Tab key gets it.
    form.setFocus();
    // A window with a focus proxy has already passed focus on through setFocus, so the search
    // below is only for windows without one.
    if (form.focusProxy())
        return;
    // The chain is walked from the window until it comes back round to it. Only descendants of
    // form that are enabled, accept Tab and would show with form qualify, so a control on a hidden
    // page is passed over.
    for (QWidget* next = form.nextInFocusChain(); next && next != &form;
         next = next->nextInFocusChain()) {
        if (form.isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
            next->isVisibleTo(&form)) {
            next->setFocus();
            return;
        }
    }
}

/// Calls a window's opening member by name; the window raises its own errors.
template <class... Args> void invokeOpening(QWidget& form, const char* member, Args... args)
{
    // A direct connection runs the member at once on this thread. invokeMethod returns false when
    // the window has no invokable member of that name taking these argument types, and that
    // becomes error 438.
    if (!QMetaObject::invokeMethod(&form, member, Qt::DirectConnection, args...))
        throw Error(438, QStringLiteral("Object doesn't support this property or method: ") +
                             QLatin1String(member));
}

/// A second request for an object whose window is open or opening (a double click) gets
/// that window: brought forward once opened, left to its opening otherwise. The unopened
/// window made for the request goes.
bool prv_ShowOpenWindow(QWidget*& frmCli, const QString& sClassName, const Variant& vID)
{
    frmDictionary* open = frmDictionary::OpenWindowOf(sClassName, vID);
    // If no window is open, or the open window is the request's own, the caller goes on to open it
    // normally.
    if (!open || open == frmCli)
        return false;
    // Only a window that was never opened (no class name yet and not shown) is discarded.
    // deleteLater keeps it alive until control returns to the event loop.
    if (auto* unused = qobject_cast<frmDictionary*>(frmCli);
        unused && unused->ClassName().isEmpty() && !unused->isVisible())
        unused->deleteLater();
    frmCli = open;
    // A window that is still opening is only handed back, so its opening is not disturbed.
    if (!open->isOpening())
        FormWindow::bringToFront(*open);
    return true;
}

std::shared_ptr<IDataObject> newDataObject(std::shared_ptr<QObject>& holder)
{
    // holder receives the created object and keeps it alive alongside the interface pointer. An
    // object without IDataObject raises a type mismatch error.
    holder = Common::CreateObjectSmart(QStringLiteral("KV_DataObject.DataObject"));
    auto dataObject = std::dynamic_pointer_cast<IDataObject>(holder);
    if (!dataObject)
        throw Error::typeMismatch();
    return dataObject;
}

} // namespace

Container::Container(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("Container"));
}

Container::~Container() = default;

void Container::OpenNewObjectForm(QWidget*& frmCli, const QString& sClassName,
                                  const Variant& lHeadID, const QString& sInheritCaption,
                                  const QString& sParentFormKey)
{
    trap(source("OpenNewObjectForm"), [&] {
        if (!frmCli)
            throw Error(91, QStringLiteral("Object variable or With block variable not set"));
        invokeOpening(*frmCli, "OpenForCreate", Q_ARG(QString, sClassName),
                      Q_ARG(kv::Variant, lHeadID), Q_ARG(QString, sInheritCaption),
                      Q_ARG(QString, sParentFormKey));
        prv_ShowForm(*frmCli);
    });
}

void Container::OpenEditObjectForm(const Variant& vID, QWidget*& frmCli, const QString& sClassName,
                                   bool bReadOnly, const QString& sInheritCaption,
                                   const QString& sParentFormKey)
{
    trap(source("OpenEditObjectForm"), [&] {
        // A null or non-numeric identifier opens nothing and raises no error, even when frmCli is
        // null.
        if (vID.isNull() || !vID.isNumeric())
            return;
        if (!frmCli)
            throw Error(91, QStringLiteral("Object variable or With block variable not set"));
        if (prv_ShowOpenWindow(frmCli, sClassName, vID))
            return;
        // A read-only request calls OpenForView and any other calls OpenForEdit. Both take the
        // identifier first, unlike OpenForCreate.
        invokeOpening(*frmCli, bReadOnly ? "OpenForView" : "OpenForEdit", Q_ARG(kv::Variant, vID),
                      Q_ARG(QString, sClassName), Q_ARG(QString, sInheritCaption),
                      Q_ARG(QString, sParentFormKey));
        prv_ShowForm(*frmCli);
    });
}

QWidget* Container::GetClassForm(const QString&, const Variant& FormType)
{
    return trap(source("GetClassForm"), [&]() -> QWidget* {
        const int type = FormType.toLong();
        // weak_from_this is empty when this container is not owned by a shared pointer, for
        // instance one made directly with new. A new container is then made, so the window still
        // has one to route its requests to.
        std::shared_ptr<QObject> self = weak_from_this().lock();
        if (!self)
            self = std::make_shared<Container>();
        if (type == int(TFormType::Edit)) {
            auto* form = new frmDictionary;
            // The window shares ownership of the container, while the caller owns the window
            // itself, which is created without a parent.
            form->m_IContainer = self;
            return form;
        }
        if (type == int(TFormType::List)) {
            auto* form = new frmDictionaryList;
            form->m_IContainer = self;
            return form;
        }
        // Any FormType other than the edit and list values gets error 5.
        throw Error(5, QStringLiteral("Invalid procedure call or argument"));
    });
}

void Container::DeleteObject(QWidget*& GroupView, const Variant&)
{
    trap(source("DeleteObject"), [&] {
        // The vID argument is not used. The identifier comes from the list's current row, and a
        // null one deletes nothing.
        auto* list = qobject_cast<kv::GroupView*>(GroupView);
        if (!list)
            throw Error(91, QStringLiteral("Object variable or With block variable not set"));
        const Variant id = list->GetCurrentObjectID();
        if (id.isNull())
            return;
        // The right and the edit lock decide, not the list's buttons; asked before the
        // question, and again while deleting.
        ObjectLock::CheckDeletion(list->ClassName(), list->ClassViewName(), id);
        std::shared_ptr<QObject> holder;
        const std::shared_ptr<IDataObject> dataObject = newDataObject(holder);
        // Initialising forgets the identifier: it is set afterwards.
        dataObject->Initialize(ClassSource, list->ClassName());
        dataObject->setID(id);
        std::int32_t mode = 1;
        dataObject->Load(mode);
        // Read before deleting: the heads' lists show the detail's totals.
        const QList<HeadObjects::Head> heads = HeadObjects::of(*dataObject);
        const QString caption = dataObject->GetCaptionAttributeValue();
        QString prompt = Common::SystemString(QStringLiteral("MessageDoYouWantToDelete"));
        // A blank caption gives the prompt text followed by " ?". A caption of Invoice 5 gives the
        // text followed by " <Invoice 5> ?".
        prompt += caption.trimmed().isEmpty()
                      ? QStringLiteral(" ?")
                      : QStringLiteral(" <") + caption + QStringLiteral("> ?");
        const MsgBoxResult answer = Dialogs::instance().messageBox(
            prompt, Common::SystemString(QStringLiteral("ApplicationCaption")),
            vbYesNo | vbQuestion);
        // Any answer but Yes leaves the object, the list and the heads untouched.
        if (answer != vbYes)
            return;
        ObjectLock::DeleteUnderLock(list->ClassName(), list->ClassViewName(), id,
                                    [&] { dataObject->Delete(mode); });
        // Removing the row, raising the system event and refreshing the heads happen only once
        // Delete has returned without an error.
        list->RemoveRow(id);
        SystemEvents::RegisterSystemEventInternal(QStringLiteral("DeleteObject"), list->ClassName(),
                                                  id);
        HeadObjects::refreshRows(heads);
    });
}

std::shared_ptr<IFormContainer> Container::of(const std::shared_ptr<QObject>& container)
{
    // A shared pointer to a QObject that implements IFormContainer is returned as it is; a null
    // pointer or any other object gets a new Container.
    if (auto own = std::dynamic_pointer_cast<IFormContainer>(container))
        return own;
    return std::make_shared<Container>();
}

} // namespace kv
