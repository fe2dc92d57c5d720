/*
 * Presents an analogue clock face for choosing the time of day for a DateTimeBox. m_time starts as
 * a copy of the box's stored value, and mouse drags, buttons and keys change its hour, minute and
 * second. Every change repaints the inner area into the offscreen image m_face through drawFace,
 * and paintEvent only draws the frame and copies that image. resizeEvent works out the caption,
 * radius and centre that every hit test and drawing step uses, so nothing is drawn before the
 * first resize. A 10 ms timer calls tick, which clears a stale hot button and moves the clock
 * forward in live mode. applyTime puts the working time onto the box's stored date.
 */
#include "ClockPicker.h"

#include "BoxPainting.h"
#include "CalendarPopup.h"
#include "DateTimeBox.h"

#include <Clock.h>
#include <OleDate.h>

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace kv {

namespace {

constexpr double Pi = std::numbers::pi;

// Rounds halves upward: 2.5 gives 3 and 2.4 gives 2.
int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

QString timeText(const DateTimeFields& t)
{
    return QStringLiteral("%1:%2:%3")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'));
}

// Degrees run clockwise from twelve, and y is negated because screen y grows downward: 90 degrees
// at distance 10 gives centre + (10, 0), the three o'clock side.
QPointF polar(QPointF centre, double degrees, double distance)
{
    const double radians = degrees * Pi / 180.0;
    return centre + QPointF(std::sin(radians) * distance, -std::cos(radians) * distance);
}

} // namespace

ClockPicker::ClockPicker(DateTimeBox* owner)
    : DateTimePopup(owner)
    , m_time(DateTimeFields::fromOleDate(owner->engine().storedValue()))
    , m_timer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Timer..."));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_timer->setInterval(TimerIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ClockPicker::tick);
    // The timer runs for the whole life of the pop-up; tick returns at once after the pop-up is
    // finished.
    m_timer->start();
    showBelowOwner(CalendarPopup::calendarSize());
    setFocus(Qt::PopupFocusReason);
}

ClockPicker::~ClockPicker() = default;

bool ClockPicker::isTimerActive() const
{
    return m_timer->isActive();
}

QPoint ClockPicker::centre() const
{
    // m_centre is kept in inner coordinates, where the face image starts at (0, 0).
    return m_centre + contentsRect().topLeft();
}

QRect ClockPicker::captionRect() const
{
    return QRect(2, 2, m_width - 4, m_caption).translated(contentsRect().topLeft());
}

QRect ClockPicker::buttonRect(int button) const
{
    return innerButtonRect(button).translated(contentsRect().topLeft());
}

QPoint ClockPicker::pointAt(double degrees, double distance) const
{
    return polar(QPointF(centre()), degrees, distance).toPoint();
}

void ClockPicker::resizeEvent(QResizeEvent* event)
{
    DateTimePopup::resizeEvent(event);
    const QSize inner = contentsRect().size();
    m_width = inner.width();
    m_height = inner.height();
    const int h = m_height;
    m_caption = 2 * h / 10;
    // With an inner height of 200 the caption is 40, the radius (200 - 20 - 40) / 2 = 70 and the
    // centre (90, 120), so the dial runs from y 50 to 190, below the caption strip that ends at
    // 42.
    m_radius = (h - h / 10 - m_caption) / 2;
    m_centre = QPoint(h / 10 + m_radius, (h + m_caption) / 2);
    // The image is replaced on each resize, which drops the old drawing, so drawFace must follow.
    m_face = QImage(inner, QImage::Format_ARGB32_Premultiplied);
    // The half of the day is worked out again from the hour so that the AM/PM label and the hour
    // drag agree with m_time.
    m_am = m_time.hour < 12;
    drawFace();
}

void ClockPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    painter.drawImage(contentsRect().topLeft(), m_face);
}

QPoint ClockPicker::toInner(const QPoint& windowPoint) const
{
    return windowPoint - contentsRect().topLeft();
}

QRect ClockPicker::innerButtonRect(int button) const
{
    if (button < OkButton || button > LiveButton)
        return {};
    const int c = m_caption;
    // Buttons are stacked below the caption at the right edge, c pixels square with a one-pixel
    // gap: with c = 40 the tops are 43, 84 and 125.
    const int top = button * c + 2 + button;
    return QRect(QPoint(m_width - c - 2, top), QPoint(m_width - 3, top + c - 1));
}

