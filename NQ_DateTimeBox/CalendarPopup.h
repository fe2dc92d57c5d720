#pragma once

#include "DateTimePopup.h"

class QCalendarWidget;
class QDate;

namespace kv {

/// The month calendar of the date modes. It shows the box's day (today for an empty box)
/// in the user's locale; a click on a day, Enter or the space bar takes the day and keeps
/// the box's time of day; Escape or a click elsewhere cancels.
class NQ_DATETIMEBOX_EXPORT CalendarPopup : public DateTimePopup
{
    Q_OBJECT

public:
    explicit CalendarPopup(DateTimeBox* owner);

    QCalendarWidget* calendar() const { return m_calendar; }
    /// The inner size of a calendar pop-up (and of the clock picker).
    static QSize calendarSize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyDate(const QDate& date);
    /// Escape cancels and the space bar applies, wherever in the calendar the focus is.
    bool handleKey(QKeyEvent* event);

    QCalendarWidget* m_calendar = nullptr;
};

} // namespace kv
