/*
 * Shows a month calendar below its DateTimeBox and writes the chosen day back into the box's
 * stored value. It opens on the day stored in the owner's engine, or on today's date when the box
 * is empty. A click or activation on a day goes to applyDate, which keeps the stored time of day
 * and calls apply. An event filter on the calendar and its children sends Escape and space to
 * handleKey from anywhere in the calendar, except inside the year spin box of the title.
 */
#include "CalendarPopup.h"

#include "DateTimeBox.h"
#include "DateTimeEngine.h"

#include <Clock.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QVBoxLayout>

namespace kv {

namespace {

void setUpCalendar(QCalendarWidget& calendar)
{
    // The application's language (the default locale set at start), not the machine's.
    const QLocale locale;
    calendar.setLocale(locale);
    calendar.setFirstDayOfWeek(locale.firstDayOfWeek());
    // The calendar offers no day outside this range, so applyDate only receives dates inside it.
    calendar.setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    calendar.setGridVisible(false);
}

} // namespace

CalendarPopup::CalendarPopup(DateTimeBox* owner)
    : DateTimePopup(owner)
    , m_calendar(new QCalendarWidget(this))
{
    setWindowTitle(QStringLiteral("Calendar..."));
    setUpCalendar(*m_calendar);
    const DateTimeEngine& engine = owner->engine();
    const DateTimeFields fields = DateTimeFields::fromOleDate(engine.storedValue());
    // fields is worked out even for an empty box but is only read when the engine holds a value.
    const QDate shown = engine.isNull() ? Clock::instance().now().date()
                                        : QDate(fields.year, fields.month, fields.day);
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calendar);
    // Only children that exist at this point get the filter; the calendar itself gets it as well.
    for (QWidget* child : m_calendar->findChildren<QWidget*>())
        child->installEventFilter(this);
    m_calendar->installEventFilter(this);
    setFocusProxy(m_calendar);

    connect(m_calendar, &QCalendarWidget::clicked, this, &CalendarPopup::applyDate);
    connect(m_calendar, &QCalendarWidget::activated, this, &CalendarPopup::applyDate);
    showBelowOwner(calendarSize());
    m_calendar->setFocus(Qt::PopupFocusReason);
}

QSize CalendarPopup::calendarSize()
{
    // A throwaway calendar with the same set-up gives the size without an open pop-up, so
    // ClockPicker can use this static as well.
    QCalendarWidget probe;
    setUpCalendar(probe);
    return probe.sizeHint();
}

bool CalendarPopup::eventFilter(QObject* watched, QEvent* event)
{
    // The year editor of the calendar's title keeps its own Escape and space, also
    // when they travel on to its parents.
    const QWidget* focus = QApplication::focusWidget();
    // The watched object, its parent, the focus widget and the focus widget's parent are all
    // checked, because a key can be filtered on the spin box, on its inner editor or on any parent
    // it travels to.
    const bool inYearEditor = qobject_cast<QAbstractSpinBox*>(watched) ||
                              qobject_cast<QAbstractSpinBox*>(watched->parent()) ||
                              (focus && (qobject_cast<const QAbstractSpinBox*>(focus) ||
                                         qobject_cast<QAbstractSpinBox*>(focus->parent())));
    if (event->type() == QEvent::KeyPress && !inYearEditor &&
        handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return DateTimePopup::eventFilter(watched, event);
}

void CalendarPopup::keyPressEvent(QKeyEvent* event)
{
    // The calendar is the frame's focus proxy, so keys reach it first; what it leaves
    // comes back here.
    if (!handleKey(event))
        DateTimePopup::keyPressEvent(event);
}

bool CalendarPopup::handleKey(QKeyEvent* event)
{
    // Once the pop-up is finished, keys go on to the normal handlers.
    if (isFinished())
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_Space:
        applyDate(m_calendar->selectedDate());
        return true;
    default:
        return false;
    }
}

void CalendarPopup::applyDate(const QDate& date)
{
    if (isFinished() || !owner() || !date.isValid())
        return;
    // Only the date parts change: a stored 5 March 10:30 with 7 April clicked becomes 7 April
    // 10:30.
    DateTimeFields fields = DateTimeFields::fromOleDate(owner()->engine().storedValue());
    fields.year = date.year();
    fields.month = date.month();
    fields.day = date.day();
    if (fields.isValid())
        apply(fields.toOleDate());
}

} // namespace kv
