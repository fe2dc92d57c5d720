#pragma once

#include "kv_systemdata_export.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace kv {

/// Registers, announces, focuses and places the framework's windows, and shows windows
/// modally. Global class: every member is static and shares one process-wide state.
///
/// A registered window is a widget with the string properties Key (unique, from
/// GenerateFormUniqueKey) and ClassName; its caption is the window title. Attached
/// windows live in sub-windows of the background window; their placement is that of the
/// sub-window. List windows are recognised by their class name "frmDictionaryList".
class KV_SYSTEMDATA_EXPORT FormManager
{
public:
    /// Makes frm a sub-window of the background window, keeping its position.
    static void AttachForm(QWidget& frm);
    /// Registers frm under its Key with the key of the window that opened it, and adds
    /// its node to the start form's navigation tree. A Key already registered raises the
    /// duplicate-key error of CollectionW.
    static void RegisterFormInstance(QWidget& frm, bool bDoAttach = false,
                                     const QString& vParentKey = QString());
    /// Removes frm (nothing happens when it is not registered), removes its node and
    /// focuses the window that opened it, or, when that one is gone or there was none,
    /// the window active last.
    static void UnRegisterFormInstance(QWidget& frm);
    /// Gives the node of the registered frm its current caption; an unregistered window is
    /// left alone.
    static void RefreshFormCaption(QWidget& frm);
    /// Restores, shows, focuses and raises the registered, enabled window of sKey; an
    /// unknown key does nothing.
    static void SetFocusFormInstance(const QString& sKey);
    /// "key" followed by the tick count: two windows made within one tick share a key.
    static QString GenerateFormUniqueKey();
    /// The main window's layout keeps the background beside the start form; this only
    /// empties the error collection.
    static void MoveBackGroundForm(int vMenuWidth, int vMenuTop);
    /// Runs the main window's resize handling.
    static void RefreshSizeMainForm();
    /// Refits every maximised list window to the background, then focuses the remembered
    /// window. The argument has no effect.
    static void CorrectFormMaximizePosition(bool bCheckBG = false);
    /// Makes frm fill the background window exactly.
    static void RefreshMaximizePosition(QWidget& vFrm);
    static void SetCurrentActiveForm(const QString& vKey);
    static void ActivateLastCurrentActiveForm();

    /// The registered window of sKey, or nullptr.
    static QWidget* RegisteredForm(const QString& sKey);
    /// The keys of the registered windows, in registration order.
    static QStringList RegisteredKeys();
    static QString CurrentActiveFormKey();
    /// Asks every registered window that has the slot bool QueryUnload() whether it may
    /// close (an edit window asks about its unsaved changes); false at the first refusal,
    /// after telling the windows asked before through their slot UnloadCancelled().
    static bool QueryUnloadAllForms();
    /// Closes every registered window; false as soon as one refuses to close unless
    /// bForce is set, and without bForce every window is asked first (QueryUnloadAllForms)
    /// so that a refusal closes none. Empties the registry when all are done.
    static bool UnloadAllForms(bool bForce);

    /// Shows frm modally; a failure is saved as the last error with the source
    /// "GlobalFunctions::prv_ShowModalForm" and raised.
    static void ShowModalForm(QWidget& frm);
    /// Shows frm so that it behaves modally while timers and other windows keep running;
    /// falls back to ShowModalForm, never raises, and empties the error collection
    /// afterwards.
    static void ShowNonModalFormAsModal(QWidget& frm);
};

} // namespace kv
