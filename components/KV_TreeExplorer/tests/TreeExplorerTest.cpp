/*
 * Tests TreeExplorer against real metadata. The fixture writes a temporary start folder holding a
 * copy of the system metadata from KV_SYSTEM_XML and an application folder holding a small
 * "Default" menu, points Common's system values at both folders, and publishes a DataService on a
 * temporary database together with an initialized MetaData. ScriptedDialogs captures error windows
 * so that tests can count them. List windows are found as visible top-level frmDictionaryList
 * widgets, and TearDown deletes any that are still open before it resets the shared state.
 */
#include "TreeExplorer.h"

#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "TempSettings.h"

#include <CollectionW.h>
#include <Common.h>
#include <DataService.h>
#include <Error.h>
#include <FormManager.h>
#include <GroupView.h>
#include <MetaData.h>
#include <MetaDataRecords.h>
#include <frmDictionaryList.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <QImage>
#include <QStyle>

#include <gtest/gtest.h>

namespace kv {
namespace {

// The Sales folder has three leaves: a list with a working view, a custom operation carrying an
// extra Period parameter, and a list naming a view that the activation error test needs to fail.
const char* ApplicationXml = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaStorage>
  <Settings>
    <Setting Name="CRC" Value=""/>
  </Settings>
  <Strings/>
  <Menus>
    <Menu Name="Default">
      <Item Name="Sales" Caption="Sales">
        <Item Name="Users" Caption="People..." Operation="OpenList" ClassViewName="UserList" ClassName="UserInfo"/>
        <Item Name="Report" Caption="Monthly report" Operation="PrintReport" Period="Month"/>
        <Item Name="Missing" Caption="Broken list..." Operation="OpenList" ClassViewName="NoSuchView" ClassName="Nothing"/>
      </Item>
    </Menu>
  </Menus>
  <Classes/>
  <ClassViews/>
  <Reports/>
  <PrintForms/>
</MetaStorage>
)xml";

// Expected list titles end with this postfix; for example "Users" plus " (list)" gives "Users
// (list)".
const char* LocalizationXml = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaStorage>
  <Strings>
    <String Name="ListFormPostfix" Value=" (list)"/>
  </Strings>
</MetaStorage>
)xml";

// Creates any missing parent folders and truncates existing files, so a test can rewrite
// Information.xml in place. A failed ASSERT returns only from this helper.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

class TreeExplorerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // State from an earlier test is reset before anything is built.
        Common::resetForTests();
        MetaData::resetForTests();
        ASSERT_TRUE(m_dir.isValid());
        const QString start = m_dir.filePath(QStringLiteral("start"));
        const QString app = m_dir.filePath(QStringLiteral("app"));
        QDir().mkpath(start + QStringLiteral("/metadata"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SYSTEM_XML),
                                start + QStringLiteral("/metadata/System.xml")));
        writeFile(app + QStringLiteral("/metadata/Information.xml"), ApplicationXml);
        writeFile(app + QStringLiteral("/metadata/Localization.xml"), LocalizationXml);
        Common::setSystemValue(QStringLiteral("StartPath"), start);
        Common::setSystemValue(QStringLiteral("ApplicationPath"), app);
        Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("TreeTests"));
        Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
        m_dataService->setConnectionString(QString(), m_database.connectionString());
        Common::setServiceReference(QStringLiteral("DataService"), m_dataService);
        auto metaData = std::make_shared<MetaData>();
        // MetaData is initialized only after the paths, system values and DataService are in
        // place, and is published afterwards.
        ASSERT_NO_THROW(metaData->Initialize());
        Common::setServiceReference(QStringLiteral("MetaData"), metaData);
    }

    void TearDown() override
    {
        // Windows that are still open are deleted before the shared state they use is reset.
        for (frmDictionaryList* window : openListWindows())
            delete window;
        Common::resetForTests();
        MetaData::resetForTests();
    }

    /// The captions of a node's children, or of the top level.
    static QStringList captions(const QTreeWidget& tree, QTreeWidgetItem* parent = nullptr)
    {
        QStringList texts;
        // A null parent means the top level.
        const int count = parent ? parent->childCount() : tree.topLevelItemCount();
        for (int i = 0; i < count; ++i)
            texts << (parent ? parent->child(i) : tree.topLevelItem(i))->text(0);
        return texts;
    }

    static QList<frmDictionaryList*> openListWindows()
    {
        QList<frmDictionaryList*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only visible windows count, so a hidden window is counted again only once something
            // shows it.
            if (auto* window = qobject_cast<frmDictionaryList*>(widget);
                window && window->isVisible())
                windows << window;
        }
        return windows;
    }

    QTemporaryDir m_dir;
    testing::TempSettings m_settings;
    testing::ScriptedDialogs m_dialogs;
    testing::TempDatabase m_database;
    std::shared_ptr<DataService> m_dataService = std::make_shared<DataService>();
    // Declared last so it is destroyed first, before the DataService and database it uses.
    TreeExplorer m_tree;
};