int ClockPicker::buttonAt(const QPoint& inner) const
{
    for (int button = OkButton; button <= LiveButton; ++button) {
        if (innerButtonRect(button).contains(inner))
            return button;
    }
    return NoButton;
}

bool ClockPicker::inButtonColumn(const QPoint& inner) const
{
    // Only x is tested, so the whole column counts, including the gaps between the buttons and the
    // space below them.
    return inner.x() >= m_width - m_caption - 2 && inner.x() < m_width - 2;
}

double ClockPicker::angleOf(const QPoint& inner) const
{
    // Swapping the atan2 arguments measures the angle clockwise from twelve; a point straight left
    // of the centre gives -pi/2, mapped to 3pi/2, which is nine o'clock.
    const double angle =
        std::atan2(double(inner.x() - m_centre.x()), double(m_centre.y() - inner.y()));
    return angle < 0 ? angle + 2 * Pi : angle;
}

int ClockPicker::readMinute(const QPoint& inner)
{
    // A full turn of 2pi gives 60 minutes; an angle just short of a full turn rounds to 60, which
    // the modulo turns into 0.
    const int minute = roundHalfUp(angleOf(inner) * 30 / Pi) % 60;
    m_time.minute = minute;
    return minute;
}

int ClockPicker::readHour(const QPoint& inner)
{
    // number runs from 0 to 12, both meaning twelve o'clock: 0 just right of twelve, 12 just left
    // of it. Both map to hour 0 in AM and to 12 in PM. The raw number is returned so followDrag
    // can see the jump across twelve.
    const int number = roundHalfUp(angleOf(inner) * 6 / Pi);
    if (m_am)
        m_time.hour = number == 12 ? 0 : number;
    else
        m_time.hour = number == 12 ? 12 : number + 12;
    return number;
}

void ClockPicker::mousePressEvent(QMouseEvent* event)
{
    if (isOutside(event)) {
        DateTimePopup::mousePressEvent(event);
        return;
    }
    const QPoint inner = toInner(event->position().toPoint());
    const int button = buttonAt(inner);
    if (event->button() == Qt::LeftButton) {
        // The minute drag is set even for a press on a button, so a drag that leaves the button
        // moves the minute hand.
        m_dragMode = DragMinutes;
        if (button != NoButton) {
            m_hotButton = button;
            m_hotPressed = true;
        } else {
            m_direction = 0;
            m_last = readMinute(inner);
        }
        // Any left press except on T ends live mode, so the user's change is not overwritten by
        // the next live update.
        if (button != LiveButton)
            m_live = false;
    } else if (event->button() == Qt::RightButton) {
        // A right press on a button does nothing.
        if (button != NoButton)
            return;
        m_dragMode = DragHours;
        m_direction = 0;
        m_last = readHour(inner);
        m_live = false;
    } else {
        return;
    }
    drawFace();
}

void ClockPicker::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint inner = toInner(event->position().toPoint());
    const int button = buttonAt(inner);
    const bool held = event->buttons() & (Qt::LeftButton | Qt::RightButton);
    // The face is redrawn only when the hot button or its pressed look changes.
    if (button != m_hotButton || m_hotPressed != (held && button != NoButton)) {
        m_hotButton = button;
        m_hotPressed = held && button != NoButton;
        drawFace();
    }
    // The pointer over a button moves no hand.
    if (button != NoButton || m_dragMode == NoDrag)
        return;
    followDrag(inner);
    drawFace();
}

void ClockPicker::followDrag(const QPoint& inner)
{
    const int u = m_last;
    const int v = m_dragMode == DragMinutes ? readMinute(inner) : readHour(inner);
    const int difference = v - u;
    const bool neighbours = std::abs(difference) <= 1;
    // The hand jumped between 59 and 0 (about 60 apart): going from 59 to 0 gives a difference of
    // -59 and direction +1, so hour 9 becomes 10. Going back from 0 to 59 gives -1.
    const bool acrossTwelve = std::abs(std::abs(difference) - 60) <= 1;
    if (neighbours)
        m_direction = (difference > 0) - (difference < 0);
    else if (acrossTwelve)
        m_direction = difference > 50 ? -1 : difference < -50 ? 1 : m_direction;
    // A jump over 50 minutes that is not near 60 steps by the previous direction, which is then
    // cleared below.
    if (m_dragMode == DragMinutes && std::abs(difference) > 50)
        stepHour(m_direction);
    // Hour numbers lie between 0 and 12, so a difference over 10 only occurs across twelve, for
    // example 11 to 0 or 0 to 12.
    if (m_dragMode == DragHours && std::abs(difference) > 10)
        switchHalf();
    if (!neighbours && !acrossTwelve)
        m_direction = 0;
    m_last = v;
}

