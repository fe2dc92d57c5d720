/*
 * Keeps the process-wide registry of framework windows in common state: forms maps each Key to a
 * guarded FormHandle, parentKeys maps it to the key of the window that opened it, activationOrder
 * lists keys from oldest to newest activation, and currentActiveKey is the key to focus.
 * Registration fills both collections and adds a node to the start form's tree. Unregistration
 * removes them, picks the next window (the opener, else the newest live key) and focuses it.
 * Closing everything asks every window first, then closes each one, then empties the registry.
 */
#include "FormManager.h"

#include "Common.h"
#include "Common_p.h"
#include "FormFrame.h"
#include "StartForm.h"
#include "WinAPIWrapper.h"
#include "frmBackGround.h"
#include "frmMain.h"

#include <Dialogs.h>
#include <ErrorTrap.h>

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace kv {

namespace {

// isListWindow compares this against the class name with any namespace prefix removed.
const QString ListWindowClass = QStringLiteral("frmDictionaryList");

/// A registered window, guarded: a window deleted without unregistering reads as gone.
class FormHandle : public QObject
{
public:
    // The QPointer turns null when the widget is destroyed, so RegisteredForm returns nullptr for
    // a window that was deleted without unregistering.
    explicit FormHandle(QWidget& form)
        : form(&form)
    {}
    QPointer<QWidget> form;
};

detail::FormRegistry& registry()
{
    return detail::commonState().startup.formRegistry;
}

QString currentDescription()
{
    return currentError().description();
}

QString keyOf(const QWidget& frm)
{
    // A widget without a Key property gives an empty key, which RegisteredForm treats as no
    // window.
    return frm.property("Key").toString();
}

/// The class name without its namespace.
bool isListWindow(const QWidget& frm)
{
    const QString name = QString::fromLatin1(frm.metaObject()->className());
    // For example, "kv::frmDictionaryList" matches, while "frmDictionaryListEx" does not.
    return name == ListWindowClass || name.endsWith(QStringLiteral("::") + ListWindowClass);
}

frmMain* mainForm()
{
    return detail::commonState().startup.mainForm;
}

/// The window taking the focus.
void prv_SetFocusFormInstanceInternal(QWidget& form)
{
    trap(QStringLiteral("GlobalFunctions::SetFocusFormInstanceInternal"), [&] {
        // A minimised window is restored first; then the frame and form are shown, an attached
        // window becomes the active sub-window of its MDI area, and the form takes the focus
        // before the frame is raised.
        if (FormFrame::windowState(form) == 1)
            FormFrame::setWindowState(form, 0);
        QWidget& frame = FormFrame::frameOf(form);
        frame.show();
        form.show();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(&frame))
            sub->mdiArea()->setActiveSubWindow(sub);
        form.setFocus();
        frame.raise();
    });
}

/// The window that comes back when another closes: the one that opened it, else the one
/// active last.
QString prv_NextActiveKey(const QString& parentKey)
{
    if (FormManager::RegisteredForm(parentKey))
        return parentKey;
    const QStringList& order = registry().activationOrder;
    // Walks from the newest activation: with the order [A, B, C] and C no longer registered, the
    // result is B.
    for (auto key = order.crbegin(); key != order.crend(); ++key) {
        if (FormManager::RegisteredForm(*key))
            return *key;
    }
    return QString();
}

/// Asks a window whether it may close; windows without the question may.
bool prv_QueryUnloadForm(QWidget& form)
{
    // A window without the slot counts as agreeing; DirectConnection runs the slot at once so its
    // answer is in mayUnload.
    if (form.metaObject()->indexOfMethod("QueryUnload()") < 0)
        return true;
    bool mayUnload = true;
    QMetaObject::invokeMethod(&form, "QueryUnload", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, mayUnload));
    return mayUnload;
}

/// Closes one registered window; true when it is gone from the registry afterwards.
bool prv_UnloadForm(const QString& key)
{
    QWidget* form = FormManager::RegisteredForm(key);
    // A stale entry, whose widget is gone or whose key is unknown, is dropped from both
    // collections and counts as closed.
    if (!form) {
        if (registry().forms.Exist(key))
            registry().forms.Remove(key);
        if (registry().parentKeys.Exist(key))
            registry().parentKeys.Remove(key);
        return true;
    }
    // close() can delete the widget, so the pointer is checked again through the guard afterwards.
    QPointer<QWidget> guard(form);
    // A refusal from closeEvent leaves the registry untouched.
    if (!FormFrame::frameOf(*form).close())
        return false;
    // A window that closed without unregistering itself is gone all the same.
    if (guard && registry().forms.Exist(key))
        FormManager::UnRegisterFormInstance(*guard);
    // UnRegisterFormInstance returns early when parentKeys lacks the key, so the forms entry is
    // removed here as well.
    if (registry().forms.Exist(key))
        registry().forms.Remove(key);
    return true;
}

} // namespace

