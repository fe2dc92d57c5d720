#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QTimer;

namespace kv {

class TreeExplorer;

/// The start form: the navigation panel on the left of the main window, with the menu
/// bar (password change, quit, administration and development lists, documentation,
/// about) and the navigation tree.
///
/// The runtime core calls it by member name. Its load runs once, at the first of
/// Form_Load() and its showing, so after the login. Closing it ends the program.
class frmStartForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString ClassName READ ClassName CONSTANT)

public:
    explicit frmStartForm(QWidget* parent = nullptr);
    ~frmStartForm() override;

    /// Always "Start Form": the settings section of its placement.
    QString ClassName() const { return QStringLiteral("Start Form"); }

    /// The load steps; they run once, later calls do nothing.
    Q_INVOKABLE void Form_Load();
    /// Ends the program at once.
    Q_INVOKABLE void Shoutdown();
    Q_INVOKABLE void AddWindowNode(const QString& sCaption, const QString& sKey);
    /// Ignores every failure.
    Q_INVOKABLE void RemoveWindowNode(const QString& sKey);
    /// The tree's selection follows the active window.
    Q_INVOKABLE void SelectWindowNode(const QString& sKey);
    /// The program's task-list title.
    Q_INVOKABLE void SetApplicationTitle(const QString& sTitle);
    /// The navigation tree, an INavigationTree.
    Q_INVOKABLE QObject* navigationTree() const;

    TreeExplorer& treeExplorer() const { return *m_treeExplorer; }
    QMenuBar& menuBar() const { return *m_menuBar; }
    /// The menu or menu item of that name ("mnUsers", "mnAdmin", ...); nullptr when none.
    QAction* menuAction(const QString& name) const;
    QTimer& forceShoutdownTimer() const { return *m_forceShoutdownTimer; }

    /// The tick of the force-shutdown timer: ends the program once a forced shutdown was
    /// requested.
    void ForceShoutdownTimer_Timer();
    /// F10, in the window that holds the form: the keyboard goes to the first menu of the
    /// menu bar that can be used.
    void prv_ActivateMenuBar();

    /// The designed size, or the stored placement once loaded: what a panel holding the
    /// form starts with.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct MenuItem;
    static const MenuItem Menus[];

    void prv_BuildMenus();
    void prv_Connect(QAction* action, const MenuItem& item);
    void Form_Resize();
    void Form_Unload();
    void prv_LocalizeMenu();
    void prv_ShowAdministrationMenus();

    void mnChangePassword_Click();
    void mnQuit_Click();
    void prv_OpenList(const QString& sClassViewName, const QString& sClassName);
    void mnRolePermissions_Click();
    void mnCalculateCRC_Click();
    void mnReloadMetaData_Click();
    void mnSystemDocumentation_Click();
    void mnAbout_Click();
    void TreeExplorer_ClickCustomMenu();

    QMenuBar* m_menuBar;
    QFrame* m_frame;
    TreeExplorer* m_treeExplorer;
    QTimer* m_forceShoutdownTimer;
    QSize m_placedSize;
    bool m_loaded = false;
    bool m_unloaded = false;
};

} // namespace kv