TEST_F(TreeExplorerTest, LoadShowsTheApplicationMenuThenTheFrameworkMenu)
{
    m_tree.Load();

    // The application's Sales folder comes first, followed by the system menus.
    EXPECT_EQ(captions(m_tree), (QStringList{QStringLiteral("Sales"), QStringLiteral("File"),
                                             QStringLiteral("Administration"),
                                             QStringLiteral("Development"), QStringLiteral("?")}));
    const struct
    {
        QStringList path;
        QStringList children;
    } cases[] = {
        {{"Sales"}, {"People...", "Monthly report", "Broken list..."}},
        {{"File"}, {"Change password...", "Quit"}},
        {{"Help"}, {"System documentation...", "About..."}},
        {{"Sales", "Users"}, {}},
    };
    for (const auto& c : cases) {
        QTreeWidgetItem* node = m_tree.menuNode(c.path);
        ASSERT_NE(node, nullptr) << c.path.join('/').toStdString();
        EXPECT_EQ(captions(m_tree, node), c.children) << c.path.join('/').toStdString();
    }
}

TEST_F(TreeExplorerTest, NodesShowTheStylesStandardIcons)
{
    m_tree.Load();
    m_tree.AddWindowNode(QStringLiteral("Orders - list"), QStringLiteral("K1"));
    // QIcon has no equality, so icons are compared as 16-pixel ARGB images.
    const auto picture = [](const QIcon& icon, QIcon::State state) {
        return icon.pixmap(16, QIcon::Normal, state)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    QStyle* style = m_tree.style();
    const struct
    {
        QTreeWidgetItem* node;
        QStyle::StandardPixmap standard;
        QIcon::State state;
    } cases[] = {
        {m_tree.menuNode({QStringLiteral("Sales")}), QStyle::SP_DirIcon, QIcon::Off},
        // An expanded folder shows the open folder.
        {m_tree.menuNode({QStringLiteral("Sales")}), QStyle::SP_DirIcon, QIcon::On},
        {m_tree.menuNode({QStringLiteral("File"), QStringLiteral("Quit")}), QStyle::SP_FileIcon,
         QIcon::Off},
        {m_tree.windowNode(QStringLiteral("K1")), QStyle::SP_TitleBarNormalButton, QIcon::Off},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.node, nullptr);
        // The expected picture is the style's own full standardIcon, which proves the small
        // pixmaps match it.
        EXPECT_EQ(picture(c.node->icon(0), c.state),
                  picture(style->standardIcon(c.standard), c.state))
            << c.node->text(0).toStdString() << " " << int(c.state);
    }
}

TEST_F(TreeExplorerTest, WindowNodesFollowTheMenuAndSurviveAReload)
{
    m_tree.Load();
    m_tree.AddWindowNode(QStringLiteral("Orders - list"), QStringLiteral("K1"));
    m_tree.AddWindowNode(QStringLiteral("Order 7 - edit"), QStringLiteral("K2"));
    // The keys are K1, K2, k2 and K2 again: case-sensitive keys give three nodes, and the fourth
    // call only renames the K2 node.
    m_tree.AddWindowNode(QStringLiteral("Order 7 - view"), QStringLiteral("k2"));
    m_tree.AddWindowNode(QStringLiteral("Order 7 - edit again"), QStringLiteral("K2"));

    m_tree.Load();

    const QStringList all = captions(m_tree);
    // Five menu nodes plus three window nodes gives 8.
    ASSERT_EQ(all.size(), 8);
    // After the reload the window nodes sit at positions 5 to 7 in their original order; the
    // renamed K2 node keeps its place ahead of k2.
    EXPECT_EQ(all.mid(5),
              (QStringList{QStringLiteral("Orders - list"), QStringLiteral("Order 7 - edit again"),
                           QStringLiteral("Order 7 - view")}));
    ASSERT_NE(m_tree.windowNode(QStringLiteral("K2")), nullptr);
    EXPECT_EQ(m_tree.windowNode(QStringLiteral("K2"))->text(0),
              QStringLiteral("Order 7 - edit again"));
}

