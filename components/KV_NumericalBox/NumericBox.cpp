/*
 * A numeric input widget made of a right-aligned line edit and a drop-down button, created through
 * the ProgID registration. Private holds the value as an optional double. Typing flows through the
 * validator and textChanged into parse and store, which rounds the number and raises Change only
 * when the value differs. The Value, DecimalStr, RoundPattern and Decimals setters rebuild the
 * validator and re-store or re-show the value. The button, F4 or Alt+Down open a CalculatorPopup
 * whose accepted number is stored the same way. The event filter on the edit raises LostFocus and
 * KeyPress and maps the other decimal key to the box's separator.
 */
#include "NumericBox.h"

#include "CalculatorPopup.h"

#include <CalculatorEngine.h>
#include <Error.h>
#include <ErrorTrap.h>
#include <KV_Calculator.h>
#include <ObjectFactory.h>
#include <PlainText.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace kv {

namespace {

// The round pattern value that means "do not round"; it is also the default.
constexpr int NoRounding = 3;
// The digit limit for the integer part and for the decimals.
constexpr int MaxDigits = 15;

std::shared_ptr<QObject> createNumericBox()
{
    auto* box = new NumericBox;
    // The edit panel adopts the box as a child; from then on the panel owns it.
    QPointer<QObject> guard(box);
    // The deleter deletes only a box that still exists and has no parent. A box adopted by a
    // panel, or already destroyed, is left alone; the QPointer turns null on destruction.
    return std::shared_ptr<QObject>(box, [guard](QObject*) {
        if (guard && !guard->parent())
            delete guard.data();
    });
}

// Registers the factory under NumericBoxProgId when the library is loaded.
const ProgIdRegistration registration{QString::fromLatin1(NumericBoxProgId), createNumericBox};

// The character code a key types, as the edit panel knows it: Ctrl+letter is the control
// character (Ctrl+S is 19) whatever text the platform gives; 0 for keys that type none.
int keyAsciiOf(const QKeyEvent* key)
{
    // Ctrl+S gives Qt::Key_S - Qt::Key_A + 1 = 18 + 1 = 19.
    if ((key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_A &&
        key->key() <= Qt::Key_Z)
        return key->key() - Qt::Key_A + 1;
    return key->text().isEmpty() ? 0 : key->text().front().unicode();
}

/// A number as the lists show it ("1 064,50" in Russian) in the box's own form: blanks
/// and the user's group separator go, the user's decimal point becomes the box's.
QString fromListForm(QString text, const QString& separator)
{
    // With a locale whose decimal point is a comma and a box separator ".", "1 064,50" loses its
    // blanks to "1064,50" and then becomes "1064.50".
    text.removeIf([](QChar c) { return c.isSpace(); });
    const QLocale locale;
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    // The group separator is kept when it equals the decimal point or the box's separator, since
    // removing it would remove the decimal mark.
    if (!group.isEmpty() && group != decimal && group != separator)
        text.remove(group);
    if (decimal != separator)
        text.replace(decimal, separator);
    return text;
}

/// Takes what the box's pattern allows, and a whole number pasted in the lists' form.
class NumberValidator : public QRegularExpressionValidator
{
public:
    NumberValidator(const QRegularExpression& pattern, QString separator, QObject* parent)
        : QRegularExpressionValidator(pattern, parent)
        , m_separator(std::move(separator))
    {}

    State validate(QString& input, int& pos) const override
    {
        // The box's own pattern is tried first; the list-form rewrite is only a fallback.
        const State state = QRegularExpressionValidator::validate(input, pos);
        if (state != Invalid)
            return state;
        QString number = fromListForm(input, m_separator);
        int end = int(number.size());
        const State read = QRegularExpressionValidator::validate(number, end);
        // Invalid when the rewrite changed nothing or its result still fails the pattern.
        if (number == input || read == Invalid)
            return Invalid;
        // The pasted text is replaced by its rewritten form, and the cursor moves to its end.
        input = number;
        pos = end;
        return read;
    }

private:
    QString m_separator;
};

bool sameValue(const std::optional<double>& a, const std::optional<double>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Two empty values are equal; two numbers compare with ==.
    return !a || *a == *b;
}

} // namespace

struct NumericBox::Private
{
    explicit Private(NumericBox* box)
        : q(box)
    {}

