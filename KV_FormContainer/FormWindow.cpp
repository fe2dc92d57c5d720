/*
 * Gives the list and edit windows one way to handle their outer frame, whether the form sits in a
 * QMdiSubWindow of the background window or stands alone. frameOf picks that frame, and the
 * sizing, closing and bringing-forward helpers act on it. watchActivation reports activation in
 * either setting, and cascade moves a sub-window off places other windows already hold. unregister
 * takes a form out of the form manager no more than once.
 */
#include "FormWindow.h"

#include <Common.h>
#include <FormManager.h>

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QStyle>

namespace kv {

namespace {

QMdiSubWindow* subWindowOf(QWidget& form)
{
    return qobject_cast<QMdiSubWindow*>(form.parentWidget());
}

/// Sees the activation of a window standing alone.
class ActivationFilter : public QObject
{
public:
    // The filter is parented to the form, so it is destroyed with the form and needs no explicit
    // removal.
    ActivationFilter(QWidget& form, std::function<void()> onActivate)
        : QObject(&form)
        , m_onActivate(std::move(onActivate))
    {
        form.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a form that is a window itself reacts here. Inside a sub-window the form is not a
        // window, and the MDI area's signal reports activation instead. Returning false lets the
        // event go on as usual.
        if (event->type() == QEvent::WindowActivate && watched == parent() &&
            static_cast<QWidget*>(watched)->isWindow())
            m_onActivate();
        return false;
    }

private:
    std::function<void()> m_onActivate;
};

} // namespace

QWidget& FormWindow::frameOf(QWidget& form)
{
    if (QMdiSubWindow* sub = subWindowOf(form))
        return *sub;
    return form;
}

QSize FormWindow::roomFor(const QWidget& frame)
{
    const QScreen* screen = frame.screen();
    // Room for the title bar and the frame the desktop adds around a top-level window.
    return screen ? screen->availableGeometry().size() - QSize(16, 40) : QSize(16777215, 16777215);
}

bool FormWindow::close(QWidget& form)
{
    return frameOf(form).close();
}

void FormWindow::watchActivation(QWidget& form, std::function<void()> onActivate)
{
    new ActivationFilter(form, onActivate);
    QMdiSubWindow* sub = subWindowOf(form);
    if (!sub || !sub->mdiArea())
        return;
    // The guard becomes null if the sub-window is destroyed, and a null active window is rejected
    // first, so a stale pointer never matches. Using form as the context ends the connection when
    // the form goes.
    QPointer<QMdiSubWindow> guard(sub);
    QObject::connect(sub->mdiArea(), &QMdiArea::subWindowActivated, &form,
                     [guard, onActivate](QMdiSubWindow* active) {
                         if (active && active == guard)
                             onActivate();
                     });
}

void FormWindow::cascade(QWidget& form)
{
    QMdiSubWindow* sub = subWindowOf(form);
    if (!sub || !sub->mdiArea())
        return;
    QMdiArea& area = *sub->mdiArea();
    const int step =
        std::max(16, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
    const auto taken = [&](const QPoint& place) {
        for (QMdiSubWindow* other : area.subWindowList()) {
            if (other == sub || !other->isVisible() || other->isMinimized())
                continue;
            const QPoint d = other->pos() - place;
            // Another window counts as being at the place when both offsets are under half a step.
            // With a step of 24, a window 11 pixels off counts and one 12 pixels off does not.
            if (std::abs(d.x()) < step / 2 && std::abs(d.y()) < step / 2)
                return true;
        }
        return false;
    };
    QPoint place = sub->pos();
    // At most 64 moves are tried; after that the window stays at the last place even if it is
    // taken.
    for (int i = 0; i < 64 && taken(place); ++i) {
        place += QPoint(step, step);
        // Past the lower right corner the cascade starts again at the top left.
        if (place.y() + step > area.viewport()->height() ||
            place.x() + step > area.viewport()->width())
            place = QPoint((i + 1) % 8 * step / 4, 0);
    }
    sub->move(place);
}

void FormWindow::bringToFront(QWidget& form)
{
    QWidget& frame = frameOf(form);
    // A minimised frame is restored first, since showing it alone would leave it minimised.
    if (frame.isMinimized())
        frame.showNormal();
    frame.show();
    form.show();
    if (QMdiSubWindow* sub = subWindowOf(form); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        form.activateWindow();
    frame.raise();
}

void FormWindow::unregister(QWidget& form, bool& registered)
{
    if (!registered)
        return;
    // The flag is cleared before the call, so an unregistration that throws is not tried again.
    registered = false;
    try {
        FormManager::UnRegisterFormInstance(form);
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

} // namespace kv