TEST_F(TreeExplorerTest, RemoveWindowNodeTakesOnlyThatKeyAndIgnoresUnknownKeys)
{
    // No Load is done, so the top level holds only window nodes.
    m_tree.AddWindowNode(QStringLiteral("A"), QStringLiteral("K1"));
    m_tree.AddWindowNode(QStringLiteral("B"), QStringLiteral("K2"));

    m_tree.RemoveWindowNode(QStringLiteral("K1"));
    // A key already removed and a key never added are both no-ops.
    EXPECT_NO_THROW(m_tree.RemoveWindowNode(QStringLiteral("K1")));
    EXPECT_NO_THROW(m_tree.RemoveWindowNode(QStringLiteral("nobody")));

    EXPECT_EQ(captions(m_tree), QStringList{QStringLiteral("B")});
    EXPECT_EQ(m_tree.windowNode(QStringLiteral("K1")), nullptr);
}

TEST_F(TreeExplorerTest, ActivatingAListItemOpensTheListWindowOfTheClassView)
{
    m_tree.Load();
    const struct
    {
        QStringList path;
        QString view;
        QString className;
        QString title;
    } cases[] = {
        {{"Sales", "Users"}, "UserList", "UserInfo", "Users (list)"},
        {{"Administration", "Roles"}, "RoleList", "RoleInfo", "Roles (list)"},
    };
    for (const auto& c : cases) {
        // Each case activates a leaf list item; the second case is a system menu entry.
        m_tree.activateNode(m_tree.menuNode(c.path));
        const QList<frmDictionaryList*> windows = openListWindows();
        ASSERT_EQ(windows.size(), 1) << c.view.toStdString();
        frmDictionaryList* window = windows.front();
        EXPECT_EQ(window->ClassViewName(), c.view);
        EXPECT_EQ(window->ClassName(), c.className);
        EXPECT_EQ(window->windowTitle(), c.title);
        // The seed rows: Administrator and its role.
        EXPECT_EQ(window->groupView().objectCount(), 1) << c.view.toStdString();
        EXPECT_EQ(FormManager::RegisteredKeys(), QStringList{window->Key()});
        window->close();
        // Flushing deferred deletes lets the closed window delete itself and unregister, so the
        // next case starts with no windows and no keys.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(FormManager::RegisteredKeys().isEmpty());
    }
    // No error dialog was raised by either case.
    EXPECT_TRUE(m_dialogs.windows().isEmpty());
}

TEST_F(TreeExplorerTest, AListAlreadyOpenComesToTheFrontInsteadOfASecondCopy)
{
    m_tree.Load();
    QTreeWidgetItem* users = m_tree.menuNode({QStringLiteral("Sales"), QStringLiteral("Users")});
    m_tree.activateNode(users);
    ASSERT_EQ(openListWindows().size(), 1);
    frmDictionaryList* first = openListWindows().front();
    // The hidden window is still registered with FormManager, so the second activation must find
    // it there.
    first->hide();

    m_tree.activateNode(users);

    // Because openListWindows counts only visible windows, equality with the same pointer shows
    // the old window was shown again and no copy was made.
    EXPECT_EQ(openListWindows(), QList<frmDictionaryList*>{first});
    EXPECT_EQ(FormManager::RegisteredKeys().size(), 1);
    m_tree.SelectWindowNode(first->Key());
    EXPECT_EQ(m_tree.currentItem(), m_tree.windowNode(first->Key()));
}

