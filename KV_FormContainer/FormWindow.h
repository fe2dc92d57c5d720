#pragma once

#include <functional>

class QSize;
class QWidget;

namespace kv {

/// What the list and edit windows share about living in the background window.
class FormWindow
{
public:
    /// The sub-window around form, else form itself.
    static QWidget& frameOf(QWidget& form);
    /// The largest size frame can take and still be seen whole on its screen, with the
    /// desktop's title bar and border around it.
    static QSize roomFor(const QWidget& frame);
    /// Closes form through its frame, so that its sub-window goes with it.
    static bool close(QWidget& form);
    /// Calls onActivate whenever form becomes the active window: its sub-window activated
    /// in the background window, or form itself activated when it stands alone.
    static void watchActivation(QWidget& form, std::function<void()> onActivate);
    /// Moves the frame of form down and right, a title bar at a time, while another
    /// window of the background already starts at the same place.
    static void cascade(QWidget& form);
    /// Shows form's frame, makes it the active sub-window and raises it.
    static void bringToFront(QWidget& form);
    /// Takes form out of the form manager once: clears registered, and a failure leaves
    /// nothing in the error collection, since the window goes either way.
    static void unregister(QWidget& form, bool& registered);
};

} // namespace kv
