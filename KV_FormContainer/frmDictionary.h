#pragma once

#include "kv_formcontainer_export.h"

#include <Variant.h>

#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QTabWidget;

namespace kv {

class GroupView;
class ObjectEdit;

/// The edit window: one object created, edited or viewed in an ObjectEdit panel, with one
/// tab per detail of the class listing the detail objects of this object. Editing takes
/// the object's lock and falls back to viewing when another session holds it. Saving
/// reloads the detail lists and tells the list windows of the class. It deletes itself
/// when closed.
///
/// Keys: Ctrl+S save, Ctrl+R save and close, Ctrl+Q and Escape close (asking about
/// unsaved changes), Ctrl+W close without saving, Ctrl+P print, Ctrl+Shift+P preview,
/// Ctrl+PgDown and Ctrl+PgUp the next and previous tab.
class KV_FORMCONTAINER_EXPORT frmDictionary : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Key READ Key)
    Q_PROPERTY(QString ClassName READ ClassName)

public:
    explicit frmDictionary(QWidget* parent = nullptr);
    ~frmDictionary() override;

    /// A new object; lHeadID (may be missing) is the head object of a detail.
    Q_INVOKABLE void OpenForCreate(const QString& sClassName, const kv::Variant& lHeadID,
                                   const QString& sInheritCaption, const QString& sParentFormKey);
    Q_INVOKABLE void OpenForEdit(const kv::Variant& vID, const QString& sClassName,
                                 const QString& sInheritCaption, const QString& sParentFormKey);
    Q_INVOKABLE void OpenForView(const kv::Variant& vID, const QString& sClassName,
                                 const QString& sInheritCaption, const QString& sParentFormKey);
    Q_INVOKABLE QString ClassName() const;
    /// Unique, made on first read and kept.
    QString Key() const;
    /// The object's identifier; Null for a new object until its first save.
    Variant ID() const;

    /// Asks about unsaved changes before the program closes every window: false when the
    /// user cancels (or a save on "Yes" fails). The answer holds for the closing that
    /// follows, until UnloadCancelled.
    Q_INVOKABLE bool QueryUnload();
    /// The closing of every window stopped after this window was asked.
    Q_INVOKABLE void UnloadCancelled();
    /// While an opening method runs.
    bool isOpening() const;
    /// The window that shows or is opening the object vID of sClassName; nullptr when none.
    static frmDictionary* OpenWindowOf(const QString& sClassName, const Variant& vID);

    /// The container that made the window; detail windows are opened through it.
    std::shared_ptr<QObject> m_IContainer;

    ObjectEdit& objectEdit() const;
    QTabWidget& tabs() const;
    /// The detail list of tab index + 1; nullptr when there is none.
    GroupView* detailList(int index) const;
    int detailCount() const;
    /// A menu item by its name ("mnSave", "mnCloseWSave", "mnAdd", ...).
    QAction* menuItem(const QString& name) const;
    QMenu& actionMenu() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