    NumericBox* q;
    QLineEdit* edit = nullptr;
    QToolButton* button = nullptr;
    CalculatorPopup* popup = nullptr;
    // Empty means the box holds no value, which Value() reports as an invalid QVariant.
    std::optional<double> value;
    // An empty string means the locale's decimal point is used; see separator().
    QString decimalStr;
    int roundPattern = NoRounding;
    // Only takes effect while a round pattern is set; without rounding, maxDecimals and format
    // ignore it.
    int decimals = 10;
    QString toolTipText;
    QString tag;
    bool locked = false;
    // Set while showValue writes the text, so that textChanged does not parse the box's own
    // output.
    bool writingText = false;

    bool rounding() const { return roundPattern != NoRounding; }

    QString separator() const
    {
        return decimalStr.isEmpty() ? QLocale().decimalPoint() : decimalStr;
    }

    // Rounding allows 0 to 15 decimals, as Decimals says; otherwise 15.
    int maxDecimals() const { return rounding() ? std::clamp(decimals, 0, MaxDigits) : MaxDigits; }

    double rounded(double number) const
    {
        CalculatorEngine engine;
        engine.setDecimals(qint16(std::clamp(decimals, -32768, 32767)));
        // The result is read back from number after RoundValue, so the engine works on it in
        // place. Decimals are clamped into the qint16 range it takes.
        engine.RoundValue(number, tag_EnmRoundPattern(roundPattern));
        return number;
    }

    void updateValidator()
    {
        // With separator "," and two decimals this gives -?\d{0,15}(,\d{0,2})?; with no decimals
        // allowed the fractional part is left out.
        QString pattern = QStringLiteral("-?\\d{0,%1}").arg(MaxDigits);
        if (maxDecimals() > 0)
            pattern += QStringLiteral("(%1\\d{0,%2})?")
                           .arg(QRegularExpression::escape(separator()))
                           .arg(maxDecimals());
        // The new validator is installed before the old one is deleted, so the edit never points
        // at a deleted validator.
        const QValidator* previous = edit->validator();
        edit->setValidator(new NumberValidator(QRegularExpression(pattern), separator(), edit));
        delete previous;
    }

    QString format(double number) const
    {
        // Without rounding, the precision is 15 less the count from IntegerDigitsOf, and never
        // below 0.
        const int precision =
            rounding() ? std::clamp(decimals, 0, MaxDigits)
                       : std::max(0, MaxDigits - CalculatorEngine::IntegerDigitsOf(number));
        QString text = QString::number(number, 'f', precision);
        // Zeros are trimmed only after a point, so "100" keeps its zeros while "2.50" becomes
        // "2.5".
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        // A negative number rounded to zero in the text shows as "0".
        if (text == QLatin1String("-0"))
            text = QStringLiteral("0");
        // QString::number always writes '.', so it is swapped for the box's separator last.
        return text.replace(QLatin1Char('.'), separator());
    }

    void showValue()
    {
        writingText = true;
        edit->setText(value ? format(*value) : QString());
        writingText = false;
    }

