/*
 * Puts a self-painted calculator on a QWidget: a display box above a 20-key pad, with every key
 * from the mouse or the keyboard passed to a CalculatorEngine that holds the number. A private
 * struct keeps the appearance properties, layout measures recomputed from the current size, and
 * the mouse state for two styles. Standard buttons capture the key pressed and act on release;
 * pop-up cells follow the pointer, and a hover timer drops the highlight once the pointer leaves.
 * Save and Load turn the widget's properties into a CalculatorProperties record and back,
 * converting pixels to HIMETRIC at the screen's dpi.
 */
#include "KV_Calculator.h"

#include "CalculatorEngine.h"
#include "CalculatorStream.h"
#include "OleColor.h"

#include <ObjectFactory.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>

namespace kv {

namespace {

// Period of the pop-up style's hover poll; each timeout calls HoverTick with the global cursor
// position.
constexpr int HoverIntervalMs = 10;
// With computeLayout this gives cw = (170-20)/5 = 30, ch = (116-11)/5 = 21, bw 26, bh 18 and b 90,
// the same values Private starts with.
constexpr QSize DefaultSize(170, 116);
constexpr qint16 FallbackDecimals = 2;

// The user's count of decimals: the only one a POSIX locale carries is that of its
// monetary category (the "C" locale leaves it unset).
qint16 regionalDecimals()
{
    // frac_digits is a char, and CHAR_MAX is its "not set" value; negative values also fall back.
    const std::lconv* conventions = std::localeconv();
    if (!conventions || conventions->frac_digits == CHAR_MAX || conventions->frac_digits < 0)
        return FallbackDecimals;
    return qint16(conventions->frac_digits);
}
// A stored extent beyond this is not a size a calculator was saved with.
constexpr int MaxPixels = 4096;
// HIMETRIC is hundredths of a millimetre, 2540 to the inch: at 96 dpi a width of 170 px is
// round(170 * 2540 / 96) = 4498.
constexpr double HimetricPerInch = 2540.0;

// The shared_ptr deleter deletes the control only while it still exists and has no parent; the
// QPointer turns null if a parent already destroyed it, so it is never deleted twice.
std::shared_ptr<QObject> createCalculator()
{
    auto* calculator = new KV_Calculator;
    // A host that adopts the control as a child owns it from then on.
    QPointer<QObject> guard(calculator);
    return std::shared_ptr<QObject>(calculator, [guard](QObject*) {
        if (guard && !guard->parent())
            delete guard.data();
    });
}

// Both the versioned and the version-independent ProgID build the control through the same
// factory.
const ProgIdRegistration registration{QStringLiteral("NQ_NumericalBoxLib.NQ_Calculator.1"),
                                      createCalculator};
const ProgIdRegistration versionIndependent{QStringLiteral("NQ_NumericalBoxLib.NQ_Calculator"),
                                            createCalculator};

enum class Edge { Raised, Sunken, Etched, Bump, ThinRaised, ThinSunken };

void drawEdge(QPainter& painter, const QRect& rect, Edge edge, const QPalette& palette)
{
    switch (edge) {
    case Edge::Raised:
        qDrawWinPanel(&painter, rect, palette, false);
        return;
    case Edge::Sunken:
        qDrawWinPanel(&painter, rect, palette, true);
        return;
    case Edge::Etched:
        qDrawShadeRect(&painter, rect, palette, true, 1, 0);
        return;
    case Edge::Bump:
        qDrawShadeRect(&painter, rect, palette, false, 1, 0);
        return;
    case Edge::ThinRaised:
        qDrawShadePanel(&painter, rect, palette, false, 1);
        return;
    case Edge::ThinSunken:
        qDrawShadePanel(&painter, rect, palette, true, 1);
        return;
    }
}

// Stored sizes are points times 10000, so 90000 is 9 pt; the weight is clamped to 1..1000 to stay
// in QFont::Weight's range. The charset is not applied to the QFont and is kept apart in Private.
QFont toQFont(const StoredFont& stored)
{
    QFont font(stored.name);
    font.setPointSizeF(stored.size / 10000.0);
    font.setWeight(QFont::Weight(std::clamp<int>(stored.weight, 1, 1000)));
    font.setItalic(stored.italic);
    font.setUnderline(stored.underline);
    font.setStrikeOut(stored.strikethrough);
    return font;
}

StoredFont toStoredFont(const QFont& font, qint16 charset, double dpi)
{
    StoredFont stored;
    stored.name = font.family();
    // A font sized in pixels reports pointSizeF() as -1, so its pixels are converted at dpi: 12 px
    // at 96 dpi is 9 pt, stored as 90000. Sizes below 1 pt are stored as 1 pt.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / dpi;
    stored.size = quint32(std::lround(std::max(points, 1.0) * 10000));
    stored.weight = qint16(font.weight());
    stored.charset = charset;
    stored.italic = font.italic();
    stored.underline = font.underline();
    stored.strikethrough = font.strikeOut();
    return stored;
}

} // namespace

struct KV_Calculator::Private
{
    explicit Private(KV_Calculator* calculator)
        : q(calculator)
    {}

