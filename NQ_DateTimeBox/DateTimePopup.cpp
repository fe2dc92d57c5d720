/*
 * Keeps at most one open pop-up per process in a function-local guarded pointer, and a new pop-up
 * cancels the one already open. Applying and cancelling both go through finish, which runs only
 * once: it clears the registry, hands any chosen date to the owner's engine, tells the owner the
 * pop-up has closed, then hides and schedules deletion. The destructor does the same bookkeeping
 * when the pop-up is destroyed before it finished. showBelowOwner sizes and places the window, and
 * a press outside it closes it.
 */
#include "DateTimePopup.h"

#include "DateTimeBox_p.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>

namespace kv {

namespace {

QPointer<DateTimePopup>& openPopup()
{
    // A QPointer resets itself to null when its pop-up is destroyed, so current() never hands out
    // a destroyed widget.
    static QPointer<DateTimePopup> popup;
    return popup;
}

} // namespace

DateTimePopup::DateTimePopup(DateTimeBox* owner)
    : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint) // draws its own frame
    , m_owner(owner)
{
    // One pop-up per process: a second one cancels the first.
    if (DateTimePopup* previous = openPopup())
        previous->cancel();
    openPopup() = this;
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
}

DateTimePopup::~DateTimePopup()
{
    // finish has already told the owner, so the deleteLater destruction that follows must not
    // report the close a second time.
    if (m_finished)
        return;
    m_finished = true;
    if (openPopup() == this)
        openPopup() = nullptr;
    if (m_owner)
        m_owner->d->popupClosed();
}

DateTimePopup* DateTimePopup::current()
{
    return openPopup();
}

void DateTimePopup::cancel()
{
    finish(std::nullopt);
}

void DateTimePopup::apply(double oleDate)
{
    finish(oleDate);
}

void DateTimePopup::showBelowOwner(const QSize& innerSize)
{
    const int frame = frameWidth();
    // Example: an inner size of 200×150 with a 2-pixel frame gives 204×154, grown if the minimum
    // size hint is larger.
    const QSize outer = (innerSize + QSize(2 * frame, 2 * frame)).expandedTo(minimumSizeHint());
    setFixedSize(outer);
    QPoint topLeft;
    // This area is large enough that the flip above the box never triggers when no owner or screen
    // is known; without an owner the window goes to (0,0).
    QRect screenArea(0, 0, 1 << 20, 1 << 20);
    if (m_owner) {
        const QPoint boxTopLeft = m_owner->mapToGlobal(QPoint(0, 0));
        const QRect box(boxTopLeft, m_owner->size());
        // Right edges line up. Example: a box spanning x 100..279 and an outer width of 204 give x
        // = 279 + 1 − 204 = 76, so the frame's right edge is 76 + 203 = 279. The top sits at the
        // box's bottom row + 2.
        topLeft = QPoint(box.right() + 1 - outer.width(), box.bottom() + 2);
        if (const QScreen* screen = m_owner->screen())
            screenArea = screen->availableGeometry();
        // When flipped, the window's bottom row is box.top() − 1 − height + height − 1, which is
        // box.top() − 2.
        if (topLeft.y() + outer.height() > screenArea.bottom() + 1)
            topLeft.setY(box.top() - 1 - outer.height());
    }
    move(topLeft);
    show();
    activateWindow();
}

void DateTimePopup::closeEvent(QCloseEvent* event)
{
    finish(std::nullopt);
    event->accept();
}

bool DateTimePopup::isOutside(const QMouseEvent* event) const
{
    return !rect().contains(event->position().toPoint());
}

void DateTimePopup::mousePressEvent(QMouseEvent* event)
{
    if (isOutside(event) && m_owner) {
        const QPoint onOwner = m_owner->mapFromGlobal(event->globalPosition().toPoint());
        // Set only for a press on the owner's button, and cleared for any other outside press, so
        // a press elsewhere still reaches the widget under it.
        setAttribute(Qt::WA_NoMouseReplay, m_owner->buttonRect().contains(onOwner));
    }
    // For a popup, the base handler closes the window on an outside press, which reaches finish
    // through closeEvent.
    QFrame::mousePressEvent(event);
}

void DateTimePopup::finish(std::optional<double> choice)
{
    if (m_finished)
        return;
    m_finished = true;
    if (openPopup() == this)
        openPopup() = nullptr;
    // The choice goes to the engine before popupClosed, so the owner already holds the new value
    // when it reports the close.
    if (m_owner && choice)
        m_owner->d->engine.applyChoice(*choice);
    if (m_owner)
        m_owner->d->popupClosed();
    hide();
    // Deferred deletion, because finish can run inside this widget's own key, mouse or close
    // handlers.
    deleteLater();
}

} // namespace kv
