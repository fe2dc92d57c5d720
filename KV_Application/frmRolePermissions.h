#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

/// Gives roles their rights without typing internal names: the administrator picks a
/// role, then a class, class view, report or menu item by its caption, and ticks the
/// access types by their names. Each tick is stored at once; taking a tick away disables
/// the right and keeps its restriction for a later tick.
class frmRolePermissions : public QDialog
{
    Q_OBJECT

public:
    explicit frmRolePermissions(QWidget* parent = nullptr);
    ~frmRolePermissions() override;

    /// Fills the roles, the targets and the access types.
    void Form_Load();

    /// Selects the role named name; false when there is none.
    bool selectRole(const QString& name);
    /// Selects the target stored under name with the given target type (1 class, 2 class
    /// view, 3 report); false when the list has none.
    bool selectTarget(int targetType, const QString& name);
    /// The check box of an access type (1 to 6), or nullptr.
    QCheckBox* accessBox(int accessType) const;

private:
    void prv_LoadRoles();
    void prv_LoadTargets();
    void prv_LoadAccessTypes();
    void prv_LoadGrants();
    void prv_ShowTargetAccess();
    void prv_FilterTargets(const QString& text);
    void prv_SetAccess(int accessType, bool granted);
    void prv_MarkTargets();
    QTreeWidgetItem* prv_CurrentTarget() const;

    QComboBox* m_cboRole;
    QLineEdit* m_txtFind;
    QTreeWidget* m_tvTargets;
    QLabel* m_lblAccess;
    QList<QCheckBox*> m_accessBoxes;
    /// The enabled access types of the role, per "type|name" of a target.
    QMap<QString, QList<int>> m_grants;
    bool m_loading = false;
};

} // namespace kv
