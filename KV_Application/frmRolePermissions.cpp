/*
 * A dialog that edits the Permission rows of one role at a time. Form_Load fills the access-type
 * check boxes, the target tree and the role list while m_loading mutes the change signals. It then
 * loads the role's enabled grants into m_grants, keyed by "type|name". The tree's Access column
 * and the check boxes are both drawn from that map. A tick is written to the Permission table at
 * once, and the map is then read again from the database, so the display follows what is stored.
 */
#include "frmRolePermissions.h"

#include <Common.h>
#include <ErrorTrap.h>
#include <FormRefresher.h>
#include <IDataService.h>
#include <PermissionTargets.h>
#include <Recordset.h>
#include <SystemText.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace kv {

namespace {

/// The access types in the order an administrator thinks of them.
constexpr int AccessOrder[] = {6, 3, 2, 5, 1, 4};

// These roles are stored on column 0 of target items only. Group items lack them, which is how
// prv_CurrentTarget tells a target from a group heading.
constexpr int TypeRole = Qt::UserRole;
constexpr int NameRole = Qt::UserRole + 1;

const QString RolesQuery = QStringLiteral("SELECT ID, Name FROM RoleInfo ORDER BY Name");
const QString AccessNamesQuery =
    QStringLiteral("SELECT ID, Value FROM EnumValues WHERE EnumName = 'AccessType'");
// Only enabled rows count as granted. Disabled rows stay in the table and are found again by
// RightQuery, which ignores Enabled.
const QString GrantsQuery = QStringLiteral(
    "SELECT TargetType, TargetName, AccessType FROM Permission WHERE Role = ? AND Enabled = 1");
const QString RightQuery =
    QStringLiteral("SELECT ID FROM Permission WHERE Role = ? AND TargetType = ? AND "
                   "TargetName = ? AND AccessType = ?");
const QString SetRightStatement =
    QStringLiteral("UPDATE Permission SET Enabled = ? WHERE Role = ? AND TargetType = ? AND "
                   "TargetName = ? AND AccessType = ?");
const QString AddRightStatement =
    QStringLiteral("INSERT INTO Permission (Role, TargetType, TargetName, AccessType, Enabled) "
                   "VALUES (?, ?, ?, ?, 1)");

// Looks up a system string by key and passes the English text as the fallback when the string is
// missing.
QString text(const char* key, const char* fallback)
{
    return SystemText::get(QLatin1String(key), QString::fromUtf8(fallback));
}

// Throws a type mismatch when no DataService reference is set, so every query below fails into the
// caller's trap rather than using a null service.
IDataService& dataService()
{
    const auto service = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
    if (!service)
        throw Error::typeMismatch();
    return *service;
}

/// Runs sql and calls row for every row it returns.
void forEachRow(const QString& sql, std::vector<Variant> values,
                const std::function<void(Recordset&)>& row)
{
    // The values become the statement's parameter array, matched to its ? marks in order. A null
    // recordset means no rows and no callback.
    const std::shared_ptr<Recordset> rs =
        dataService().ExecuteSQL(sql, Variant(VariantArray{std::move(values)}));
    if (!rs)
        return;
    for (; !rs->IsEOF(); rs->MoveNext())
        row(*rs);
    rs->Close();
}

// For example, target type 2 and name "Orders" give "2|Orders". Grants and tree items are matched
// only through this key.
QString keyOf(int targetType, const QString& name)
{
    return QString::number(targetType) + u'|' + name;
}

// A group not listed here gets an empty caption rather than an error.
QString groupCaption(PermissionTargets::Group group)
{
    switch (group) {
    case PermissionTargets::Group::Class:
        return text("FormRolePermissionsClasses", "Classes");
    case PermissionTargets::Group::ClassView:
        return text("FormRolePermissionsClassViews", "Lists");
    case PermissionTargets::Group::Report:
        return text("FormRolePermissionsReports", "Reports");
    case PermissionTargets::Group::MenuItem:
        return text("FormRolePermissionsMenuItems", "Menu items");
    }
    return {};
}

/// Ends an event handler's error chain in the error window.
template <class Body> void handled(const char* handler, Body&& body)
{
    // Errors stop here: the trap records "frmRolePermissions::" plus the handler name as the
    // source, and the error window shows it, so no exception reaches the Qt signal.
    try {
        trap(QStringLiteral("frmRolePermissions::") + QLatin1String(handler),
             std::forward<Body>(body));
    } catch (...) {
        Common::ShowError(currentError());
    }
}

} // namespace