TEST_F(TreeExplorerTest, AListItemWithAnUnknownViewShowsTheErrorAndLeavesNoWindow)
{
    m_tree.Load();

    m_tree.activateNode(m_tree.menuNode({QStringLiteral("Sales"), QStringLiteral("Missing")}));
    // The failed window was queued for deletion; flushing removes it before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The error reached the user as exactly one dialog.
    EXPECT_EQ(m_dialogs.windows().size(), 1);
    EXPECT_TRUE(openListWindows().isEmpty());
    // Checks every top-level widget, hidden ones included, so a failed window is truly gone and
    // not merely hidden.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<frmDictionaryList*>(widget), nullptr);
}

TEST_F(TreeExplorerTest, OtherItemsAreRaisedAsCustomMenuClicks)
{
    m_tree.Load();
    QList<TMenuItem> clicked;
    QObject::connect(&m_tree, &TreeExplorer::ClickCustomMenu,
                     [&](const Variant& item) { clicked << item.toRecord<TMenuItem>(); });

    m_tree.activateNode(m_tree.menuNode({QStringLiteral("Sales"), QStringLiteral("Report")}));
    m_tree.activateNode(m_tree.menuNode({QStringLiteral("Help"), QStringLiteral("About")}));
    // Sales is a folder, so activating it raises nothing; only the two leaves count.
    m_tree.activateNode(m_tree.menuNode({QStringLiteral("Sales")}));

    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked[0].Operation, QStringLiteral("PrintReport"));
    // The record carries the item's extra parameters, here Period.
    EXPECT_EQ(clicked[0].Parameters->Item(Variant(QStringLiteral("Period"))).toString(),
              QStringLiteral("Month"));
    EXPECT_EQ(clicked[1].Name, QStringLiteral("About"));
    EXPECT_TRUE(openListWindows().isEmpty());
}

TEST_F(TreeExplorerTest, ActivatingAWindowNodeBringsThatWindowForward)
{
    QWidget other;
    other.setProperty("Key", QStringLiteral("K1"));
    QWidget wanted;
    wanted.setProperty("Key", QStringLiteral("K2"));
    // Plain widgets stand for forms; FormManager finds each by its Key property.
    FormManager::RegisterFormInstance(other);
    FormManager::RegisterFormInstance(wanted);
    m_tree.AddWindowNode(QStringLiteral("Other"), QStringLiteral("K1"));
    m_tree.AddWindowNode(QStringLiteral("Wanted"), QStringLiteral("K2"));

    m_tree.activateNode(m_tree.windowNode(QStringLiteral("K2")));

    // Only the focused form is shown; the other one stays hidden.
    EXPECT_TRUE(wanted.isVisible());
    EXPECT_FALSE(other.isVisible());
}

TEST_F(TreeExplorerTest, LoadFailsWithoutMetadataOrWithoutADefaultMenu)
{
    // Without a MetaData reference, Load raises.
    Common::setServiceReference(QStringLiteral("MetaData"), nullptr);
    EXPECT_THROW(m_tree.Load(), Error);

    writeFile(m_dir.filePath(QStringLiteral("app/metadata/Information.xml")),
              QByteArray(ApplicationXml).replace("Name=\"Default\"", "Name=\"Other\""));
    auto metaData = std::make_shared<MetaData>();
    metaData->Initialize();
    Common::setServiceReference(QStringLiteral("MetaData"), metaData);
    EXPECT_THROW(m_tree.Load(), Error);
}

TEST_F(TreeExplorerTest, ReleaseEmptiesTheTreeAndClosesItsListWindows)
{
    m_tree.Load();
    m_tree.AddWindowNode(QStringLiteral("A"), QStringLiteral("K1"));
    // Created through the tree so it is tracked, then opened directly, bypassing activateNode.
    QPointer<QWidget> window = m_tree.NewListWindow(QStringLiteral("RoleInfo"));
    ASSERT_TRUE(QMetaObject::invokeMethod(
        window, "OpenForm", Qt::DirectConnection, Q_ARG(QString, QStringLiteral("RoleList")),
        Q_ARG(QString, QStringLiteral("RoleInfo")), Q_ARG(QString, QString())));
    ASSERT_TRUE(window->isVisible());

    m_tree.Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(m_tree.topLevelItemCount(), 0);
    // The null QPointer shows that Release closed the window and the window deleted itself.
    EXPECT_TRUE(window.isNull());
}

} // namespace
} // namespace kv
