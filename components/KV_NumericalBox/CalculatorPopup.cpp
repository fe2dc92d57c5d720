/*
 * A frameless pop-up frame around a KV_Calculator that opens under the numeric box and reports one
 * result. open() clears the previous result, marks the pop-up open, places it on the screen and
 * focuses the calculator. The calculator writes its outcome into the Value property, which lands
 * in deliver(). finish() then marks the pop-up closed, hides it and emits accepted for a number or
 * cancelled for an invalid value. Closing by any other route passes through hideEvent, which
 * reports a cancel. The event filter turns Enter into a Space key press for the calculator.
 */
#include "CalculatorPopup.h"

#include <KV_Calculator.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace kv {

namespace {

void sendCharacter(QWidget* target, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
}

QPoint popupPosition(const QRect& anchor, const QSize& size, const QRect& screen)
{
    // Right-aligns the pop-up with the anchor and places it just below. For example, an anchor
    // spanning x 100 to 199 and a pop-up 150 wide give x = 200 - 150 = 50.
    int x = anchor.right() + 1 - size.width();
    int y = anchor.bottom() + 1;
    // Flips above the anchor only when the pop-up overflows the bottom and fits above; otherwise
    // it stays below, even past the screen edge.
    if (y + size.height() > screen.bottom() + 1 && anchor.top() - size.height() >= screen.top())
        y = anchor.top() - size.height();
    // The max() keeps the upper bound at least the left edge, so a pop-up wider than the screen
    // goes to the left edge instead of getting an empty clamp range.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    return {x, y};
}

} // namespace

CalculatorPopup::CalculatorPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_calculator(new KV_Calculator(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calculator);
    m_calculator->setBorderStyle(tag_EnmCalcBorder::bsCRaised);
    m_calculator->setNotifyControl(this);
    m_calculator->installEventFilter(this);
    setFocusProxy(m_calculator);
}

CalculatorPopup::~CalculatorPopup() = default;

KV_Calculator* CalculatorPopup::calculator() const
{
    return m_calculator;
}

void CalculatorPopup::open(const QRect& anchor)
{
    m_lastResult = QVariant();
    m_open = true;
    // The size must be final before it is used to place the pop-up.
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen, the pop-up's own rectangle at the anchor serves as the area, so clamping
    // leaves it there.
    const QRect available = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), size());
    // The pop-up has no frame: place its client area, not a frame position.
    setGeometry(QRect(popupPosition(anchor, size(), available), size()));
    show();
    m_calculator->setFocus(Qt::PopupFocusReason);
}

bool CalculatorPopup::isOpen() const
{
    return m_open;
}

QVariant CalculatorPopup::lastResult() const
{
    return m_lastResult;
}

void CalculatorPopup::deliver(const QVariant& result)
{
    // After the first delivery m_open is false, so later deliveries are ignored.
    if (!m_open)
        return;
    finish(result);
}

void CalculatorPopup::finish(const QVariant& result)
{
    // Cleared before hide() so that the hideEvent it triggers does not finish a second time.
    m_open = false;
    m_lastResult = result;
    hide();
    if (result.isValid())
        Q_EMIT accepted(result.toDouble());
    else
        Q_EMIT cancelled();
}

bool CalculatorPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_calculator || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QFrame::eventFilter(watched, event);
    // Enter takes the number shown, like OK: the engine's Enter is "=", which after a
    // result would repeat the last operation and deliver a number the user never saw.
    sendCharacter(m_calculator, Qt::Key_Space, QStringLiteral(" "));
    return true;
}

void CalculatorPopup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Closed from outside (a click elsewhere): the result is dropped.
    if (m_open)
        finish(QVariant());
}

} // namespace kv
