#pragma once

#include "DateTimeEngine.h"
#include "DateTimePopup.h"

#include <QImage>

class QTimer;

namespace kv {

/// The analogue clock of mdTime. The left button drags the minute hand (past twelve it
/// carries the hour), the right button the hour hand (past twelve it switches AM and PM);
/// "Ok" or Enter applies, "AM"/"PM" switches the half of the day, "T" follows the current
/// time with a red second hand until a press on the face; the space bar takes the current
/// time; Escape or a click elsewhere cancels. The date of the box is kept on apply.
class NQ_DATETIMEBOX_EXPORT ClockPicker : public DateTimePopup
{
    Q_OBJECT

public:
    enum Button { NoButton = 0, OkButton = 1, HalfButton = 2, LiveButton = 3 };
    enum DragMode { NoDrag = 0, DragMinutes = 1, DragHours = 2 };
    static constexpr int TimerIntervalMs = 10;
    /// Ticks between two updates of the live clock (about a second).
    static constexpr int LiveUpdateTicks = 102;

    explicit ClockPicker(DateTimeBox* owner);
    ~ClockPicker() override;

    const DateTimeFields& workingTime() const { return m_time; }
    bool isAm() const { return m_am; }
    bool isLive() const { return m_live; }
    int hotButton() const { return m_hotButton; }
    bool isHotPressed() const { return m_hotPressed; }
    int dragMode() const { return m_dragMode; }
    bool isTimerActive() const;

    /// Geometry in the window's coordinates.
    QPoint centre() const;
    int radius() const { return m_radius; }
    QRect captionRect() const;
    QRect buttonRect(int button) const;
    /// The point at an angle (degrees clockwise from twelve) and a distance from the centre.
    QPoint pointAt(double degrees, double distance) const;
    /// The face as last drawn (inner area).
    const QImage& face() const { return m_face; }

    /// One timer period: clears the hot button once the pointer left the button column
    /// and, in live mode, takes the current time every LiveUpdateTicks ticks.
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint toInner(const QPoint& windowPoint) const;
    QRect innerButtonRect(int button) const;
    int buttonAt(const QPoint& inner) const;
    bool inButtonColumn(const QPoint& inner) const;
    double angleOf(const QPoint& inner) const;
    int readMinute(const QPoint& inner);
    int readHour(const QPoint& inner);
    void followDrag(const QPoint& inner);
    void stepHour(int direction);
    void switchHalf();
    void takeCurrentTime();
    void applyTime();
    void drawFace();
    void drawDots(QPainter& painter) const;
    void drawCaption(QPainter& painter, const QString& text) const;
    void drawButtons(QPainter& painter) const;
    void drawHands(QPainter& painter) const;

    DateTimeFields m_time;
    bool m_am = true;
    int m_dragMode = NoDrag;
    int m_last = 0;
    int m_direction = 0;
    int m_hotButton = NoButton;
    bool m_hotPressed = false;
    bool m_live = false;
    int m_ticks = 0;
    int m_width = 0;
    int m_height = 0;
    int m_caption = 0;
    int m_radius = 0;
    QPoint m_centre;
    QImage m_face;
    QTimer* m_timer = nullptr;
};

} // namespace kv