void ClockPicker::stepHour(int direction)
{
    if (direction == 0)
        return;
    m_time.hour += direction;
    // Wrapping past midnight and crossing noon both keep m_am in step with the hour: 11 can only
    // be reached from 12 backwards or from 10, and 12 only from 11 or 13.
    if (m_time.hour > 23) {
        m_time.hour = 0;
        m_am = true;
    } else if (m_time.hour < 0) {
        m_time.hour = 23;
        m_am = false;
    } else if (m_time.hour == 11) {
        m_am = true;
    } else if (m_time.hour == 12) {
        m_am = false;
    }
}

void ClockPicker::switchHalf()
{
    m_time.hour += m_time.hour >= 12 ? -12 : 12;
    m_am = !m_am;
}

void ClockPicker::takeCurrentTime()
{
    // The current time goes through the same OLE date conversion as the stored value, and only the
    // time parts are copied, so the date of m_time is left as it was.
    const DateTimeFields now = DateTimeFields::fromOleDate(toOleDate(Clock::instance().now()));
    m_time.hour = now.hour;
    m_time.minute = now.minute;
    m_time.second = now.second;
    // The half of the day follows the clock, so that the hour hand reads right afterwards.
    m_am = m_time.hour < 12;
}

void ClockPicker::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint inner = toInner(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        m_dragMode = NoDrag;
        drawFace();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_dragMode = NoDrag;
    // The button under the pointer at release acts, whichever button was pressed.
    m_hotButton = buttonAt(inner);
    m_hotPressed = false;
    switch (m_hotButton) {
    case OkButton:
        // Returns without redrawing the face.
        applyTime();
        return;
    case HalfButton:
        switchHalf();
        break;
    case LiveButton:
        m_live = !m_live;
        // The live clock restarts its count and takes the current time at once, also when it is
        // being switched off.
        m_ticks = 0;
        takeCurrentTime();
        break;
    default:
        break;
    }
    drawFace();
}

void ClockPicker::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        applyTime();
        return;
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Space:
        takeCurrentTime();
        drawFace();
        return;
    default:
        DateTimePopup::keyPressEvent(event);
    }
}

void ClockPicker::tick()
{
    if (isFinished())
        return;
    const QPoint cursor = toInner(mapFromGlobal(QCursor::pos()));
    // The hot button is cleared once the pointer is found outside the button column, even when no
    // move event has arrived.
    if (!inButtonColumn(cursor) && m_hotButton != NoButton) {
        m_hotButton = NoButton;
        m_hotPressed = false;
        drawFace();
    }
    // At 10 ms per tick, 102 ticks make about one second between updates.
    if (!m_live || ++m_ticks < LiveUpdateTicks)
        return;
    m_ticks = 0;
    takeCurrentTime();
    drawFace();
}

void ClockPicker::applyTime()
{
    if (isFinished() || !owner())
        return;
    // The stored date is kept; only the time of day is replaced.
    DateTimeFields chosen = DateTimeFields::fromOleDate(owner()->engine().storedValue());
    chosen.hour = m_time.hour;
    chosen.minute = m_time.minute;
    chosen.second = m_time.second;
    if (chosen.isValid())
        apply(chosen.toOleDate());
}