    std::optional<double> parse(QString text) const
    {
        text = text.trimmed();
        // A lone minus sign, as while typing a negative number, counts as no value.
        if (text.isEmpty() || text == QLatin1String("-"))
            return std::nullopt;
        text.replace(separator(), QStringLiteral("."));
        // "12," becomes "12"; ",5" becomes "0.5" and "-,5" becomes "-0.5" on the next lines.
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1String("-.")))
            text.insert(text.indexOf(QLatin1Char('.')), QLatin1Char('0'));
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return std::nullopt;
        return number;
    }

    std::optional<double> toNumber(const QVariant& input) const
    {
        // Null and invalid inputs clear the value instead of raising an error.
        if (input.isNull() || !input.isValid())
            return std::nullopt;
        if (input.typeId() == QMetaType::QString) {
            const QString text = input.toString().trimmed();
            if (text.isEmpty())
                return std::nullopt;
            // Numeric text comes with the box's separator or a full stop.
            if (auto number = parse(text))
                return number;
            // Non-empty text that is not a number raises a type mismatch.
            throw Error::typeMismatch();
        }
        bool ok = false;
        const double number = input.toDouble(&ok);
        if (!ok)
            throw Error::typeMismatch();
        // A number that is infinite or NaN raises an overflow error.
        if (!std::isfinite(number))
            throw Error(ErrorNumber::Overflow, QStringLiteral("The value is not a finite number"));
        return number;
    }

    /// Stores number (rounded), shows it unless the user is typing it, and raises Change
    /// when the value differs.
    void store(std::optional<double> number, bool showText)
    {
        if (number)
            number = rounded(*number);
        // The comparison uses the rounded number, so a new value that rounds to the current one
        // raises no Change.
        const bool changed = !sameValue(value, number);
        value = number;
        // Text typed by the user is not rewritten while it is being typed; editingFinished shows
        // the formatted value later.
        if (showText)
            showValue();
        if (changed)
            Q_EMIT q->Change();
    }

    void textChanged(const QString& text)
    {
        if (writingText)
            return;
        store(parse(text), false);
    }

    void ensurePopup()
    {
        // The pop-up is created once and kept for the box's lifetime.
        if (popup)
            return;
        popup = new CalculatorPopup(q);
        QObject::connect(popup, &CalculatorPopup::accepted, q, [this](double result) {
            edit->setFocus(Qt::PopupFocusReason);
            // The edit takes the focus back first; only a finite result is stored and shown.
            if (std::isfinite(result))
                store(result, true);
        });
        QObject::connect(popup, &CalculatorPopup::cancelled, q,
                         [this] { edit->setFocus(Qt::PopupFocusReason); });
    }

    bool mapDecimalKey(const QKeyEvent* key)
    {
        const QString sep = separator();
        const QString typed = key->text();
        if (typed != QLatin1String(".") && typed != QLatin1String(","))
            return false;
        // The key is left alone when it already types the separator, or when the separator is
        // neither a point nor a comma.
        if (typed == sep || (sep != QLatin1String(".") && sep != QLatin1String(",")))
            return false;
        // Inserted through the edit, so the validator still checks the result; true swallows the
        // original key.
        edit->insert(sep);
        return true;
    }
};

NumericBox::NumericBox(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    d->edit = new QLineEdit(this);
    d->edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box filters the edit's events to raise LostFocus and KeyPress and to open the calculator
    // from the keyboard.
    d->edit->installEventFilter(this);
    d->button = new QToolButton(this);
    d->button->setArrowType(Qt::DownArrow);
    // The button takes no focus, so clicking it leaves the focus in the edit.
    d->button->setFocusPolicy(Qt::NoFocus);
    d->button->setCursor(Qt::ArrowCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->edit, 1);
    layout->addWidget(d->button);
    setFocusProxy(d->edit);
    connect(d->edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { d->textChanged(text); });
    // The value is shown in its formatted form when editing ends, but not while the calculator is
    // open.
    connect(d->edit, &QLineEdit::editingFinished, this, [this] {
        if (!Busy())
            d->showValue();
    });
    connect(d->button, &QToolButton::clicked, this, &NumericBox::DropDown);
    // Built last because it needs the edit created above.
    d->updateValidator();
}

