#pragma once

#include <QString>

class QWidget;

namespace kv {

class INavigationTree;

/// Late-bound calls on the shell's start form (the system reference "StartForm"), which
/// the runtime core knows only by its members' names.
class StartForm
{
public:
    /// The published start form, or nullptr.
    static QWidget* current();
    /// Its navigation tree, or nullptr when it offers none.
    static INavigationTree* navigationTree(QWidget& startForm);
    /// Rebuilds the navigation tree of the published start form, if any.
    static void LoadNavigationTree();
    /// Raises error 438 when the start form lacks the member; does nothing without one.
    static void AddWindowNode(const QString& sCaption, const QString& sKey);
    /// Ignores every failure.
    static void RemoveWindowNode(const QString& sKey);
    /// Selects the node of a window in the tree; ignores every failure.
    static void SelectWindowNode(const QString& sKey);
    static void SetApplicationTitle(QWidget& startForm, const QString& sTitle);
    /// Ends the program through the start form.
    static void Shoutdown(QWidget& startForm);
};

} // namespace kv
