/*
 * Builds the navigation tree from two sources: menu nodes come from the metadata's "Default" menu,
 * built recursively, and each node carries its TMenuItem record; window nodes are top-level nodes
 * keyed by a string. A node's kind and name sit in custom data roles, so windowNode and menuNode
 * find nodes by comparing those roles, never captions. Activation dispatches on the kind: a window
 * node focuses its form through FormManager, a leaf menu item with a ClassViewName opens or reuses
 * a list window, and any other leaf raises ClickCustomMenu. Private holds the icons, made once in
 * the constructor, and guarded pointers to the list windows this tree created, which Release
 * closes.
 */
#include "TreeExplorer.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <FormManager.h>
#include <IFormContainer.h>
#include <MetaData.h>
#include <MetaDataRecords.h>

#include <QHeaderView>
#include <QPointer>
#include <QStyle>

#include <optional>

namespace kv {

namespace {

// Name of the menu that Load asks the metadata for.
const QString DefaultMenu = QStringLiteral("Default");
/// TFormType List.
constexpr int ListFormType = 1;

// Returns the named parameter as trimmed text. A null Parameters collection and an absent key both
// give an empty string, so callers only test isEmpty.
QString parameter(const TMenuItem& item, const QString& name)
{
    if (!item.Parameters || !item.Parameters->Exist(Variant(name)))
        return {};
    return item.Parameters->Item(Variant(name)).toString().trimmed();
}

// Only ClassViewName decides; an item with ClassViewName but no ClassName still opens a list, with
// an empty class name.
bool opensList(const TMenuItem& item)
{
    return !parameter(item, QStringLiteral("ClassViewName")).isEmpty();
}

void addMenuItems(QTreeWidgetItem* parent, QTreeWidget* tree, const CollectionW& items,
                  const QIcon& folderIcon, const QIcon& leafIcon);

// The whole record is stored under Qt::UserRole so that activateNode can later pass it to
// ClickCustomMenu. Only an item with at least one child gets the folder icon; an empty Items
// collection counts as a leaf.
QTreeWidgetItem* newMenuNode(const TMenuItem& item, const QIcon& folderIcon, const QIcon& leafIcon)
{
    auto* node = new QTreeWidgetItem(QStringList(item.Caption));
    node->setData(0, TreeExplorer::NodeRole, TreeExplorer::MenuNode);
    node->setData(0, TreeExplorer::NameRole, item.Name);
    node->setData(0, Qt::UserRole, QVariant::fromValue(Variant::fromRecord(item)));
    const bool folder = item.Items && item.Items->Count() > 0;
    node->setIcon(0, folder ? folderIcon : leafIcon);
    return node;
}

// Each node is attached to parent, or to the top level when parent is null, before its own
// children are added, so the tree mirrors the menu's nesting depth-first and in collection order.
void addMenuItems(QTreeWidgetItem* parent, QTreeWidget* tree, const CollectionW& items,
                  const QIcon& folderIcon, const QIcon& leafIcon)
{
    for (const Variant& value : items) {
        const TMenuItem& item = value.toRecord<TMenuItem>();
        QTreeWidgetItem* node = newMenuNode(item, folderIcon, leafIcon);
        if (parent)
            parent->addChild(node);
        else
            tree->addTopLevelItem(node);
        if (item.Items)
            addMenuItems(node, tree, *item.Items, folderIcon, leafIcon);
    }
}

int kindOf(const QTreeWidgetItem* node)
{
    // A null node yields 0, which matches neither kind, so lookups and activateNode need no
    // separate null check.
    return node ? node->data(0, TreeExplorer::NodeRole).toInt() : 0;
}

/// The style's icon as the tree shows it. Qt makes a standard icon by decoding every size
/// it ships (up to 128 pixels), a few milliseconds at each start of the program; on a
/// screen at its own scale the tree needs only the small pictures, which are the same.
/// open, when given, is the picture of an expanded node.
QIcon smallStandardIcon(const QWidget& tree, QStyle::StandardPixmap standard,
                        std::optional<QStyle::StandardPixmap> open = std::nullopt)
{
    const QStyle* style = tree.style();
    // On a scaled screen the full multi-size icon is kept so larger pictures stay available;
    // otherwise one small pixmap is enough.
    if (tree.devicePixelRatioF() > 1.0)
        return style->standardIcon(standard, nullptr, &tree);
    QIcon icon(style->standardPixmap(standard, nullptr, &tree));
    // The open picture is registered under the On state, which the view uses for expanded items.
    if (open)
        icon.addPixmap(style->standardPixmap(*open, nullptr, &tree), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

// listWindows holds QPointers, so a window that has deleted itself reads as null and Release skips
// it.
struct TreeExplorer::Private
{
    QIcon folderIcon;
    QIcon leafIcon;
    QIcon windowIcon;
    QList<QPointer<QWidget>> listWindows;

    // Walks backwards so that taking an item does not shift the indices still to visit, and
    // prepends so taken ends up in tree order. For example, window nodes at 5, 6 and 7 are taken
    // as 7, 6, 5 and end up as [5, 6, 7]. The caller owns the taken items.
    void takeWindowNodes(QTreeWidget& tree, QList<QTreeWidgetItem*>& taken)
    {
        for (int i = tree.topLevelItemCount() - 1; i >= 0; --i) {
            if (kindOf(tree.topLevelItem(i)) == WindowNode)
                taken.prepend(tree.takeTopLevelItem(i));
        }
    }
};

TreeExplorer::TreeExplorer(QWidget* parent)
    : QTreeWidget(parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("TreeExplorer"));
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    // The icons are made once here and shared by every node that Load and AddWindowNode create
    // later.
    d->folderIcon = smallStandardIcon(*this, QStyle::SP_DirIcon, QStyle::SP_DirOpenIcon);
    d->leafIcon = smallStandardIcon(*this, QStyle::SP_FileIcon);
    d->windowIcon = smallStandardIcon(*this, QStyle::SP_TitleBarNormalButton);
    // Double click or Enter arrives as itemActivated and is routed to activateNode.
    connect(this, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* node, int) { activateNode(node); });
}

TreeExplorer::~TreeExplorer() = default;

void TreeExplorer::Load()
{
    trap(QStringLiteral("TreeExplorer::Load"), [&] {
        const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        if (!metaData)
            throw Error(ErrorNumber::SystemError, QStringLiteral("No metadata is loaded."));
        // The menu is fetched before anything is detached, so a failure here leaves the current
        // tree untouched.
        const std::shared_ptr<CollectionW> items = metaData->GetMenuItems(DefaultMenu);
        QList<QTreeWidgetItem*> windows;
        // Window nodes must be taken out before clear(), which deletes every item; they are
        // re-added after the menu so they follow it.
        d->takeWindowNodes(*this, windows);
        clear();
        addMenuItems(nullptr, this, *items, d->folderIcon, d->leafIcon);
        addTopLevelItems(windows);
        expandAll();
    });
}

void TreeExplorer::AddWindowNode(const QString& caption, const QString& key)
{
    trap(QStringLiteral("TreeExplorer::AddWindowNode"), [&] {
        // Keys are compared case-sensitively, so "K2" and "k2" become two nodes; a repeated key
        // only changes the caption and keeps the node's position.
        if (QTreeWidgetItem* existing = windowNode(key)) {
            existing->setText(0, caption);
            return;
        }
        auto* node = new QTreeWidgetItem(QStringList(caption));
        node->setData(0, NodeRole, WindowNode);
        node->setData(0, NameRole, key);
        node->setIcon(0, d->windowIcon);
        addTopLevelItem(node);
    });
}

void TreeExplorer::RemoveWindowNode(const QString& key)
{
    // Deleting an item removes it from the tree; for an unknown key this deletes nullptr and does
    // nothing.
    delete windowNode(key);
}

QWidget* TreeExplorer::NewListWindow(const QString& name)
{
    return trap(QStringLiteral("TreeExplorer::NewListWindow"), [&] {
        // The container object is held only for the duration of this call; only the window it
        // returns is kept.
        const std::shared_ptr<QObject> holder =
            Common::CreateObjectSmart(QString::fromLatin1(FormContainerProgId));
        auto* container = dynamic_cast<IFormContainer*>(holder.get());
        if (!container)
            throw Error(438, QStringLiteral("Object doesn't support this property or method"));
        QWidget* window = container->GetClassForm(name, Variant(std::int32_t(ListFormType)));
        // The window is tracked so that Release can close it later.
        d->listWindows.append(window);
        return window;
    });
}

QWidget* TreeExplorer::OpenListWindow(const QString& classViewName, const QString& className)
{
    return trap(QStringLiteral("TreeExplorer::OpenListWindow"), [&]() -> QWidget* {
        // Reuse comes first: the focus request goes through FormManager, using the window's Key
        // property.
        if (QWidget* open = openListWindow(classViewName)) {
            FormManager::SetFocusFormInstance(open->property("Key").toString());
            return open;
        }
        // Held in a QPointer because the window may already be gone when the catch block runs.
        QPointer<QWidget> window = NewListWindow(className);
        try {
            // OpenForm is called by name and synchronously; a false result means the window has no
            // such invokable method.
            if (!QMetaObject::invokeMethod(window, "OpenForm", Qt::DirectConnection,
                                           Q_ARG(QString, classViewName), Q_ARG(QString, className),
                                           Q_ARG(QString, QString())))
                throw Error(438, QStringLiteral("Object doesn't support this property or method: "
                                                "OpenForm"));
        } catch (...) {
            // A window that failed to open is never shown.
            if (window)
                window->deleteLater();
            // The window is only queued for deletion and the error is rethrown, so activateNode
            // shows it.
            throw;
        }
        return window;
    });
}

QWidget* TreeExplorer::openListWindow(const QString& classViewName) const
{
    // The first registered form, in RegisteredKeys order, whose ClassViewName property matches
    // wins. The comparison ignores case and trims only the argument, not the property.
    for (const QString& key : FormManager::RegisteredKeys()) {
        QWidget* form = FormManager::RegisteredForm(key);
        if (form && form->property("ClassViewName")
                            .toString()
                            .compare(classViewName.trimmed(), Qt::CaseInsensitive) == 0)
            return form;
    }
    return nullptr;
}

void TreeExplorer::SelectWindowNode(const QString& key)
{
    if (QTreeWidgetItem* node = windowNode(key))
        setCurrentItem(node);
}

void TreeExplorer::Release()
{
    // clear() also drops the window nodes, not only the menu.
    clear();
    // Only windows this tree created through NewListWindow are closed; null pointers belong to
    // windows that have already been deleted.
    for (const QPointer<QWidget>& window : std::as_const(d->listWindows)) {
        if (window)
            window->close();
    }
    d->listWindows.clear();
}

QTreeWidgetItem* TreeExplorer::windowNode(const QString& key) const
{
    // Scans the top level only, with an exact case-sensitive key match.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = topLevelItem(i);
        if (kindOf(node) == WindowNode && node->data(0, NameRole).toString() == key)
            return node;
    }
    return nullptr;
}

// Descends one level per name, matching only menu nodes by Name, not Caption. For example,
// {"Sales", "Users"} finds top-level "Sales" and then its child "Users". An empty path returns
// nullptr.
QTreeWidgetItem* TreeExplorer::menuNode(const QStringList& path) const
{
    QTreeWidgetItem* found = nullptr;
    for (const QString& name : path) {
        const int count = found ? found->childCount() : topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* node = found ? found->child(i) : topLevelItem(i);
            if (kindOf(node) == MenuNode && node->data(0, NameRole).toString() == name)
                next = node;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

void TreeExplorer::activateNode(QTreeWidgetItem* node)
{
    const QString source = QStringLiteral("TreeExplorer::activateNode");
    // Errors are caught and shown here rather than propagated, because this runs from a view
    // signal.
    try {
        if (kindOf(node) == WindowNode) {
            FormManager::SetFocusFormInstance(node->data(0, NameRole).toString());
            return;
        }
        // Folders and null nodes do nothing on activation.
        if (kindOf(node) != MenuNode || node->childCount() > 0)
            return;
        // A copy of the record, so the reference taken from it stays valid while the signal is
        // emitted.
        const Variant record = node->data(0, Qt::UserRole).value<Variant>();
        const TMenuItem& item = record.toRecord<TMenuItem>();
        if (!opensList(item)) {
            emit ClickCustomMenu(record);
            return;
        }
        OpenListWindow(parameter(item, QStringLiteral("ClassViewName")),
                       parameter(item, QStringLiteral("ClassName")));
    } catch (...) {
        Common::ShowError(Variant(currentError().description()), Variant(source));
    }
}

} // namespace kv
