#pragma once

#include <DateTimeBox.h>
#include <DateTimeEngine.h>

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

namespace kv::testing {

/// A mouse event delivered as the window system would, with the buttons held after it.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}

inline void moveTo(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}

inline void release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    press(w, pos, button);
    release(w, pos, button);
}

/// Records the keys that reach a widget (a form behind a box sees those the box ignored).
class KeyRecorder : public QObject
{
public:
    KeyRecorder(QWidget* widget, QList<int>& keys)
        : m_keys(keys)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            m_keys.append(static_cast<QKeyEvent*>(event)->key());
        return QObject::eventFilter(watched, event);
    }

private:
    QList<int>& m_keys;
};

/// A shown window holding one box, the way a form hosts it.
struct BoxHost
{
    BoxHost()
        : window(std::make_unique<QWidget>())
        , box(new DateTimeBox(window.get()))
    {
        box->setGeometry(10, 10, 180, box->height());
        window->resize(220, 60);
        window->move(100, 100);
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    DateTimeBox* box;
};

inline double ole(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTimeFields{y, mo, d, h, mi, s}.toOleDate();
}

} // namespace kv::testing
