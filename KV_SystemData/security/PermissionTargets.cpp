#include "PermissionTargets.h"

#include "MetaDataStore.h"
#include "MetaDataXml.h"

#include <QSet>

namespace kv {

namespace {

using X = detail::MetaDataXml;
using Target = PermissionTargets::Target;
using Group = PermissionTargets::Group;

/// Only the first element of a name counts, as in every lookup of the metadata: a later
/// one is shadowed.
void addElements(QList<Target>& targets, const pugi::xml_node& document, QStringView path,
                 const char* nameAttribute, const char* captionAttribute, Group group,
                 TPermissionTargetType type)
{
    QSet<QString> seen;
    for (const pugi::xml_node& element : X::select(document, path)) {
        const QString name = X::trimmedValue(element, nameAttribute);
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        const QString caption = X::trimmedValue(element, captionAttribute);
        targets.append({group, caption.isEmpty() ? name : caption, type, name});
    }
}

/// The items under parent that open a class view, sub-items after their item; the caption
/// carries the path of captions, since two menus may hold items of the same caption.
void addMenuItems(QList<Target>& targets, const pugi::xml_node& parent, const QString& path)
{
    for (const pugi::xml_node& item : parent.children("Item")) {
        QString caption = X::trimmedValue(item, "Caption", X::trimmedValue(item, "Name"));
        caption.remove(u'&');
        const QString shown = path.isEmpty() ? caption : path + QStringLiteral(" > ") + caption;
        const QString view = X::trimmedValue(item, "ClassViewName");
        if (!view.isEmpty())
            targets.append({Group::MenuItem, shown, TPermissionTargetType::ClassView, view});
        addMenuItems(targets, item, shown);
    }
}

} // namespace

QList<PermissionTargets::Target> PermissionTargets::list()
{
    const pugi::xml_document& document = *detail::MetaDataStore::instance().document;
    QList<Target> targets;
    addElements(targets, document, u"/MetaStorage/Classes/Class", "Name", "FormCaption",
                Group::Class, TPermissionTargetType::Class);
    addElements(targets, document, u"/MetaStorage/ClassViews/ClassView", "ClassViewName", "Caption",
                Group::ClassView, TPermissionTargetType::ClassView);
    addElements(targets, document, u"/MetaStorage/Reports/Report", "Name", "ReportCaption",
                Group::Report, TPermissionTargetType::Report);
    QSet<QString> menus;
    for (const pugi::xml_node& menu : X::select(document, u"/MetaStorage/Menus/Menu")) {
        const QString name = X::trimmedValue(menu, "Name");
        if (menus.contains(name))
            continue;
        menus.insert(name);
        addMenuItems(targets, menu, QString());
    }
    return targets;
}

} // namespace kv