    KV_Calculator* q;
    CalculatorEngine engine;
    tag_EnmCalcBorder borderStyle = tag_EnmCalcBorder::bsCNone;
    tag_EnmCalcStyle style = tag_EnmCalcStyle::clcPopUp;
    bool moveable = false;
    QFont font;
    QFont fontButtons;
    qint16 fontCharset = 0;
    qint16 fontButtonsCharset = 0;
    quint32 fontBtnColor = 0;
    quint32 backBtnColor = 0;
    // While true, the next resizeEvent replaces the proposed size with DefaultSize once and clears
    // the flag.
    bool setExt = true;

    QString defCurrency;
    QString defDecimal;
    QString defGroup;
    qint16 defNDecimal = 2;

    // Layout, from the current size.
    int cw = 30;
    int ch = 21;
    int bw = 26;
    int bh = 18;
    int b = 90;

    // pressedKey is drawn sunken in the standard style; capturedKey is where the left press began;
    // hotKey is the highlighted pop-up cell; lastHotKey is the one the hover timer last repainted.
    int pressedKey = CalcKey::NoKey;
    int capturedKey = CalcKey::NoKey;
    int hotKey = CalcKey::NoKey;
    int lastHotKey = CalcKey::NoKey;
    bool mouseDown = false;
    // Keeps a release from being handled again while the engine is still processing the previous
    // one.
    bool inButtonUp = false;
    bool firstPaint = true;

    bool dragging = false;
    QPoint dragOffset;

    QTimer hoverTimer;

    // Leaves 10 px on each side and stacks the four key rows upward from b, the top of row 0. With
    // 170 x 116 px that is cells 30 x 21, buttons 26 x 18 and b = 90.
    void computeLayout()
    {
        cw = (q->width() - 20) / 5;
        ch = (q->height() - 11) / 5;
        bw = cw - 4;
        bh = ch - 3;
        b = 4 * ch + 6;
    }

    bool popUp() const { return style == tag_EnmCalcStyle::clcPopUp; }

    // A device without a positive logical dpi is treated as 96 dpi.
    double dpiX() const { return q->logicalDpiX() > 0 ? q->logicalDpiX() : 96.0; }
    double dpiY() const { return q->logicalDpiY() > 0 ? q->logicalDpiY() : 96.0; }

    void repaintKey(int code)
    {
        // Only codes 0-19 are drawn, so NoKey and Cancel (20) repaint nothing.
        if (code < 0 || code >= CalcKey::ButtonCount)
            return;
        // Grown by 5 px to the right and below so the edge and the shifted label are covered too.
        q->update(q->KeyRect(code).adjusted(0, 0, 5, 5));
    }

    void applyProperties(const CalculatorProperties& p)
    {
        // The integers are cast to the enums unchecked; unknown border values draw no border.
        borderStyle = tag_EnmCalcBorder(p.borderStyle);
        style = tag_EnmCalcStyle(p.calculatorStyle);
        moveable = p.moveable;
        engine.setDecimals(p.decimals);
        engine.setRoundPattern(tag_EnmRoundPattern(p.roundPattern));
        font = toQFont(p.font);
        fontCharset = p.font.charset;
        fontButtons = toQFont(p.fontButtons);
        fontButtonsCharset = p.fontButtons.charset;
        fontBtnColor = p.fontBtnColor;
        backBtnColor = p.backBtnColor;
        setExt = p.setExt;
        // Converts HIMETRIC to pixels, clamped to 0..4096: 4498 at 96 dpi gives round(170.01) =
        // 170.
        const auto pixels = [](qint32 himetric, double dpi) {
            return int(
                std::clamp(std::round(himetric * dpi / HimetricPerInch), 0.0, double(MaxPixels)));
        };
        q->resize(pixels(p.cx, dpiX()), pixels(p.cy, dpiY()));
        engine.setValue(p.value);
        // In the pop-up style the timer is left for paintEvent to start.
        if (!popUp())
            hoverTimer.stop();
        q->update();
    }

