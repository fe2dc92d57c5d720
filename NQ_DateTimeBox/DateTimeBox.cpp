/*
 * Provides the date/time entry box: a QWidget whose value, mode, delimiters and flags are held in
 * a DateTimeEngine inside its private part d. Property setters pass values to the engine or store
 * style values in d. The engine's change handler emits Change and repaints. Private::geometry
 * works out the drop-down button, the text rectangle and the three field rectangles from the
 * widget size, font and engine text, and painting and hit tests both use it. Mouse and key events
 * emit automation-style signals first, then drive the engine or open a CalendarPopup or
 * ClockPicker. saveToStream and loadFromStream move all properties through StoredProperties, each
 * inside trap.
 */
#include "DateTimeBox.h"

#include "BoxPainting.h"
#include "CalendarPopup.h"
#include "ClockPicker.h"
#include "DateTimeBox_p.h"
#include "StoredProperties.h"

#include <ErrorTrap.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Variant.h>

#include <QDateTime>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kv {

namespace {

constexpr int ButtonWidth = 18;
constexpr int HimetricPerInch = 2540;

// The deleter deletes the box only if it still exists (the QPointer is cleared when it is deleted)
// and has no parent.
std::shared_ptr<QObject> createBox()
{
    // A host that takes the box as a child owns it from then on.
    auto* box = new DateTimeBox;
    QPointer<QObject> guard(box);
    return std::shared_ptr<QObject>(box, [guard](QObject*) {
        if (guard && !guard->parent())
            delete guard.data();
    });
}

// Both the versioned and the version-independent name create the same box.
const ProgIdRegistration registration{QStringLiteral("NQ_DateTimeBox.DateTimeBox.1"), createBox};
const ProgIdRegistration versionIndependent{QStringLiteral("NQ_DateTimeBox.DateTimeBox"),
                                            createBox};

/// A Qt property value as the automation Variant the engine takes.
Variant toVariant(const QVariant& value)
{
    // An invalid or null QVariant empties the box.
    if (!value.isValid() || value.isNull())
        return Variant::null();
    if (value.metaType() == QMetaType::fromType<Variant>())
        return value.value<Variant>();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? Variant::fromDate(toOleDate(dt)) : Variant::null();
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? Variant::fromDate(toOleDate(date)) : Variant::null();
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        // A time is a fraction of one day: 06:00 is 21600000 / 86400000 = 0.25.
        return time.isValid() ? Variant::fromDate(time.msecsSinceStartOfDay() / 86400000.0)
                              : Variant::null();
    }
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Float:
        // Plain numbers are taken as OLE date numbers; any other type is passed on as its string.
        return Variant::fromDate(value.toDouble());
    default:
        return Variant(value.toString());
    }
}

QDateTime toDateTime(double oleDate)
{
    const DateTimeFields f = DateTimeFields::fromOleDate(oleDate);
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second),
                     Qt::LocalTime);
}

qint16 buttonBit(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

qint16 buttonBits(Qt::MouseButtons buttons)
{
    // Each held button adds its bit: left and middle together give 1 | 4 = 5.
    return qint16(buttonBit(Qt::LeftButton) * bool(buttons & Qt::LeftButton) |
                  buttonBit(Qt::RightButton) * bool(buttons & Qt::RightButton) |
                  buttonBit(Qt::MiddleButton) * bool(buttons & Qt::MiddleButton));
}

qint16 shiftBits(Qt::KeyboardModifiers modifiers)
{
    // Shift gives 1 and Ctrl gives 2; other modifiers are not reported.
    return qint16((modifiers & Qt::ShiftModifier ? 1 : 0) |
                  (modifiers & Qt::ControlModifier ? 2 : 0));
}

/// Arrows and Delete without Shift, Ctrl or Alt (the keypad's count as well).
bool isEditingKey(const QKeyEvent* event)
{
    const int key = event->key();
    // The keypad modifier is removed first, so keypad arrows and Delete count too.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
           key == Qt::Key_Down || key == Qt::Key_Delete;
}

DateTimeEngine::Key engineKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return DateTimeEngine::Key::Left;
    case Qt::Key_Right:
        return DateTimeEngine::Key::Right;
    case Qt::Key_Up:
        return DateTimeEngine::Key::Up;
    case Qt::Key_Down:
        return DateTimeEngine::Key::Down;
    default:
        // Only reached after isEditingKey, so the one key left here is Delete.
        return DateTimeEngine::Key::Delete;
    }
}

} // namespace

