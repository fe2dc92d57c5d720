#pragma once

#include <Variant.h>

#include <QString>

class QWidget;

namespace kv {

/// ProgID of the framework's own form container.
inline constexpr char FormContainerProgId[] = "KV_FormContainer.Container";

/// Makes and opens the list and edit windows, and deletes objects of a list, without the
/// caller knowing the window classes. Windows made by a container route their own
/// requests back through it, so an application can put a container of its own in place.
///
/// Windows are QWidgets with the invokable members OpenForm (list), OpenForCreate /
/// OpenForEdit / OpenForView (edit), ClassName and Key. Each operation raises with the
/// source "Container::" + its name.
class IFormContainer
{
public:
    virtual ~IFormContainer() = default;

    /// Opens frmCli for a new object of sClassName (lHeadID: the head object of a detail,
    /// may be missing) and shows it.
    virtual void OpenNewObjectForm(QWidget*& frmCli, const QString& sClassName,
                                   const Variant& lHeadID, const QString& sInheritCaption,
                                   const QString& sParentFormKey) = 0;
    /// Opens frmCli on object vID for editing, or for viewing when bReadOnly, and shows it.
    /// A Null or non-numeric vID does nothing.
    virtual void OpenEditObjectForm(const Variant& vID, QWidget*& frmCli, const QString& sClassName,
                                    bool bReadOnly, const QString& sInheritCaption,
                                    const QString& sParentFormKey) = 0;
    /// A new, not yet opened window: FormType 0 (Edit) an edit window, 1 (List) a list
    /// window; anything else raises. sClassName is not used. The caller owns the window
    /// until it is opened; an opened window deletes itself when closed.
    virtual QWidget* GetClassForm(const QString& sClassName, const Variant& FormType) = 0;
    /// Asks, then deletes the object of the current row of the list control GroupView
    /// (a kv::GroupView) and removes its row. vID is not used.
    virtual void DeleteObject(QWidget*& GroupView, const Variant& vID) = 0;
};

} // namespace kv
