#pragma once

#include "DateTimeBox.h"
#include "DateTimeEngine.h"

#include <QPointer>
#include <QRect>

#include <array>

namespace kv {

class DateTimePopup;

class DateTimeBox::Private
{
public:
    /// Where things sit, from the box's size, font and text.
    struct Geometry
    {
        QRect bounds;
        QRect button;
        QRect text;
        /// Left end of the text's baseline.
        QPoint textOrigin;
        std::array<QRect, 3> fields;
    };

    explicit Private(DateTimeBox* box);

    /// The box reacts to keys and mouse only while both its own flag and the widget's
    /// enabled state allow.
    bool isActive() const;
    Geometry geometry() const;
    /// Field 1-3 under point, 0 for none.
    int fieldAt(const QPoint& point) const;
    void updateHeight();
    void setButtonPressed(bool pressed);
    /// Called by the pop-up once it has closed.
    void popupClosed();

    DateTimeBox* const q;
    DateTimeEngine engine;
    int borderStyle = dtb::bsCSunken;
    int alignment = dtb::algRight;
    quint32 backColor = 0x80000005;
    quint32 foreColor = 0x80000008;
    bool buttonCaptured = false;
    bool buttonPressed = false;
    bool clickPending = false;
    QPointer<DateTimePopup> popup;
};

} // namespace kv
