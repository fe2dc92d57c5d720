#pragma once

#include "kv_formcontainer_export.h"

#include <EFilterAction.h>
#include <EGroupViewPopupObject.h>
#include <Variant.h>

#include <QWidget>

#include <memory>

class QAction;
class QMenu;

namespace kv {

class GroupView;

/// The list window: one class view in a GroupView, inside the background window. It
/// checks the view right, adds, edits, views and deletes objects through its container,
/// runs the filter dialogs of the filter component, offers its actions in a pop-up menu,
/// reloads a row when an edit window of its class saves it, and remembers its place.
/// It deletes itself when closed.
class KV_FORMCONTAINER_EXPORT frmDictionaryList : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Key READ Key)
    Q_PROPERTY(QString ClassName READ ClassName)
    Q_PROPERTY(QString ClassViewName READ ClassViewName)

public:
    explicit frmDictionaryList(QWidget* parent = nullptr);
    ~frmDictionaryList() override;

    /// Opens the class view: checks the view right (a refusal raises
    /// "ErrorMessageAccessDenide"), registers the window, loads the rows and shows it. A
    /// first load the user cancels (the filter dialog at start) unloads the window.
    Q_INVOKABLE void OpenForm(const QString& sClassViewName, const QString& sClassName,
                              const QString& sParentFormKey = QString());
    Q_INVOKABLE QString ClassName() const;
    QString ClassViewName() const;
    /// Unique, made on first read and kept.
    QString Key() const;

    /// The container that made the window; requests to add, edit and delete go to it.
    std::shared_ptr<QObject> m_IContainer;

    GroupView& groupView() const;
    /// The pop-up menu of the actions.
    QMenu& actionMenu() const;
    /// A menu item by its name ("mnAdd", "mnSetFilter", "nmShowIDs", "mnCustom1", ...).
    QAction* menuItem(const QString& name) const;
    /// Runs a filter action as the list's request would; returns bCancel.
    bool filterAction(EFilterAction action);
    /// The once-a-second refit of a maximised window.
    void Timer1_Timer();

Q_SIGNALS:
    /// A custom menu item was chosen; name is its tag (the custom menu's Name).
    void CustomMenuClick(const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