    void readRegionalValues()
    {
        const QLocale locale = QLocale::system();
        defCurrency = locale.currencySymbol();
        defDecimal = locale.decimalPoint();
        defGroup = locale.groupSeparator();
        defNDecimal = regionalDecimals();
    }

    // Only a press off the keys, with Moveable set, starts a drag. The platform's system move is
    // preferred; otherwise the offset from the window's position is kept and mouseMoveEvent moves
    // the window by it.
    void startDragIfMoveable(QMouseEvent* event, int key)
    {
        if (key != CalcKey::NoKey || !moveable)
            return;
        QWidget* host = q->window();
        if (QWindow* handle = host->windowHandle(); handle && handle->startSystemMove())
            return;
        dragging = true;
        dragOffset = event->globalPosition().toPoint() - host->pos();
    }

    void paintKeys(QPainter& painter)
    {
        const QPalette& palette = q->palette();
        const QColor back = OleColor::toColor(backBtnColor, palette);
        const QColor text = OleColor::toColor(fontBtnColor, palette);
        painter.setFont(fontButtons);
        // Standard style draws every key raised, or sunken when pressed, with the label shifted by
        // (1,2) or (3,4). The pop-up style draws a thin edge only around the hot cell, and the
        // other cells stay flat with no shift.
        for (int code = 0; code < CalcKey::ButtonCount; ++code) {
            const QRect cell = q->KeyRect(code);
            painter.fillRect(cell, back);
            QPoint shift;
            if (!popUp()) {
                const bool pressed = code == pressedKey;
                drawEdge(painter, cell, pressed ? Edge::Sunken : Edge::Raised, palette);
                shift = pressed ? QPoint(3, 4) : QPoint(1, 2);
            } else if (code == hotKey) {
                drawEdge(painter, cell, mouseDown ? Edge::ThinSunken : Edge::ThinRaised, palette);
                shift = mouseDown ? QPoint(3, 4) : QPoint(-1, -2);
            }
            const QRect label = cell.adjusted(shift.x(), shift.y(), -2, -2);
            painter.setPen(text);
            painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
                             CalculatorEngine::KeyLabel(code));
        }
    }