DateTimeBox::Private::Private(DateTimeBox* box)
    : q(box)
{}

bool DateTimeBox::Private::isActive() const
{
    // The box reacts only when both the engine's Enabled property and the widget's enabled state
    // are on.
    return engine.Enabled() && q->isEnabled();
}

DateTimeBox::Private::Geometry DateTimeBox::Private::geometry() const
{
    Geometry g;
    g.bounds = q->rect();
    // In a box 100 pixels wide, right() is 99, so the button covers x 80 to 97 and the text area
    // ends at x 76.
    g.button = QRect(g.bounds.right() - 1 - ButtonWidth, g.bounds.top() + 2, ButtonWidth,
                     g.bounds.height() - 4);
    g.text = QRect(QPoint(g.bounds.left() + 2, g.bounds.top() + 2),
                   QPoint(g.button.left() - 4, g.bounds.bottom() - 2));
    const QFontMetrics metrics(q->font());
    const QString text = engine.text();
    const int width = metrics.horizontalAdvance(text);
    int x = g.text.left();
    // Any alignment value other than centre or right draws the text at the left.
    if (alignment == dtb::algCenter)
        x = g.text.left() + (g.text.width() - width) / 2;
    else if (alignment == dtb::algRight)
        x = g.text.right() + 1 - width;
    // The text line is centred vertically and drawn from its baseline.
    const int lineTop = g.text.top() + (g.text.height() - metrics.height()) / 2;
    g.textOrigin = QPoint(x, lineTop + metrics.ascent());
    for (int field = 1; field <= 3; ++field) {
        const DateTimeEngine::FieldSpan span = engine.fieldSpan(field);
        // A field of zero length keeps an empty rectangle, which no point falls in and paintEvent
        // does not highlight.
        if (span.length == 0)
            continue;
        const int start = metrics.horizontalAdvance(text.left(span.start));
        const int length = metrics.horizontalAdvance(text.mid(span.start, span.length));
        // The one-pixel shift right and down matches the +1 that paintEvent adds to the baseline
        // of the highlighted text.
        g.fields[field - 1] = QRect(x + start + 1, lineTop + 1, length, metrics.height());
    }
    return g;
}

int DateTimeBox::Private::fieldAt(const QPoint& point) const
{
    const Geometry g = geometry();
    for (int field = 1; field <= 3; ++field) {
        if (g.fields[field - 1].contains(point))
            return field;
    }
    // 0 means the point lies on no field.
    return 0;
}

void DateTimeBox::Private::updateHeight()
{
    // Eight pixels are added to the font height, the same as in sizeHint and minimumSizeHint.
    q->setFixedHeight(QFontMetrics(q->font()).height() + 8);
}

void DateTimeBox::Private::setButtonPressed(bool pressed)
{
    // The change step runs only when the pressed look actually changes.
    if (buttonPressed == pressed)
        return;
    buttonPressed = pressed;
    engine.changeStep();
}

void DateTimeBox::Private::popupClosed()
{
    popup = nullptr;
    Q_EMIT q->UnloadAdditionForm();
}

DateTimeBox::DateTimeBox(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    // Every engine change emits Change and repaints the box.
    d->engine.setChangeHandler([this] {
        Q_EMIT Change();
        update();
    });
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    QWidget::setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // paintEvent fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    d->updateHeight();
}

DateTimeBox::~DateTimeBox()
{
    closePopup();
}

QVariant DateTimeBox::value() const
{
    // An empty box gives an invalid QVariant; otherwise a local-time QDateTime.
    if (d->engine.isNull())
        return {};
    return toDateTime(d->engine.Value().toDate());
}

void DateTimeBox::setValue(const QVariant& value)
{
    d->engine.setValue(toVariant(value));
}

Variant DateTimeBox::variantValue() const
{
    return d->engine.Value();
}

void DateTimeBox::setVariantValue(const Variant& value)
{
    d->engine.setValue(value);
}

bool DateTimeBox::isNull() const
{
    return d->engine.isNull();
}