frmRolePermissions::frmRolePermissions(QWidget* parent)
    : QDialog(parent)
    , m_cboRole(new QComboBox(this))
    , m_txtFind(new QLineEdit(this))
    , m_tvTargets(new QTreeWidget(this))
    , m_lblAccess(new QLabel(this))
{
    setObjectName(QStringLiteral("frmRolePermissions"));
    m_cboRole->setObjectName(QStringLiteral("cboRole"));
    m_txtFind->setObjectName(QStringLiteral("txtFind"));
    m_txtFind->setClearButtonEnabled(true);
    m_tvTargets->setObjectName(QStringLiteral("tvTargets"));
    m_tvTargets->setColumnCount(3);
    m_tvTargets->setRootIsDecorated(true);
    m_tvTargets->setUniformRowHeights(true);
    m_tvTargets->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_lblAccess->setObjectName(QStringLiteral("lblAccess"));
    m_lblAccess->setWordWrap(true);

    auto* roleLabel = new QLabel(this);
    roleLabel->setObjectName(QStringLiteral("lblRole"));
    roleLabel->setBuddy(m_cboRole);
    auto* findLabel = new QLabel(this);
    findLabel->setObjectName(QStringLiteral("lblFind"));
    findLabel->setBuddy(m_txtFind);
    auto* top = new QGridLayout;
    top->addWidget(roleLabel, 0, 0);
    top->addWidget(m_cboRole, 0, 1);
    top->addWidget(findLabel, 1, 0);
    top->addWidget(m_txtFind, 1, 1);
    top->setColumnStretch(1, 1);

    auto* access = new QVBoxLayout;
    access->addWidget(m_lblAccess);
    // One box is made per entry of AccessOrder, labelled with the bare number until
    // prv_LoadAccessTypes names it. The AccessType property is how every later method maps a box
    // back to its type.
    for (const int type : AccessOrder) {
        auto* box = new QCheckBox(QString::number(type), this);
        box->setObjectName(QStringLiteral("chkAccess") + QString::number(type));
        box->setProperty("AccessType", type);
        // toggled also fires for setChecked calls made by the program, which is why prv_SetAccess
        // returns while m_loading is set.
        connect(box, &QCheckBox::toggled, this,
                [this, type](bool checked) { prv_SetAccess(type, checked); });
        access->addWidget(box);
        m_accessBoxes.append(box);
    }
    access->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_tvTargets, 1);
    middle->addLayout(access);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);

    setWindowTitle(text("FormRolePermissionsCaption", "Rights of roles"));
    roleLabel->setText(text("FormRolePermissionsRole", "&Role:"));
    findLabel->setText(text("FormRolePermissionsFind", "&Find:"));
    m_tvTargets->setHeaderLabels({text("FormRolePermissionsColumnCaption", "Caption"),
                                  text("FormRolePermissionsColumnName", "Name"),
                                  text("FormRolePermissionsColumnAccess", "Access")});

    // clear and addItem in prv_LoadRoles also fire this signal; m_loading makes prv_LoadGrants
    // skip those calls.
    connect(m_cboRole, &QComboBox::currentIndexChanged, this,
            [this] { handled("cboRole_Click", [this] { prv_LoadGrants(); }); });
    connect(m_tvTargets, &QTreeWidget::currentItemChanged, this,
            [this] { handled("tvTargets_NodeClick", [this] { prv_ShowTargetAccess(); }); });
    connect(m_txtFind, &QLineEdit::textChanged, this,
            [this](const QString& find) { prv_FilterTargets(find); });
    resize(760, 480);
}

frmRolePermissions::~frmRolePermissions() = default;

void frmRolePermissions::Form_Load()
{
    // Access names come first because prv_MarkTargets copies the box texts, and targets come
    // before grants because marking walks the tree items. Grants load once, after m_loading drops,
    // for the role the combo then shows. Failures go on to the caller.
    trap(QStringLiteral("frmRolePermissions::Form_Load"), [this] {
        m_loading = true;
        prv_LoadAccessTypes();
        prv_LoadTargets();
        prv_LoadRoles();
        m_loading = false;
        prv_LoadGrants();
    });
}