    void paintDisplay(QPainter& painter)
    {
        const QPalette& palette = q->palette();
        const QRect box = q->DisplayRect();
        painter.fillRect(box, palette.color(QPalette::Base));
        drawEdge(painter, box, Edge::Sunken, palette);
        // The text comes from the engine, laid out right-aligned within the sunken box.
        const QString text = engine.DisplayStep();
        painter.setFont(font);
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(box.adjusted(2, 2, -4, -2),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    void paintBorder(QPainter& painter)
    {
        const QRect bounds = q->rect();
        switch (borderStyle) {
        case tag_EnmCalcBorder::bsCBump:
            drawEdge(painter, bounds, Edge::Bump, q->palette());
            return;
        case tag_EnmCalcBorder::bsCEtched:
            drawEdge(painter, bounds, Edge::Etched, q->palette());
            return;
        case tag_EnmCalcBorder::bsCRaised:
            drawEdge(painter, bounds, Edge::Raised, q->palette());
            return;
        case tag_EnmCalcBorder::bsCSunken:
            drawEdge(painter, bounds, Edge::Sunken, q->palette());
            return;
        // bsCNone and any value outside the enumeration draw no border.
        default:
            return;
        }
    }
};

KV_Calculator::KV_Calculator(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    // Strong focus lets typed keys reach the engine; mouse tracking feeds hover moves without a
    // button held; the opaque attribute fits paintEvent filling the whole rectangle.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->readRegionalValues();
    d->hoverTimer.setInterval(HoverIntervalMs);
    connect(&d->hoverTimer, &QTimer::timeout, this, [this] { HoverTick(QCursor::pos()); });
    // The engine's refresh redraws only the display box, not the keys.
    d->engine.setRefreshHandler([this] { update(DisplayRect()); });
    // Runs after readRegionalValues so that the fresh Decimals can come from defNDecimal.
    InitNew();
}

KV_Calculator::~KV_Calculator() = default;

double KV_Calculator::Value() const
{
    return d->engine.Value();
}

void KV_Calculator::setValue(double value)
{
    d->engine.setValue(value);
}

QObject* KV_Calculator::NotifyControl() const
{
    return d->engine.NotifyControl();
}

void KV_Calculator::setNotifyControl(QObject* control)
{
    d->engine.setNotifyControl(control);
}

tag_EnmCalcBorder KV_Calculator::BorderStyle() const
{
    return d->borderStyle;
}

void KV_Calculator::setBorderStyle(tag_EnmCalcBorder style)
{
    d->borderStyle = style;
    update();
}

qint16 KV_Calculator::Decimals() const
{
    return d->engine.Decimals();
}

void KV_Calculator::setDecimals(qint16 decimals)
{
    d->engine.setDecimals(decimals);
    update();
}

QString KV_Calculator::DefCurrency() const
{
    return d->defCurrency;
}

QString KV_Calculator::DefDecimal() const
{
    return d->defDecimal;
}

QString KV_Calculator::DefGroup() const
{
    return d->defGroup;
}

qint16 KV_Calculator::DefNDecimal() const
{
    return d->defNDecimal;
}

bool KV_Calculator::Moveable() const
{
    return d->moveable;
}

void KV_Calculator::setMoveable(bool moveable)
{
    d->moveable = moveable;
}

QFont KV_Calculator::FontButtons() const
{
    return d->fontButtons;
}

void KV_Calculator::setFontButtons(const QFont& font)
{
    d->fontButtons = font;
    update();
}

tag_EnmCalcStyle KV_Calculator::CalculatorStyle() const
{
    return d->style;
}

void KV_Calculator::setCalculatorStyle(tag_EnmCalcStyle style)
{
    d->style = style;
    // A style outside both values leaves the timer as it was. mouseDown is cleared so a press
    // begun in the other style is not drawn sunken.
    if (style == tag_EnmCalcStyle::clcPopUp) {
        d->mouseDown = false;
        d->hoverTimer.start();
    } else if (style == tag_EnmCalcStyle::clcStandart) {
        d->hoverTimer.stop();
    }
    update();
}

quint32 KV_Calculator::FontBtnColor() const
{
    return d->fontBtnColor;
}

void KV_Calculator::setFontBtnColor(quint32 color)
{
    d->fontBtnColor = color;
    update();
}

quint32 KV_Calculator::BackBtnColor() const
{
    return d->backBtnColor;
}

void KV_Calculator::setBackBtnColor(quint32 color)
{
    d->backBtnColor = color;
    update();
}

tag_EnmRoundPattern KV_Calculator::RoundPattern() const
{
    return d->engine.RoundPattern();
}

void KV_Calculator::setRoundPattern(tag_EnmRoundPattern pattern)
{
    // Unlike most setters, this triggers no repaint.
    d->engine.setRoundPattern(pattern);
}

QFont KV_Calculator::Font() const
{
    return d->font;
}

void KV_Calculator::setDisplayFont(const QFont& font)
{
    d->font = font;
    update();
}

bool KV_Calculator::RoundValue(double& pdVal, int ntype) const
{
    // ntype is cast to the enum unchecked; unknown values round like None.
    return d->engine.RoundValue(pdVal, tag_EnmRoundPattern(ntype));
}

QByteArray KV_Calculator::Save() const
{
    CalculatorProperties p;
    // The inverse of applyProperties' conversion: 170 px at 96 dpi is stored as 4498.
    const auto himetric = [](int pixels, double dpi) {
        return qint32(std::lround(pixels * HimetricPerInch / dpi));
    };
    p.cx = himetric(width(), d->dpiX());
    p.cy = himetric(height(), d->dpiY());
    p.setExt = d->setExt;
    p.value = d->engine.Value();
    p.borderStyle = qint32(d->borderStyle);
    p.calculatorStyle = qint32(d->style);
    p.decimals = d->engine.Decimals();
    p.roundPattern = qint32(d->engine.RoundPattern());
    p.moveable = d->moveable;
    // The charsets are the ones taken from the last loaded or fresh properties, since QFont keeps
    // none.
    p.font = toStoredFont(d->font, d->fontCharset, d->dpiY());
    p.fontButtons = toStoredFont(d->fontButtons, d->fontButtonsCharset, d->dpiY());
    p.fontBtnColor = d->fontBtnColor;
    p.backBtnColor = d->backBtnColor;
    return CalculatorStream::Save(p);
}

void KV_Calculator::Load(const QByteArray& stream)
{
    // Read everything first: a refused stream changes nothing.
    d->applyProperties(CalculatorStream::Load(stream));
}

void KV_Calculator::InitNew()
{
    // applyProperties resizes from the fresh record's extents, and the resize to DefaultSize after
    // it sets the final size.
    CalculatorProperties fresh;
    fresh.decimals = d->defNDecimal;
    d->applyProperties(fresh);
    resize(DefaultSize);
}

int KV_Calculator::HitTest(const QPoint& point) const
{
    const int cw = d->cw;
    const int ch = d->ch;
    int x = point.x() - 10;
    // y counts upward from the bottom of row 0. With the default layout the point (45, 100) gives
    // x = 35 and y = 90 + 21 - 100 = 11, so row 0, column 1: key 1.
    const int y = d->b + ch - point.y();
    // A control too small for a cell has cw or ch at zero or below; returning here keeps the
    // divisions below from dividing by zero.
    if (cw <= 0 || ch <= 0)
        return CalcKey::NoKey;
    if (d->popUp()) {
        if (x < 0 || x >= 5 * cw || y < 0 || y > 4 * ch)
            return CalcKey::NoKey;
    } else {
        // Standard buttons are centred in their cells and leave gaps: with cw 30 and bw 26 the
        // margin is 2, and a point counts only if x % cw < bw and y lies in the top bh of the
        // cell.
        const int margin = (cw - d->bw) / 2;
        x -= margin;
        if (x < 0 || x >= 5 * cw - margin || y < 0 || y > 4 * ch)
            return CalcKey::NoKey;
        if (x % cw >= d->bw || y % ch < ch - d->bh)
            return CalcKey::NoKey;
    }
    const int row = y / ch;
    // y equal to 4 * ch passes the range test but is not a row.
    if (row >= 4)
        return CalcKey::NoKey;
    return x / cw + 5 * row;
}

QRect KV_Calculator::KeyRect(int code) const
{
    // Key 13 is row 2, column 3: top = 90 - 42 = 48, so in the pop-up layout its rectangle is
    // (100, 48, 30, 21).
    const int row = code / 5;
    const int column = code % 5;
    const int top = d->b - row * d->ch;
    if (d->popUp())
        return QRect(10 + column * d->cw, top, d->cw, d->ch);
    return QRect(10 + column * d->cw + (d->cw - d->bw) / 2, top, d->bw, d->bh);
}

QRect KV_Calculator::DisplayRect() const
{
    // The corners are inclusive, so with cw 30 the box runs from x 10 to 160, 151 px wide, and
    // from y 5 to 24.
    return QRect(QPoint(10, 5), QPoint(5 * d->cw + 10, 24));
}

int KV_Calculator::HotKey() const
{
    return d->hotKey;
}

int KV_Calculator::PressedKey() const
{
    return d->pressedKey;
}

bool KV_Calculator::isHoverTimerActive() const
{
    return d->hoverTimer.isActive();
}

void KV_Calculator::HoverTick(const QPoint& globalCursor)
{
    // A changed hot key is handled first: the previous one is repainted and recorded, and this
    // tick goes no further. Only on a later tick, with the pointer outside the widget, is the
    // highlight dropped.
    if (d->hotKey != d->lastHotKey) {
        d->repaintKey(d->lastHotKey);
        d->lastHotKey = d->hotKey;
        return;
    }
    const QRect bounds(mapToGlobal(QPoint(0, 0)), size());
    if (bounds.contains(globalCursor))
        return;
    d->repaintKey(d->hotKey);
    d->hotKey = CalcKey::NoKey;
}

const CalculatorEngine& KV_Calculator::engine() const
{
    return d->engine;
}

QSize KV_Calculator::sizeHint() const
{
    return DefaultSize;
}

void KV_Calculator::paintEvent(QPaintEvent*)
{
    // The engine's FirstPaint runs once, before the first drawing.
    if (d->firstPaint) {
        d->firstPaint = false;
        d->engine.FirstPaint();
    }
    // Restarts the hover timer after hideEvent or applyProperties stopped it.
    if (d->popUp() && !d->hoverTimer.isActive())
        d->hoverTimer.start();
    // The layout is recomputed before drawing, and the background, border, keys and display are
    // then drawn in that order.
    d->computeLayout();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    d->paintBorder(painter);
    d->paintKeys(painter);
    d->paintDisplay(painter);
}

void KV_Calculator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    d->computeLayout();
    if (!d->setExt)
        return;
    // The first size a host proposes to a fresh control gives way to the control's own.
    d->setExt = false;
    // This resize raises another resizeEvent, which returns early because setExt is already false.
    if (size() != DefaultSize)
        resize(DefaultSize);
}

void KV_Calculator::keyPressEvent(QKeyEvent* event)
{
    // Every key event is accepted, so none reaches the parent, even one the engine ignores.
    event->accept();
    QChar character;
    // Return, Enter and Escape can arrive without text and are turned into the characters the
    // engine maps; other keys without text are dropped.
    if (!event->text().isEmpty())
        character = event->text().front();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        character = QLatin1Char('\r');
    else if (event->key() == Qt::Key_Escape)
        character = QChar(0x1b);
    else
        return;
    d->engine.PressKey(CalculatorEngine::KeyForCharacter(character));
}

void KV_Calculator::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

void KV_Calculator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int key = HitTest(event->position().toPoint());
    // In the pop-up style the hot cell is shown sunken until release; in the standard style the
    // key is captured for the release.
    if (d->popUp()) {
        d->hotKey = key;
        d->mouseDown = true;
        d->repaintKey(key);
    } else {
        d->pressedKey = key;
        d->capturedKey = key;
        d->repaintKey(key);
    }
    d->startDragIfMoveable(event, key);
}