int DateTimeBox::Mode() const
{
    return d->engine.Mode();
}

void DateTimeBox::setMode(int mode)
{
    d->engine.setMode(mode);
}

QString DateTimeBox::DateDelimiter() const
{
    return d->engine.DateDelimiter();
}

void DateTimeBox::setDateDelimiter(const QString& delimiter)
{
    d->engine.setDateDelimiter(delimiter);
}

QString DateTimeBox::TimeDelimiter() const
{
    return d->engine.TimeDelimiter();
}

void DateTimeBox::setTimeDelimiter(const QString& delimiter)
{
    d->engine.setTimeDelimiter(delimiter);
}

int DateTimeBox::BorderStyle() const
{
    return d->borderStyle;
}

void DateTimeBox::setBorderStyle(int style)
{
    d->borderStyle = style;
    // The engine's change step follows each style change, as it does for alignment and font.
    d->engine.changeStep();
}

int DateTimeBox::Alignment() const
{
    return d->alignment;
}

void DateTimeBox::setAlignment(int alignment)
{
    d->alignment = alignment;
    d->engine.changeStep();
}

bool DateTimeBox::Enabled() const
{
    return d->engine.Enabled();
}

void DateTimeBox::setBoxEnabled(bool enabled)
{
    d->engine.setEnabled(enabled);
}

bool DateTimeBox::Locked() const
{
    return d->engine.Locked();
}

void DateTimeBox::setLocked(bool locked)
{
    d->engine.setLocked(locked);
}

quint32 DateTimeBox::BackColor() const
{
    return d->backColor;
}

void DateTimeBox::setBackColor(quint32 oleColor)
{
    d->backColor = oleColor;
    update();
}

quint32 DateTimeBox::ForeColor() const
{
    return d->foreColor;
}

void DateTimeBox::setForeColor(quint32 oleColor)
{
    d->foreColor = oleColor;
    update();
}

QFont DateTimeBox::Font() const
{
    return font();
}

void DateTimeBox::setBoxFont(const QFont& font)
{
    QWidget::setFont(font);
    d->updateHeight();
    // The fixed height changed, so layouts are told to ask again for the size.
    updateGeometry();
    d->engine.changeStep();
}

bool DateTimeBox::IsAdditionalFormShow() const
{
    return d->popup != nullptr;
}

void DateTimeBox::Refresh() {}

void DateTimeBox::openPopup()
{
    // No pop-up opens for an inactive or locked box, or one whose mode the engine does not know.
    if (!d->isActive() || d->engine.Locked() || !d->engine.hasKnownMode())
        return;
    // Capture and the pressed look are cleared first, so the button does not stay sunken while the
    // pop-up is shown.
    d->buttonCaptured = false;
    d->setButtonPressed(false);
    closePopup();
    // mdTime opens the clock; every other known mode opens the calendar.
    if (d->engine.Mode() == dtb::mdTime)
        d->popup = new ClockPicker(this);
    else
        d->popup = new CalendarPopup(this);
}

void DateTimeBox::closePopup()
{
    if (d->popup)
        d->popup->cancel();
}

QWidget* DateTimeBox::popup() const
{
    return d->popup;
}

QByteArray DateTimeBox::saveToStream() const
{
    return trap(QStringLiteral("DateTimeBox::saveToStream"), [&] {
        detail::StoredProperties p;
        // Size is stored in HIMETRIC units, 2540 per inch: 96 pixels at 96 dpi give 2540.
        p.extentX = int(std::lround(width() * double(HimetricPerInch) / logicalDpiX()));
        p.extentY = int(std::lround(height() * double(HimetricPerInch) / logicalDpiY()));
        p.alignment = d->alignment;
        p.borderStyle = d->borderStyle;
        p.dateDelimiter = d->engine.dateDelimiterBytes();
        p.enabled = d->engine.Enabled();
        p.isNull = d->engine.isNull();
        p.locked = d->engine.Locked();
        p.mode = d->engine.Mode();
        p.timeDelimiter = d->engine.timeDelimiterBytes();
        p.value = d->engine.storedValue();
        p.backColor = d->backColor;
        p.font = font();
        p.foreColor = d->foreColor;
        return p.toStream();
    });
}

