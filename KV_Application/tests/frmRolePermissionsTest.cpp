/*
 * Tests the role-rights window on the demo database that the shell fixture builds. One test reads
 * the target tree and the access-type check boxes after loading; the other ticks and unticks one
 * box and counts the Permission rows of a freshly inserted role. The fixture's own setup must run
 * first, because it creates the database and the data service that the script and the insert use.
 * Rights are read back through the fixture's scalar query, so every expectation compares a count
 * given as text.
 */
#include "ShellFixture.h"

#include "DatabaseSetup.h"
#include "frmRolePermissions.h"

#include <DataService.h>

#include <QCheckBox>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::ShellFixture;

class frmRolePermissionsTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The demo's script gives the enumerations their Russian names.
        DatabaseSetup::Run();
        // The inserted role starts with no Permission rows here, so every row the tests count
        // comes from ticking boxes in the window.
        m_dataService->ExecuteSQL(
            QStringLiteral("INSERT INTO RoleInfo (Name, Enabled, PermissionsControl) "
                           "VALUES ('Кладовщики', 1, 0)"));
    }

    /// Every target of the list as "caption = type:name".
    static QStringList targets(const frmRolePermissions& form)
    {
        // The top-level items are groups and are not listed themselves; targets are their
        // children, with the type under UserRole and the name under UserRole + 1, giving for
        // example "Заказ = 1:SalesOrder".
        const auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("tvTargets"));
        QStringList shown;
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            const QTreeWidgetItem* group = tree->topLevelItem(g);
            for (int i = 0; i < group->childCount(); ++i) {
                const QTreeWidgetItem* item = group->child(i);
                shown << QStringLiteral("%1 = %2:%3")
                             .arg(item->text(0))
                             .arg(item->data(0, Qt::UserRole).toInt())
                             .arg(item->data(0, Qt::UserRole + 1).toString());
            }
        }
        return shown;
    }

    QString rights(const char* condition)
    {
        // The condition is appended after AND, so "1 = 1" counts every Permission row of the
        // inserted role.
        return scalar(QStringLiteral("SELECT count(*) FROM Permission INNER JOIN RoleInfo ON "
                                     "RoleInfo.ID = Permission.Role WHERE RoleInfo.Name = "
                                     "'Кладовщики' AND ") +
                      QLatin1String(condition));
    }
};

TEST_F(frmRolePermissionsTest, TargetsReadByTheirCaptionsAndAccessTypesByTheirNames)
{
    frmRolePermissions form;
    form.Form_Load();

    const QStringList shown = targets(form);
    for (const char* expected :
         {"Заказ = 1:SalesOrder", "Заказы = 2:SalesOrderList",
          "Документы > Заказы = 2:SalesOrderList", "Журнал событий = 2:SystemEventList"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << shown.join(u'\n').toStdString();
    }
    // Each caption must consist only of Cyrillic letters and spaces.
    static const QRegularExpression cyrillic(QStringLiteral("^[А-Яа-яЁё ]+$"));
    for (int type = 1; type <= 6; ++type) {
        const QCheckBox* box = form.accessBox(type);
        ASSERT_NE(box, nullptr) << type;
        EXPECT_TRUE(cyrillic.match(box->text()).hasMatch()) << box->text().toStdString();
        // Rejects the placeholder prefix, which would also pass the Cyrillic check.
        EXPECT_FALSE(box->text().startsWith(QStringLiteral("Тип доступа")))
            << box->text().toStdString();
    }
    EXPECT_TRUE(m_dialogs.windows().isEmpty());
}

TEST_F(frmRolePermissionsTest, ATickGrantsTheRightAndTakingItAwayKeepsTheRowDisabled)
{
    frmRolePermissions form;
    form.Form_Load();
    ASSERT_TRUE(form.selectRole(QStringLiteral("Кладовщики")));
    ASSERT_TRUE(form.selectTarget(2, QStringLiteral("SalesOrderList")));
    QCheckBox* view = form.accessBox(6);
    ASSERT_TRUE(view->isEnabled());
    EXPECT_FALSE(view->isChecked());

    // Ticking writes the row at once, with no separate save step.
    view->setChecked(true);
    EXPECT_EQ(rights("TargetName = 'SalesOrderList' AND TargetType = 2 AND AccessType = 6 "
                     "AND Permission.Enabled = 1"),
              "1");

    // Unticking keeps the row and sets its Enabled to 0: the count of enabled rows drops to 0
    // while one row with AccessType 6 remains.
    view->setChecked(false);
    EXPECT_EQ(rights("Permission.Enabled = 1"), "0");
    EXPECT_EQ(rights("AccessType = 6"), "1");

    // Ticking again reuses that same row, so the role still has exactly one row in all.
    view->setChecked(true);
    EXPECT_EQ(rights("AccessType = 6 AND Permission.Enabled = 1"), "1");
    EXPECT_EQ(rights("1 = 1"), "1");

    // Another target and another role show their own rights.
    ASSERT_TRUE(form.selectTarget(1, QStringLiteral("SalesOrder")));
    // The box follows the selected target and role: it clears for SalesOrder, comes back for
    // SalesOrderList and clears again for Administrators.
    EXPECT_FALSE(view->isChecked());
    ASSERT_TRUE(form.selectTarget(2, QStringLiteral("SalesOrderList")));
    EXPECT_TRUE(view->isChecked());
    ASSERT_TRUE(form.selectRole(QStringLiteral("Administrators")));
    EXPECT_FALSE(view->isChecked());
    EXPECT_TRUE(m_dialogs.windows().isEmpty());
}

} // namespace
} // namespace kv