void ClockPicker::drawFace()
{
    // Nothing can be drawn before the first resize creates the image.
    if (m_face.isNull())
        return;
    const QString text = timeText(m_time);
    // The window title shows the same hh:mm:ss text as the caption.
    setWindowTitle(text);
    const QPalette& pal = palette();
    QPainter painter(&m_face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(m_face.rect(), pal.color(QPalette::Base));
    painter.setPen(pal.color(QPalette::Text));
    painter.drawRect(m_face.rect().adjusted(0, 0, -1, -1));
    // Hands are drawn last so they lie over the dots, caption and buttons.
    drawDots(painter);
    drawCaption(painter, text);
    drawButtons(painter);
    drawHands(painter);
    painter.end();
    update();
}

void ClockPicker::drawDots(QPainter& painter) const
{
    const double r = m_radius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Dark));
    for (int i = 0; i < 60; ++i) {
        // Quarter-hour dots are largest, five-minute dots middle-sized, the rest smallest: with a
        // radius of 70 they are about 4.7, 2.9 and 1.75 pixels.
        const double dot = i % 15 == 0 ? r / 15 : i % 5 == 0 ? r / 24 : r / 40;
        painter.drawEllipse(polar(m_centre, i * 6, r), dot, dot);
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(QFont());
    const QFontMetrics metrics(painter.font());
    const double gap = 2 * (r / 15);
    const struct
    {
        int minute;
        const char* numeral;
    } numerals[] = {{0, "12"}, {15, "3"}, {30, "6"}, {45, "9"}};
    for (const auto& n : numerals) {
        const QPointF dot = polar(m_centre, n.minute * 6, r);
        const QString label = QString::fromLatin1(n.numeral);
        const QSizeF size(metrics.horizontalAdvance(label), metrics.height());
        QPointF topLeft = dot - QPointF(size.width() / 2, size.height() / 2);
        // Each numeral is moved inward from its dot by two quarter-dot radii: 12 below it, 6 above
        // it, 3 to its left and 9 to its right.
        if (n.minute == 0)
            topLeft.setY(dot.y() + gap);
        else if (n.minute == 30)
            topLeft.setY(dot.y() - gap - size.height());
        else if (n.minute == 15)
            topLeft.setX(dot.x() - gap - size.width());
        else
            topLeft.setX(dot.x() + gap);
        painter.drawText(QRectF(topLeft, size), Qt::AlignCenter, label);
    }
}

void ClockPicker::drawCaption(QPainter& painter, const QString& text) const
{
    const QRect strip(2, 2, m_width - 4, m_caption);
    painter.fillRect(strip, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
    // The bold font stays set on the painter; drawButtons sets a plain font again before its
    // labels.
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(strip, Qt::AlignCenter, text);
}

void ClockPicker::drawButtons(QPainter& painter) const
{
    const QPalette& pal = palette();
    painter.setFont(QFont());
    const QString labels[] = {QStringLiteral("Ok"),
                              m_am ? QStringLiteral("AM") : QStringLiteral("PM"),
                              QStringLiteral("T")};
    for (int button = OkButton; button <= LiveButton; ++button) {
        const QRect rect = innerButtonRect(button);
        painter.fillRect(rect, pal.color(QPalette::Button));
        painter.setPen(pal.color(QPalette::ButtonText));
        // Buttons are numbered from 1, hence the index button - 1.
        painter.drawText(rect, Qt::AlignCenter, labels[button - 1]);
        // A live T button stays sunken whatever its hot state.
        if (button == LiveButton && m_live)
            detail::drawEdge(painter, rect, detail::Edge::SunkenOuter, pal);
        else if (button == m_hotButton)
            detail::drawEdge(painter, rect,
                             m_hotPressed ? detail::Edge::SunkenOuter : detail::Edge::RaisedInner,
                             pal);
    }
}

void ClockPicker::drawHands(QPainter& painter) const
{
    // Each hand starts behind the centre, at one fifth of its length, and ends at its tip.
    auto hand = [&](double degrees, double length) {
        painter.drawLine(polar(m_centre, degrees + 180, 0.2 * length),
                         polar(m_centre, degrees, length));
    };
    painter.setPen(QPen(palette().color(QPalette::Highlight), 5, Qt::SolidLine, Qt::RoundCap));
    hand(m_time.minute * 6, 0.7 * m_radius);
    // Half a degree per minute moves the hour hand between numbers: 14:30 gives 420 + 15 = 435
    // degrees, which is 75 degrees, between two and three.
    hand(m_time.hour * 30 + m_time.minute * 0.5, 0.4 * m_radius);
    if (!m_live)
        return;
    painter.setPen(QPen(Qt::red, 2));
    hand(m_time.second * 6, 0.7 * m_radius);
}

} // namespace kv
