#include "ActivityWatcher.h"

#include "Common.h"
#include "Common_p.h"
#include "frmDetails.h"
#include "frmErrorMessage.h"
#include "frmMain.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kv {

namespace {

/// The widget a native window shows; moves without a pressed button reach only the window.
QWidget* widgetOfWindow(const QWindow& window)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (widget->windowHandle() == &window)
            return widget;
    }
    return nullptr;
}

QWidget* watchedWidget(QObject* watched)
{
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return widget;
    if (auto* window = qobject_cast<QWindow*>(watched))
        return widgetOfWindow(*window);
    return nullptr;
}

} // namespace

void ActivityWatcher::install()
{
    static QPointer<ActivityWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new ActivityWatcher(qApp);
    qApp->installEventFilter(watcher);
}

bool ActivityWatcher::isFrameworkWindow(const QWidget& widget)
{
    const QWidget* window = widget.window();
    if (window == detail::commonState().startup.mainForm.data())
        return true;
    return qobject_cast<const frmErrorMessage*>(window) || qobject_cast<const frmDetails*>(window);
}

bool ActivityWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // A key press reaches only a window of this program that has the focus: whoever types
    // is at work, whichever window it is.
    if (event->type() == QEvent::KeyPress) {
        if (watchedWidget(watched))
            Common::SaveLastMouseMoveTime();
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseMove) {
        const QWidget* widget = watchedWidget(watched);
        if (widget && isFrameworkWindow(*widget))
            Common::SaveLastMouseMoveTime();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kv
