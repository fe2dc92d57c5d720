/*
 * Calls the start form, published as the "StartForm" system reference, through Qt's meta-object
 * system by member name. invokeRequired turns a failed invocation into error 438. RemoveWindowNode
 * and SelectWindowNode swallow any exception and clear the error collection. navigationTree first
 * checks that the method exists, so a form without one yields nullptr instead of an error.
 */
#include "StartForm.h"

#include "Common.h"

#include <Error.h>
#include <INavigationTree.h>

#include <QMetaObject>
#include <QWidget>

namespace kv {

namespace {

constexpr int ObjectDoesNotSupport = 438;

[[noreturn]] void raiseMissingMember(const char* member)
{
    throw Error(ObjectDoesNotSupport,
                QStringLiteral("Object doesn't support this property or method: ") +
                    QLatin1String(member));
}

template <class... Args> void invokeRequired(QWidget& form, const char* member, Args... args)
{
    // invokeMethod returns false both when no member has this name and when the argument types do
    // not match; both are reported as 438.
    if (!QMetaObject::invokeMethod(&form, member, Qt::DirectConnection, args...))
        raiseMissingMember(member);
}

} // namespace

QWidget* StartForm::current()
{
    if (!Common::CheckSystemReference(QStringLiteral("StartForm")))
        return nullptr;
    return qobject_cast<QWidget*>(Common::SystemReference(QStringLiteral("StartForm")).get());
}

INavigationTree* StartForm::navigationTree(QWidget& startForm)
{
    // indexOfMethod needs the normalised signature. Checking first gives nullptr, not error 438,
    // for a form without a tree.
    if (startForm.metaObject()->indexOfMethod("navigationTree()") < 0)
        return nullptr;
    QObject* tree = nullptr;
    invokeRequired(startForm, "navigationTree", Q_RETURN_ARG(QObject*, tree));
    // The returned object may not implement INavigationTree; dynamic_cast then gives nullptr.
    return dynamic_cast<INavigationTree*>(tree);
}

void StartForm::LoadNavigationTree()
{
    QWidget* form = current();
    if (!form)
        return;
    if (INavigationTree* tree = navigationTree(*form))
        tree->Load();
}

void StartForm::AddWindowNode(const QString& sCaption, const QString& sKey)
{
    if (QWidget* form = current())
        invokeRequired(*form, "AddWindowNode", Q_ARG(QString, sCaption), Q_ARG(QString, sKey));
}

void StartForm::RemoveWindowNode(const QString& sKey)
{
    try {
        // A missing member only makes invokeMethod return false, which is ignored here. The catch
        // covers exceptions from the reference lookup or from the form's own method.
        if (QWidget* form = current())
            QMetaObject::invokeMethod(form, "RemoveWindowNode", Qt::DirectConnection,
                                      Q_ARG(QString, sKey));
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

void StartForm::SelectWindowNode(const QString& sKey)
{
    try {
        // Only a form that declares SelectWindowNode(QString) is called; any other form is passed
        // by silently.
        if (QWidget* form = current();
            form && form->metaObject()->indexOfMethod("SelectWindowNode(QString)") >= 0)
            QMetaObject::invokeMethod(form, "SelectWindowNode", Qt::DirectConnection,
                                      Q_ARG(QString, sKey));
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

void StartForm::SetApplicationTitle(QWidget& startForm, const QString& sTitle)
{
    invokeRequired(startForm, "SetApplicationTitle", Q_ARG(QString, sTitle));
}

void StartForm::Shoutdown(QWidget& startForm)
{
    // No arguments are passed, so the form's Shoutdown must take none.
    invokeRequired(startForm, "Shoutdown");
}

} // namespace kv