namespace detail {

FormRegistry::FormRegistry()
{
    // Both collections are looked up by the string Key.
    forms.setIndexType(StringTypeIndex);
    parentKeys.setIndexType(StringTypeIndex);
}

} // namespace detail

void FormManager::AttachForm(QWidget& frm)
{
    frmMain* main = mainForm();
    // Attaching needs the background window, which the main window owns.
    if (!main)
        throw Error(ErrorNumber::SystemError, QStringLiteral("The main window is not loaded."));
    WinAPIWrapper::SetParentWindow(frm, main->backGround());
}

void FormManager::RegisterFormInstance(QWidget& frm, bool bDoAttach, const QString& vParentKey)
{
    trap(QStringLiteral("FormManager::RegisterFormInstance"), [&] {
        if (bDoAttach)
            AttachForm(frm);
        const QString key = keyOf(frm);
        // The opener key is stored even when it is empty, because UnRegisterFormInstance uses
        // parentKeys to tell whether a window is registered.
        registry().forms.Add(Variant(std::make_shared<FormHandle>(frm)), key);
        registry().parentKeys.Add(vParentKey, key);
        StartForm::AddWindowNode(frm.windowTitle(), key);
    });
}

void FormManager::UnRegisterFormInstance(QWidget& frm)
{
    trap(QStringLiteral("FormManager::UnRegisterFormInstance"), [&] {
        const QString key = keyOf(frm);
        detail::FormRegistry& forms = registry();
        // A window that is not registered, or that is unregistered a second time, stops here.
        if (!forms.parentKeys.Exist(key))
            return;
        StartForm::RemoveWindowNode(key);
        if (forms.forms.Exist(key))
            forms.forms.Remove(key);
        forms.activationOrder.removeAll(key);
        // The key has already left activationOrder, so the window cannot pick itself; the parent
        // key is read before parentKeys loses it.
        const QString next = prv_NextActiveKey(forms.parentKeys.Item(key).toString());
        SetCurrentActiveForm(next);
        forms.parentKeys.Remove(key);
        // While the main window goes, with its windows inside, nothing comes forward.
        QWidget* target = RegisteredForm(next);
        if (target && FormFrame::isAttached(*target) && !target->window()->isVisible())
            return;
        ActivateLastCurrentActiveForm();
    });
}

void FormManager::RefreshFormCaption(QWidget& frm)
{
    trap(QStringLiteral("FormManager::RefreshFormCaption"), [&] {
        const QString key = keyOf(frm);
        // Compares pointers, so a different widget that carries the same Key does not change the
        // node.
        if (RegisteredForm(key) == &frm)
            StartForm::AddWindowNode(frm.windowTitle(), key);
    });
}

void FormManager::SetFocusFormInstance(const QString& sKey)
{
    trap(QStringLiteral("FormManager::SetFocusFormInstance"), [&] {
        QWidget* form = RegisteredForm(sKey);
        // A disabled window, for example one behind a modal dialog, is not focused.
        if (!form || !form->isEnabled())
            return;
        prv_SetFocusFormInstanceInternal(*form);
    });
}

QString FormManager::GenerateFormUniqueKey()
{
    return trap(QStringLiteral("FormManager::GenerateFormUniqueKey"), [] {
        // For example, a tick count of 123456 gives "key123456".
        return QStringLiteral("key") + QString::number(WinAPIWrapper::GetTickCount());
    });
}

void FormManager::MoveBackGroundForm(int vMenuWidth, int vMenuTop)
{
    frmMain* main = mainForm();
    // Nothing happens while the background window is not loaded.
    if (main && main->backGroundIfLoaded())
        main->backGroundIfLoaded()->MoveForm(vMenuWidth, vMenuTop);
}

void FormManager::RefreshSizeMainForm()
{
    if (frmMain* main = mainForm())
        main->Form_Resize();
}