void frmRolePermissions::prv_LoadRoles()
{
    m_cboRole->clear();
    forEachRow(RolesQuery, {}, [this](Recordset& rs) {
        // The role ID is kept as the item's data; the combo keeps the query's order by name.
        m_cboRole->addItem(rs.Fields(1).Value().toString(), rs.Fields(0).Value().toLong());
    });
}

void frmRolePermissions::prv_LoadTargets()
{
    m_tvTargets->clear();
    QMap<PermissionTargets::Group, QTreeWidgetItem*> groups;
    for (const PermissionTargets::Target& target : PermissionTargets::list()) {
        // A group heading is created the first time one of its targets appears. Groups therefore
        // show in the order the target list first meets them, and a group with no targets has no
        // heading.
        QTreeWidgetItem*& group = groups[target.group];
        if (!group) {
            group = new QTreeWidgetItem(m_tvTargets, {groupCaption(target.group)});
            // The heading is enabled but not selectable, and prv_CurrentTarget still rejects it
            // should it become current.
            group->setFlags(Qt::ItemIsEnabled);
            group->setFirstColumnSpanned(true);
        }
        auto* item = new QTreeWidgetItem(group, {target.caption, target.name});
        item->setData(0, TypeRole, int(target.type));
        item->setData(0, NameRole, target.name);
        item->setToolTip(0, target.caption);
    }
    m_tvTargets->expandAll();
    // Captions repeat (a list and its list of values), so the names must show whole.
    m_tvTargets->resizeColumnToContents(0);
    m_tvTargets->resizeColumnToContents(1);
}

void frmRolePermissions::prv_LoadAccessTypes()
{
    QMap<int, QString> names;
    forEachRow(AccessNamesQuery, {}, [&](Recordset& rs) {
        names.insert(rs.Fields(0).Value().toLong(), rs.Fields(1).Value().toString());
    });
    for (QCheckBox* box : m_accessBoxes) {
        const int type = box->property("AccessType").toInt();
        // A type without an EnumValues row keeps its number as its label.
        box->setText(names.value(type, QString::number(type)));
    }
    m_lblAccess->setText(text("FormRolePermissionsAccess", "Access:"));
}

void frmRolePermissions::prv_LoadGrants()
{
    if (m_loading)
        return;
    m_grants.clear();
    // With no role in the combo the map stays empty, which clears the Access column and disables
    // the boxes below.
    if (m_cboRole->currentIndex() >= 0) {
        const Variant role{std::int32_t(m_cboRole->currentData().toInt())};
        forEachRow(GrantsQuery, {role}, [this](Recordset& rs) {
            const QString key =
                keyOf(rs.Fields(0).Value().toLong(), rs.Fields(1).Value().toString());
            // A row that repeats in the table appends the same type twice; contains() treats that
            // as a single grant.
            m_grants[key].append(rs.Fields(2).Value().toLong());
        });
    }
    prv_MarkTargets();
    prv_ShowTargetAccess();
}

QTreeWidgetItem* frmRolePermissions::prv_CurrentTarget() const
{
    QTreeWidgetItem* item = m_tvTargets->currentItem();
    return item && item->data(0, TypeRole).isValid() ? item : nullptr;
}

void frmRolePermissions::prv_ShowTargetAccess()
{
    const QTreeWidgetItem* item = prv_CurrentTarget();
    const bool usable = item && m_cboRole->currentIndex() >= 0;
    // When no target or no role is current, every box is disabled and unticked.
    const QList<int> granted = usable ? m_grants.value(keyOf(item->data(0, TypeRole).toInt(),
                                                             item->data(0, NameRole).toString()))
                                      : QList<int>();
    // Muted because setChecked emits toggled, which would otherwise write the shown state back to
    // the database.
    m_loading = true;
    for (QCheckBox* box : m_accessBoxes) {
        box->setEnabled(usable);
        box->setChecked(granted.contains(box->property("AccessType").toInt()));
    }
    m_loading = false;
}