void DateTimeBox::loadFromStream(const QByteArray& stream)
{
    trap(QStringLiteral("DateTimeBox::loadFromStream"), [&] {
        const detail::StoredProperties p = detail::StoredProperties::fromStream(stream);
        d->alignment = p.alignment;
        d->borderStyle = p.borderStyle;
        d->backColor = p.backColor;
        d->foreColor = p.foreColor;
        d->engine.setDelimiterBytes(p.dateDelimiter, p.timeDelimiter);
        d->engine.restore(p.value, p.isNull);
        QWidget::setFont(p.font);
        d->updateHeight();
        // Only the width is taken from the stream; the height comes from the font through
        // updateHeight.
        if (p.extentX > 0)
            resize(int(std::lround(p.extentX * double(logicalDpiX()) / HimetricPerInch)), height());
        // The last puts run the change step once for the whole load.
        d->engine.setLocked(p.locked);
        // Mode and enabled state are put after the value and delimiters.
        d->engine.setMode(p.mode);
        d->engine.setEnabled(p.enabled);
    });
}

DateTimeEngine& DateTimeBox::engine() const
{
    return d->engine;
}

QRect DateTimeBox::buttonRect() const
{
    return d->geometry().button;
}

QRect DateTimeBox::fieldRect(int field) const
{
    if (field < 1 || field > 3)
        return {};
    return d->geometry().fields[field - 1];
}

QSize DateTimeBox::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The text width is at least that of the sample "00/00/0000", so an empty or short text does
    // not shrink the hint.
    const int textWidth = qMax(metrics.horizontalAdvance(d->engine.text()),
                               metrics.horizontalAdvance(QStringLiteral("00/00/0000")));
    return QSize(textWidth + 2 + 4 + ButtonWidth + 2 + 4, metrics.height() + 8);
}

QSize DateTimeBox::minimumSizeHint() const
{
    return QSize(ButtonWidth + 8, QFontMetrics(font()).height() + 8);
}

bool DateTimeBox::event(QEvent* event)
{
    // Arrows and Delete edit the box; the host's shortcuts must not take them.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only when a field is active, so with no active field the host's shortcuts still get
        // these keys.
        if (isEditingKey(key) && d->isActive() && d->engine.activeField() != 0) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void DateTimeBox::paintEvent(QPaintEvent*)
{
    const Private::Geometry g = d->geometry();
    const QPalette& pal = palette();
    const QColor back = detail::resolveOleColor(d->backColor, pal);
    QPainter painter(this);
    painter.fillRect(g.bounds, back);
    detail::drawEdge(painter, g.bounds, detail::edgeOfBorderStyle(d->borderStyle), pal);

    painter.fillRect(g.button, pal.color(QPalette::Button));
    // A small downward triangle, placed relative to the button's top-left corner.
    const QPolygon arrow({QPoint(6, 6), QPoint(11, 6), QPoint(8, 9)});
    auto drawArrow = [&](const QColor& color, QPoint offset) {
        painter.setPen(color);
        painter.setBrush(color);
        painter.drawPolygon(arrow.translated(g.button.topLeft() + offset));
    };
    if (d->isActive()) {
        drawArrow(pal.color(QPalette::ButtonText), QPoint());
    } else {
        drawArrow(pal.color(QPalette::Light), QPoint(1, 1));
        drawArrow(pal.color(QPalette::Dark), QPoint());
    }
    detail::drawEdge(painter, g.button,
                     d->buttonPressed ? detail::Edge::Sunken : detail::Edge::Raised, pal);
    // An empty box shows only its background, border and button.
    if (d->engine.isNull())
        return;

    // Text wider than the text area is clipped before it reaches the button.
    painter.setClipRect(g.text);
    painter.setFont(font());
    const QString text = d->engine.text();
    painter.setPen(detail::resolveOleColor(d->foreColor, pal));
    painter.drawText(g.textOrigin, text);
    const int active = d->engine.activeField();
    if (active == 0 || g.fields[active - 1].isEmpty())
        return;
    const QRect field = g.fields[active - 1];
    const DateTimeEngine::FieldSpan span = d->engine.fieldSpan(active);
    painter.fillRect(field, pal.color(QPalette::Highlight));
    painter.setPen(pal.color(QPalette::HighlightedText));
    // The active field is drawn a second time in highlight colours over its filled rectangle.
    painter.drawText(QPoint(field.left(), g.textOrigin.y() + 1), text.mid(span.start, span.length));
}

void DateTimeBox::keyPressEvent(QKeyEvent* event)
{
    // Ignored first, so any key the box does not handle goes on to the parent.
    event->ignore();
    if (!d->isActive())
        return;
    if (isEditingKey(event)) {
        if (d->engine.pressKey(engineKey(event->key())))
            event->accept();
        return;
    }
    const QString text = event->text();
    if (text.isEmpty())
        return;
    // Only the first UTF-16 unit of the typed text is sent to KeyDown and the engine.
    qint16 keyCode = qint16(text.front().unicode());
    qint16 shift = qint16(event->count() & 0xFFFF);
    Q_EMIT KeyDown(keyCode, shift);
    switch (d->engine.typeCharacter(char16_t(quint16(keyCode)))) {
    case DateTimeEngine::CharResult::Handled:
        event->accept();
        break;
    // Some characters open the pop-up, as a click on the button does.
    case DateTimeEngine::CharResult::OpenPopup:
        event->accept();
        openPopup();
        break;
    case DateTimeEngine::CharResult::Ignored:
        break;
    }
}

void DateTimeBox::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    d->engine.focusGained();
}