NumericBox::~NumericBox()
{
    // The children outlive the private part: their last focus and hide events must not
    // reach it.
    d->edit->removeEventFilter(this);
    // Disconnects the edit's textChanged and editingFinished handlers from the box before d is
    // destroyed.
    disconnect(d->edit, nullptr, this, nullptr);
    if (d->popup) {
        disconnect(d->popup, nullptr, this, nullptr);
        // Deleted here, after its signals are cut, while d is still alive.
        delete d->popup;
    }
}

QVariant NumericBox::Value() const
{
    return d->value ? QVariant(*d->value) : QVariant();
}

void NumericBox::setValue(const QVariant& value)
{
    // Conversion errors from toNumber are thrown inside trap under the name of this property.
    trap(QStringLiteral("NumericBox::Value"), [&] { d->store(d->toNumber(value), true); });
}

QString NumericBox::DecimalStr() const
{
    return d->decimalStr;
}

void NumericBox::setDecimalStr(const QString& separator)
{
    d->decimalStr = separator;
    d->updateValidator();
    d->showValue();
}

int NumericBox::RoundPattern() const
{
    return d->roundPattern;
}

void NumericBox::setRoundPattern(int pattern)
{
    d->roundPattern = pattern;
    d->updateValidator();
    // Re-stores the current value so that it is re-rounded under the new pattern; this may raise
    // Change.
    d->store(d->value, true);
}

int NumericBox::Decimals() const
{
    return d->decimals;
}

void NumericBox::setDecimals(int decimals)
{
    d->decimals = decimals;
    d->updateValidator();
    // The same re-rounding as for RoundPattern, now with the new number of decimals.
    d->store(d->value, true);
}

QString NumericBox::ToolTipText() const
{
    return d->toolTipText;
}

void NumericBox::setToolTipText(const QString& text)
{
    d->toolTipText = text;
    d->edit->setToolTip(plainToolTip(text));
    setToolTip(plainToolTip(text));
}

QString NumericBox::Tag() const
{
    return d->tag;
}

void NumericBox::setTag(const QString& tag)
{
    d->tag = tag;
}

bool NumericBox::Locked() const
{
    return d->locked;
}

void NumericBox::setLocked(bool locked)
{
    d->locked = locked;
    d->edit->setReadOnly(locked);
    d->button->setEnabled(!locked);
}

bool NumericBox::Busy() const
{
    // True only while the calculator pop-up is open.
    return d->popup && d->popup->isOpen();
}

QWidget* NumericBox::widget()
{
    return this;
}

QString NumericBox::Text() const
{
    return d->edit->text();
}

void NumericBox::DropDown()
{
    if (d->locked || Busy())
        return;
    d->ensurePopup();
    KV_Calculator* calculator = d->popup->calculator();
    // The calculator gets the box's rounding settings and its current value, or 0 when the box is
    // empty.
    calculator->setDecimals(qint16(std::clamp(d->decimals, -32768, 32767)));
    calculator->setRoundPattern(tag_EnmRoundPattern(d->roundPattern));
    calculator->setValue(d->value.value_or(0));
    // The anchor is the whole box in global coordinates, so the pop-up lines up with its right
    // edge.
    d->popup->open(QRect(mapToGlobal(QPoint(0, 0)), size()));
}

KV_Calculator* NumericBox::Calculator()
{
    d->ensurePopup();
    return d->popup->calculator();
}

QLineEdit* NumericBox::lineEdit() const
{
    return d->edit;
}

QToolButton* NumericBox::button() const
{
    return d->button;
}

bool NumericBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != d->edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        Q_EMIT LostFocus();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Alt+Down opens the calculator, like F4.
    const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
    if (key->key() == Qt::Key_F4 || altDown) {
        DropDown();
        return true;
    }
    if (const int keyAscii = keyAsciiOf(key)) {
        bool handled = false;
        // A handler can set handled to true to swallow the key; keys that type no character raise
        // no KeyPress.
        Q_EMIT KeyPress(keyAscii, handled);
        if (handled)
            return true;
    }
    // A locked box does no separator mapping; all other events go on to the edit.
    return !d->locked && d->mapDecimalKey(key);
}

} // namespace kv