void frmRolePermissions::prv_MarkTargets()
{
    QMap<int, QString> names;
    // The column reuses the box labels, so both show the same names, listed in AccessOrder
    // whatever order the rows came in.
    for (const QCheckBox* box : m_accessBoxes)
        names.insert(box->property("AccessType").toInt(), box->text());
    for (int g = 0; g < m_tvTargets->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_tvTargets->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            const QList<int> granted = m_grants.value(
                keyOf(item->data(0, TypeRole).toInt(), item->data(0, NameRole).toString()));
            QStringList shown;
            for (const int type : AccessOrder) {
                if (granted.contains(type))
                    shown << names.value(type);
            }
            item->setText(2, shown.join(QStringLiteral(", ")));
        }
    }
}

void frmRolePermissions::prv_FilterTargets(const QString& find)
{
    const QString wanted = find.trimmed();
    for (int g = 0; g < m_tvTargets->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_tvTargets->topLevelItem(g);
        bool any = false;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            // Matches the caption or the name, ignoring case, so "user" shows both "Users" and
            // "UserList". Blank or whitespace-only text shows every target.
            const bool shown = wanted.isEmpty() ||
                               item->text(0).contains(wanted, Qt::CaseInsensitive) ||
                               item->text(1).contains(wanted, Qt::CaseInsensitive);
            item->setHidden(!shown);
            any = any || shown;
        }
        // A heading stays visible only while at least one of its targets matches.
        group->setHidden(!any);
    }
}

void frmRolePermissions::prv_SetAccess(int accessType, bool granted)
{
    if (m_loading)
        return;
    handled("chkAccess_Click", [&] {
        const QTreeWidgetItem* item = prv_CurrentTarget();
        // Nothing is written unless both a target and a role are current.
        if (!item || m_cboRole->currentIndex() < 0)
            return;
        const Variant role{std::int32_t(m_cboRole->currentData().toInt())};
        const Variant type{std::int32_t(item->data(0, TypeRole).toInt())};
        const Variant name{item->data(0, NameRole).toString()};
        const Variant access{std::int32_t(accessType)};
        bool stored = false;
        // The lookup ignores Enabled, so an existing row is updated whether it was enabled or not.
        // When there is no row, only a tick inserts one; an untick writes nothing.
        forEachRow(RightQuery, {role, type, name, access}, [&](Recordset&) { stored = true; });
        if (stored)
            dataService().ExecuteSQL(SetRightStatement,
                                     Variant(VariantArray{{Variant(std::int32_t(granted ? 1 : 0)),
                                                           role, type, name, access}}));
        else if (granted)
            dataService().ExecuteSQL(AddRightStatement,
                                     Variant(VariantArray{{role, type, name, access}}));
        // Open lists of Permission rows are refreshed only when a FormRefresher reference is
        // registered.
        if (Common::CheckSystemReference(QStringLiteral("FormRefresher"))) {
            if (const auto refresher =
                    Common::SystemReferenceAs<FormRefresher>(QStringLiteral("FormRefresher")))
                refresher->DoRefreshForm(QStringLiteral("Permission"), TFormType::List);
        }
    });
    // This runs even when the write failed, so the boxes and the Access column fall back to what
    // the table holds.
    handled("prv_LoadGrants", [this] { prv_LoadGrants(); });
}

bool frmRolePermissions::selectRole(const QString& name)
{
    // findText matches exactly and with case by default. Choosing a different index fires
    // currentIndexChanged, which reloads the grants.
    const int index = m_cboRole->findText(name);
    if (index < 0)
        return false;
    m_cboRole->setCurrentIndex(index);
    return true;
}

bool frmRolePermissions::selectTarget(int targetType, const QString& name)
{
    for (int g = 0; g < m_tvTargets->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_tvTargets->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            if (item->data(0, TypeRole).toInt() == targetType &&
                item->data(0, NameRole).toString() == name) {
                // Hidden targets are found too. Making one current fires currentItemChanged, which
                // shows its access.
                m_tvTargets->setCurrentItem(item);
                return true;
            }
        }
    }
    return false;
}

QCheckBox* frmRolePermissions::accessBox(int accessType) const
{
    for (QCheckBox* box : m_accessBoxes) {
        if (box->property("AccessType").toInt() == accessType)
            return box;
    }
    // Types outside AccessOrder have no box.
    return nullptr;
}

} // namespace kv