void DateTimeBox::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    d->engine.focusLost();
}

void DateTimeBox::mousePressEvent(QMouseEvent* event)
{
    if (!d->isActive())
        return;
    qint16 button = buttonBit(event->button());
    qint16 shift = shiftBits(event->modifiers());
    float x = float(event->position().x());
    float y = float(event->position().y());
    // MouseDown is emitted for every button, but only the left button goes on to the box's own
    // handling.
    Q_EMIT MouseDown(button, shift, x, y);
    if (event->button() != Qt::LeftButton)
        return;
    // A Click follows on release only for a press that was made while the box was not locked.
    d->clickPending = !d->engine.Locked();
    // A press on the button captures the mouse for it; the pop-up opens only on release.
    if (d->geometry().button.contains(event->position().toPoint()) && !d->engine.Locked()) {
        d->buttonCaptured = true;
        d->buttonPressed = true;
        d->engine.changeStep();
        return;
    }
    d->engine.pressOnText();
}

void DateTimeBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!d->isActive())
        return;
    qint16 button = buttonBits(event->buttons());
    qint16 shift = shiftBits(event->modifiers());
    float x = float(event->position().x());
    float y = float(event->position().y());
    Q_EMIT MouseMove(button, shift, x, y);
    if (d->buttonCaptured)
        d->setButtonPressed(d->geometry().button.contains(event->position().toPoint()));
}

void DateTimeBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (!d->isActive())
        return;
    qint16 button = buttonBit(event->button());
    qint16 shift = shiftBits(event->modifiers());
    float x = float(event->position().x());
    float y = float(event->position().y());
    Q_EMIT MouseUp(button, shift, x, y);
    if (event->button() != Qt::LeftButton)
        return;
    if (d->clickPending) {
        // Click is emitted before the pop-up opens or the field changes.
        d->clickPending = false;
        Q_EMIT Click();
    }
    const QPoint pos = event->position().toPoint();
    if (d->buttonCaptured) {
        // Release outside the button, or with the box locked by then, ends the capture without
        // opening the pop-up.
        const bool open = d->geometry().button.contains(pos) && !d->engine.Locked();
        d->buttonCaptured = false;
        d->buttonPressed = false;
        if (open) {
            setFocus(Qt::MouseFocusReason);
            openPopup();
        }
        d->engine.changeStep();
        return;
    }
    // The field under the pointer, or 0 when there is none, goes to the engine.
    d->engine.releaseOnField(d->fieldAt(pos));
    setFocus(Qt::MouseFocusReason);
}

void DateTimeBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!d->isActive())
        return;
    // A double click of another button counts as one more press; a left double click only emits
    // DblClick.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    Q_EMIT DblClick();
}

void DateTimeBox::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        d->updateHeight();
    // isActive depends on the widget's enabled state, so the arrow and text are repainted.
    if (event->type() == QEvent::EnabledChange)
        update();
}

} // namespace kv