void FormManager::CorrectFormMaximizePosition(bool)
{
    // RegisteredKeys returns a copy, so the loop is not affected by changes to the registry.
    for (const QString& key : RegisteredKeys()) {
        QWidget* form = RegisteredForm(key);
        if (form && isListWindow(*form) && FormFrame::windowState(*form) == 2)
            RefreshMaximizePosition(*form);
    }
    ActivateLastCurrentActiveForm();
}

void FormManager::RefreshMaximizePosition(QWidget& vFrm)
{
    const QSize background = FormFrame::backgroundSize();
    // Puts the window at the viewport's origin with the viewport's size in twips; without a
    // background window the size is empty.
    WinAPIWrapper::SetWindowPosition(vFrm, 0, 0, background.width(), background.height(), false);
}

void FormManager::SetCurrentActiveForm(const QString& vKey)
{
    detail::FormRegistry& forms = registry();
    // The key is stored even when it is blank, but only a non-blank key enters activationOrder.
    forms.currentActiveKey = vKey;
    if (vKey.trimmed().isEmpty())
        return;
    // The key moves to the end, so each key appears once and the newest comes last.
    forms.activationOrder.removeAll(vKey);
    forms.activationOrder.append(vKey);
}

void FormManager::ActivateLastCurrentActiveForm()
{
    SetFocusFormInstance(registry().currentActiveKey);
}

QWidget* FormManager::RegisteredForm(const QString& sKey)
{
    const CollectionW& forms = registry().forms;
    // A blank key, an unknown key and a destroyed widget all give nullptr.
    if (sKey.trimmed().isEmpty() || !forms.Exist(sKey))
        return nullptr;
    const auto handle = forms.Item(sKey).toObject<FormHandle>();
    return handle ? handle->form.data() : nullptr;
}

QStringList FormManager::RegisteredKeys()
{
    return registry().forms.Keys();
}

QString FormManager::CurrentActiveFormKey()
{
    return registry().currentActiveKey;
}

bool FormManager::QueryUnloadAllForms()
{
    // Held through QPointer, so a window destroyed by a later question is skipped when
    // UnloadCancelled is sent.
    QList<QPointer<QWidget>> asked;
    for (const QString& key : RegisteredKeys()) {
        QWidget* form = RegisteredForm(key);
        if (!form)
            continue;
        if (!prv_QueryUnloadForm(*form)) {
            // The exit stops: the windows asked before forget their answers.
            for (const QPointer<QWidget>& window : std::as_const(asked)) {
                // Only windows that declare the UnloadCancelled() slot are told.
                if (window && window->metaObject()->indexOfMethod("UnloadCancelled()") >= 0)
                    QMetaObject::invokeMethod(window, "UnloadCancelled", Qt::DirectConnection);
            }
            return false;
        }
        asked.append(form);
    }
    return true;
}

bool FormManager::UnloadAllForms(bool bForce)
{
    // Every question comes first: a Cancel at any of them leaves every window open.
    if (!bForce && !QueryUnloadAllForms())
        return false;
    // With bForce set, a refusal is passed over and the loop goes on to the next key.
    for (const QString& key : RegisteredKeys()) {
        if (!prv_UnloadForm(key) && !bForce)
            return false;
    }
    // The registry is emptied even when bForce let some windows stay open.
    registry().forms.Clear();
    registry().parentKeys.Clear();
    registry().activationOrder.clear();
    return true;
}

void FormManager::ShowModalForm(QWidget& frm)
{
    try {
        Dialogs::instance().exec(frm);
    } catch (...) {
        // Any exception is caught, and its description is read from the current error before the
        // error is raised again.
        Common::SaveLastError(currentDescription(),
                              QStringLiteral("GlobalFunctions::prv_ShowModalForm"));
        Common::RaiseError();
    }
}

void FormManager::ShowNonModalFormAsModal(QWidget& frm)
{
    // The caller waits in a local event loop while timers and the other windows keep
    // working; with a modal window up the window could not be reached, so it goes modal.
    try {
        // When wait fails, the window is shown modally instead; a failure there is swallowed.
        Dialogs::instance().wait(frm);
    } catch (...) {
        try {
            ShowModalForm(frm);
        } catch (...) {
        }
    }
    // Reached on every path, so the collection is empty whether or not the window failed.
    Common::ClearErrorCollection();
}

} // namespace kv