void KV_Calculator::mouseMoveEvent(QMouseEvent* event)
{
    if (d->dragging) {
        window()->move(event->globalPosition().toPoint() - d->dragOffset);
        return;
    }
    const int key = HitTest(event->position().toPoint());
    if (d->popUp()) {
        d->hotKey = key;
        if (key != d->lastHotKey)
            d->repaintKey(key);
        return;
    }
    if (d->capturedKey == CalcKey::NoKey)
        return;
    // The captured key shows pressed only while the pointer is over it, and is repainted only when
    // that changes.
    const int pressed = key == d->capturedKey ? d->capturedKey : CalcKey::NoKey;
    if (pressed == d->pressedKey)
        return;
    d->pressedKey = pressed;
    d->repaintKey(d->capturedKey);
}

void KV_Calculator::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (d->dragging) {
        d->dragging = false;
        return;
    }
    if (d->popUp()) {
        d->mouseDown = false;
        d->repaintKey(d->hotKey);
        // The hot cell is pressed on release, NoKey included when the pointer is off the keys.
        d->engine.PressKey(d->hotKey);
        return;
    }
    if (d->inButtonUp)
        return;
    d->inButtonUp = true;
    const int key = d->capturedKey;
    // The captured key is pressed wherever the pointer is released. pressedKey is reset before the
    // repaint so the key redraws raised.
    d->engine.PressKey(key);
    d->pressedKey = CalcKey::NoKey;
    d->repaintKey(key);
    d->capturedKey = CalcKey::NoKey;
    d->inButtonUp = false;
}

void KV_Calculator::focusOutEvent(QFocusEvent*)
{
    // Nothing is redrawn: the partner decides what losing the calculator means.
    d->engine.CancelDelivery();
}

void KV_Calculator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Clears the hover and drag state so a shown control starts fresh; paintEvent restarts the
    // timer in the pop-up style.
    d->hoverTimer.stop();
    d->hotKey = d->lastHotKey = CalcKey::NoKey;
    d->mouseDown = false;
    d->dragging = false;
}

} // namespace kv
