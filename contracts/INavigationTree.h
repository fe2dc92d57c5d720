#pragma once

#include <QString>

class QWidget;

namespace kv {

/// The navigation tree of the start form: the application's menu tree plus one node per
/// open window.
class INavigationTree
{
public:
    virtual ~INavigationTree() = default;

    /// (Re)builds the tree from the current metadata.
    virtual void Load() = 0;
    virtual void AddWindowNode(const QString& caption, const QString& key) = 0;
    /// Removes the node of key; an unknown key is not an error.
    virtual void RemoveWindowNode(const QString& key) = 0;
    /// A new list window on which OpenForm(class view name, class name) can be called.
    virtual QWidget* NewListWindow(const QString& name) = 0;
    /// Called once when the start form unloads.
    virtual void Release() = 0;
};

} // namespace kv
