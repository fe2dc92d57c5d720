#pragma once

#include "kv_treeexplorer_export.h"

#include <INavigationTree.h>
#include <Variant.h>

#include <QTreeWidget>

#include <memory>

namespace kv {

/// The navigation tree of the start form: the items of the metadata's "Default" menu, then
/// one node per open window.
///
/// Activating (double click, Enter) a menu item that names a class view (parameter
/// ClassViewName, with ClassName) opens a list window on it, or brings the one already
/// open to the front; a window node brings its
/// window forward; any other menu item is raised as ClickCustomMenu with the TMenuItem
/// record. Failures of an activation are shown in the error window.
class KV_TREEEXPLORER_EXPORT TreeExplorer : public QTreeWidget, public INavigationTree
{
    Q_OBJECT

public:
    /// Where a node came from, kept in the node's data under NodeRole.
    enum NodeKind { MenuNode = 1, WindowNode = 2 };
    static constexpr int NodeRole = Qt::UserRole + 1;
    /// The menu item's Name, or the window's key.
    static constexpr int NameRole = Qt::UserRole + 2;

    explicit TreeExplorer(QWidget* parent = nullptr);
    ~TreeExplorer() override;

    /// Rebuilds the menu nodes from the published metadata; window nodes stay, after them.
    /// Raises when the metadata has no "Default" menu.
    Q_INVOKABLE void Load() override;
    /// A second node for a key replaces the caption of the first.
    Q_INVOKABLE void AddWindowNode(const QString& caption, const QString& key) override;
    Q_INVOKABLE void RemoveWindowNode(const QString& key) override;
    /// A new list window of the form container ("KV_FormContainer.Container"), on which
    /// OpenForm(class view name, class name) can be called. It deletes itself when closed.
    Q_INVOKABLE QWidget* NewListWindow(const QString& name) override;
    /// Brings the open list window of the class view to the front, or opens a new one.
    /// Raises what the opening raises; a window that failed to open is not left behind.
    Q_INVOKABLE QWidget* OpenListWindow(const QString& classViewName, const QString& className);
    /// Makes the node of a window key the current one; an unknown key does nothing.
    Q_INVOKABLE void SelectWindowNode(const QString& key);
    /// Drops every node and closes the list windows this tree made.
    Q_INVOKABLE void Release() override;

    /// The node of a window key; nullptr when there is none.
    QTreeWidgetItem* windowNode(const QString& key) const;
    /// The node of a menu item, found by the Names from the top level down.
    QTreeWidgetItem* menuNode(const QStringList& path) const;
    /// The open list window of a class view; nullptr when there is none.
    QWidget* openListWindow(const QString& classViewName) const;
    /// What double click and Enter do on node.
    void activateNode(QTreeWidgetItem* node);

signals:
    /// A menu item the tree does not act on itself; item holds its TMenuItem.
    void ClickCustomMenu(const kv::Variant& item);

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
