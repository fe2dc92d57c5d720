/*
 * Drives a keypad calculator without a window: PressKey maps each key code to a digit, point,
 * sign, operator, clear, OK or cancel action, and each such action that redraws ends in refresh,
 * which runs DisplayStep and then the refresh handler. All state sits in Private. Digit entry
 * edits the display text and re-reads value from it, while DisplayStep rewrites the text from
 * value, padded to a 20-column field and cut back to the typed decimals. Operators chain strictly
 * left to right through accumulator, pendingOperator and operand, and a repeated equals applies
 * operand again.
 */
#include "CalculatorEngine.h"

#include <Sound.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kv {

namespace {

// Equals doubles as the empty operator: applyOperator's default branch returns the operand
// unchanged, so the first operator of a chain just loads the entered value.
constexpr int NoOperator = CalcKey::Equals;
constexpr int DisplayField = 20;
// Beyond this the digits shown are the binary representation's noise.
constexpr int MaxDisplayPrecision = 20;
constexpr int MaxDigitCount = 255;

// Labels by key code in rows of five: codes 0-4 are 0, +/-, ., +, =, and each later row starts
// with three digits.
const std::array<const char*, CalcKey::ButtonCount> keyLabels = {
    "0", "+/-", ".", "+", "=",  "1", "2", "3", "-", "OK",
    "4", "5",   "6", "*", "CE", "7", "8", "9", "/", "C"};

// Digit keys are code 0 and columns 0-2 of rows 1 to 3; code 8 sits in column 3, so it is not a
// digit.
bool isDigitKey(int code)
{
    const int column = code % 5;
    return code >= 0 && code < CalcKey::ButtonCount && (code == 0 || (code >= 5 && column <= 2));
}

int digitOfKey(int code)
{
    if (code == CalcKey::Zero)
        return 0;
    // Row and column give the digit: code 11 is row 2, column 1, so (2 - 1) * 3 + 1 + 1 = 5.
    return (code / 5 - 1) * 3 + code % 5 + 1;
}

bool isOperatorKey(int code)
{
    return code == CalcKey::Add || code == CalcKey::Subtract || code == CalcKey::Multiply ||
           code == CalcKey::Divide;
}

double powerOfTen(int exponent)
{
    double result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// Added to the scaled magnitude before truncation in RoundValue: with 123.6 hundredths, RoundUp
// and RoundNormal give 124 and Truncate gives 123; any other pattern adds nothing and so
// truncates.
double roundingAddition(tag_EnmRoundPattern pattern)
{
    switch (pattern) {
    case tag_EnmRoundPattern::RoundUp:
        return 1.00000001;
    case tag_EnmRoundPattern::Truncate:
        return 0.00000001;
    case tag_EnmRoundPattern::RoundNormal:
        return 0.50000001;
    default:
        return 0;
    }
}

QByteArray nonFiniteText(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    return value < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
}

} // namespace

struct CalculatorEngine::Private
{
    // value is the number shown, accumulator the running result of the chain, and operand the
    // right-hand side last applied, which a repeated equals applies again.
    double value = 0;
    double accumulator = 0;
    double operand = 0;
    qint16 pendingOperator = NoOperator;
    bool equalsRepeat = false;
    bool newEntry = true;
    bool decimalMode = false;
    quint8 typedDecimals = 0;
    quint8 integerDigits = 0;
    // While true every trailing decimal zero is stripped; typing a decimal zero clears it, so
    // zeros within typedDecimals stay visible.
    bool stripAll = true;
    // After DisplayStep this holds the leading blanks of the 20-column field, which
    // readValueFromText skips.
    QByteArray text = QByteArrayLiteral("0.");
    qint16 decimals = 2;
    tag_EnmRoundPattern roundPattern = tag_EnmRoundPattern::None;
    // QPointer turns null when the partner is destroyed, so deliver then does nothing.
    QPointer<QObject> notifyControl;
    std::function<void()> refreshHandler;

    bool rounding() const { return roundPattern != tag_EnmRoundPattern::None; }

    void refresh(CalculatorEngine& q)
    {
        q.DisplayStep();
        if (refreshHandler)
            refreshHandler();
    }

    void zeroEntry()
    {
        decimalMode = false;
        typedDecimals = 0;
        integerDigits = 0;
        value = 0;
        text = QByteArrayLiteral("0.");
    }

    void deliver(const QVariant& result)
    {
        if (!notifyControl)
            return;
        // The partner's own errors are its business; the calculator goes on.
        try {
            notifyControl->setProperty("Value", result);
        } catch (...) {
        }
    }

    void readValueFromText()
    {
        const char* begin = text.constData();
        const char* end = begin + text.size();
        while (begin != end && *begin == ' ')
            ++begin;
        double parsed = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, parsed);
        // A failed parse gives 0; text after the number, such as the point of "12.", is ignored.
        value = ec == std::errc() ? parsed : 0;
    }

    bool refuseDecimalDigit() const
    {
        // Refuses once rounding is on and Decimals decimals are typed, or once integer and decimal
        // digits reach 15 together: with 10 integer digits at most 5 decimals go in.
        return (typedDecimals >= decimals && rounding()) || typedDecimals >= 15 - integerDigits;
    }

    qint64 magnitudeLimit() const
    {
        // The bound is 10^(16 - places), places being Decimals when rounding, else the typed
        // decimals: Decimals 2 gives 10^14, and more than 15 places give 1.
        const int places = rounding() ? decimals : typedDecimals;
        if (15 - places < 0)
            return 1;
        // A negative number of places would overflow 64 bits; the largest power stands.
        const int exponent = std::min(16 - places, 18);
        qint64 limit = 1;
        for (int i = 0; i < exponent; ++i)
            limit *= 10;
        return limit;
    }

    double applyOperator(double operandValue) const
    {
        switch (pendingOperator) {
        case CalcKey::Add:
            return accumulator + operandValue;
        case CalcKey::Subtract:
            return accumulator - operandValue;
        case CalcKey::Multiply:
            return accumulator * operandValue;
        case CalcKey::Divide:
            // Division by zero follows IEEE doubles and yields an infinity or NaN, which
            // DisplayStep shows as words.
            return accumulator / operandValue;
        default:
            return operandValue;
        }
    }

    void stripTrailingZeros()
    {
        const qsizetype point = text.indexOf('.');
        const qsizetype keep = point + 1 + typedDecimals;
        // A whole number's text ends in '.', so its integer zeros are never cut. Without stripAll
        // zeros within typedDecimals stay: "12.500" with 2 typed decimals stops at "12.50".
        while (text.endsWith('0') && (stripAll || text.size() - 1 >= keep))
            text.chop(1);
    }
};

CalculatorEngine::CalculatorEngine()
    : d(std::make_unique<Private>())
{}

CalculatorEngine::~CalculatorEngine() = default;

void CalculatorEngine::PressKey(int code)
{
    // Digit keys are tested first; the four operators and equals share pressOperator, and codes
    // matching no case are ignored.
    if (isDigitKey(code)) {
        pressDigit(digitOfKey(code));
        return;
    }
    if (isOperatorKey(code) || code == CalcKey::Equals) {
        pressOperator(code);
        return;
    }
    switch (code) {
    case CalcKey::Point:
        pressPoint();
        return;
    case CalcKey::ChangeSign:
        pressChangeSign();
        return;
    case CalcKey::ClearEntry:
        pressClear(false);
        return;
    case CalcKey::ClearAll:
        pressClear(true);
        return;
    case CalcKey::Ok:
        pressOk();
        return;
    case CalcKey::Cancel:
        d->deliver(QVariant());
        d->refresh(*this);
        return;
    default:
        return;
    }
}

void CalculatorEngine::pressDigit(int digit)
{
    // The first digit after an operator, equals, clear or put starts again from "0." with fresh
    // counters.
    if (d->newEntry) {
        d->newEntry = false;
        d->zeroEntry();
    }
    if (d->decimalMode) {
        if (d->refuseDecimalDigit()) {
            Sound::instance().beep(1000, 10);
            return;
        }
        ++d->typedDecimals;
        if (digit == 0)
            d->stripAll = false;
    } else {
        // The count stays raised after a refusal, which also closes the decimals.
        if (d->integerDigits < MaxDigitCount)
            ++d->integerDigits;
        // With no decimals typed the 15th integer digit is refused, so at most 14 go in.
        if (d->integerDigits >= 15 - d->typedDecimals) {
            Sound::instance().beep(1000, 10);
            return;
        }
        // Drops the point that ends a whole number so the digit joins the integer part: "   12."
        // becomes "   123".
        if (d->text.endsWith('.'))
            d->text.chop(1);
    }
    // The digit joins the text DisplayStep last produced, already cut back to the typed digits;
    // value is re-read and refresh reformats it, so "5.3" plus 0 shows "5.30".
    d->text.append(char('0' + digit));
    d->readValueFromText();
    d->refresh(*this);
}

void CalculatorEngine::pressPoint()
{
    // A second point is ignored; the text is left alone because a whole number's display already
    // ends in '.'.
    if (d->decimalMode)
        return;
    d->decimalMode = true;
    d->typedDecimals = 0;
    d->refresh(*this);
}

void CalculatorEngine::pressChangeSign()
{
    // Right after an operator the sign key starts the new operand at zero instead of negating the
    // shown result.
    if (d->newEntry && d->pendingOperator != NoOperator)
        d->zeroEntry();
    else
        d->value = -d->value;
    d->refresh(*this);
}

void CalculatorEngine::pressOperator(int code)
{
    const bool equals = code == CalcKey::Equals;
    // An operator after equals drops the repeated operator, so the shown result becomes the first
    // value of a new chain.
    if (!equals) {
        if (d->equalsRepeat)
            d->pendingOperator = NoOperator;
        d->equalsRepeat = false;
    }
    d->decimalMode = false;
    // Trace: 2 + 3 = stores operand 3 and shows 5; another = keeps operand 3 and shows 8; then *
    // loads 8 as accumulator with * pending.
    if (!d->equalsRepeat)
        d->operand = d->value;
    d->accumulator = d->applyOperator(d->operand);
    // Written as not-below so that a NaN result, whose comparisons are all false, beeps too.
    if (!(std::fabs(d->accumulator) < double(d->magnitudeLimit())))
        Sound::instance().beep(3000, 100);
    if (equals)
        d->equalsRepeat = true;
    else
        d->pendingOperator = qint16(code);
    d->value = d->accumulator;
    d->integerDigits = quint8(IntegerDigitsOf(d->value));
    d->newEntry = true;
    d->refresh(*this);
}

void CalculatorEngine::pressClear(bool all)
{
    d->zeroEntry();
    d->newEntry = true;
    // CE clears only the entry, C also ends the chain; operand stays in both cases.
    if (all) {
        d->accumulator = 0;
        d->equalsRepeat = false;
        d->pendingOperator = NoOperator;
    }
    d->refresh(*this);
}

void CalculatorEngine::pressOk()
{
    // Without a partner OK only redraws; with one the value is delivered and nothing is redrawn.
    if (!d->notifyControl) {
        d->refresh(*this);
        return;
    }
    d->deliver(d->value);
}

int CalculatorEngine::KeyForCharacter(QChar character)
{
    const char16_t c = character.unicode();
    if (c >= u'1' && c <= u'9') {
        const int digit = c - u'0';
        // Inverse of digitOfKey: '5' gives ((5 - 1) / 3 + 1) * 5 + (5 - 1) % 3 = 11.
        return ((digit - 1) / 3 + 1) * 5 + (digit - 1) % 3;
    }
    switch (c) {
    case u'0':
        return CalcKey::Zero;
    case u'.':
    case u',':
        return CalcKey::Point;
    case u'+':
        return CalcKey::Add;
    case u'=':
    case u'\r':
        return CalcKey::Equals;
    case u'-':
        return CalcKey::Subtract;
    case u' ':
        return CalcKey::Ok;
    case u'*':
        return CalcKey::Multiply;
    case u'/':
        return CalcKey::Divide;
    case u'\x1b':
        return CalcKey::Cancel;
    default:
        return CalcKey::NoKey;
    }
}

QString CalculatorEngine::KeyLabel(int code)
{
    if (code < 0 || code >= CalcKey::ButtonCount)
        return {};
    return QString::fromLatin1(keyLabels[size_t(code)]);
}

bool CalculatorEngine::RoundValue(double& pdVal, tag_EnmRoundPattern ntype) const
{
    if (ntype == tag_EnmRoundPattern::None)
        return true;
    // Works on the magnitude and restores the sign with copysign, so RoundUp moves away from zero:
    // -1.236 at 2 places becomes -1.24. Every path returns true.
    const double scale = powerOfTen(std::clamp<int>(d->decimals, 0, 15));
    double m = std::fabs(pdVal) * scale;
    if (!std::isfinite(m))
        return true;
    const double fraction = m - std::trunc(m);
    // An excess below a thousandth of the last place stays: 1.230005 at 2 places is 123.0005
    // hundredths, and 0.5 truncates to 0.
    if (std::trunc(fraction * 1000) == 0)
        return true;
    // A hair below an exact value is the binary representation, not an excess: 0.29 is
    // 28.999999999999996 hundredths and must not round up to 0.30.
    if (fraction > 1 - 1e-8)
        return true;
    m = std::trunc(m + roundingAddition(ntype));
    pdVal = std::copysign(m / scale, pdVal);
    return true;
}

double CalculatorEngine::Value() const
{
    return d->value;
}

void CalculatorEngine::setValue(double value)
{
    d->typedDecimals = 0;
    d->integerDigits = quint8(IntegerDigitsOf(value));
    d->value = value;
    d->decimalMode = false;
    d->newEntry = true;
    d->equalsRepeat = false;
    d->pendingOperator = NoOperator;
    d->refresh(*this);
}

qint16 CalculatorEngine::Decimals() const
{
    return d->decimals;
}

void CalculatorEngine::setDecimals(qint16 decimals)
{
    d->decimals = decimals;
}

tag_EnmRoundPattern CalculatorEngine::RoundPattern() const
{
    return d->roundPattern;
}

void CalculatorEngine::setRoundPattern(tag_EnmRoundPattern pattern)
{
    d->roundPattern = pattern;
}

QObject* CalculatorEngine::NotifyControl() const
{
    return d->notifyControl.data();
}

void CalculatorEngine::setNotifyControl(QObject* control)
{
    d->notifyControl = control;
}

void CalculatorEngine::CancelDelivery()
{
    d->deliver(QVariant());
}

void CalculatorEngine::FirstPaint()
{
    d->integerDigits = quint8(IntegerDigitsOf(d->value));
    d->typedDecimals = 0;
}

QString CalculatorEngine::DisplayStep()
{
    // Rounding writes back into all three numbers, so the chain goes on with the rounded values.
    if (d->rounding()) {
        RoundValue(d->value, d->roundPattern);
        RoundValue(d->accumulator, d->roundPattern);
        RoundValue(d->operand, d->roundPattern);
    }
    if (!std::isfinite(d->value)) {
        d->text = nonFiniteText(d->value);
        return DisplayText();
    }
    // Without rounding, 123.4 has 3 integer digits and prints with 12 decimals before the zeros
    // are stripped.
    const int precision = d->rounding() ? d->decimals : 15 - d->integerDigits;
    // The widest double prints 309 integer digits.
    std::array<char, 400> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%*.*f", DisplayField,
                  std::clamp(precision, 0, MaxDisplayPrecision), d->value);
    d->text = QByteArray(buffer.data());
    // Precision 0 prints no point; one is added because stripTrailingZeros and pressDigit work
    // from it.
    if (!d->text.contains('.'))
        d->text.append('.');
    d->stripTrailingZeros();
    return DisplayText();
}

QString CalculatorEngine::DisplayText() const
{
    return QString::fromLatin1(d->text).trimmed();
}

void CalculatorEngine::setRefreshHandler(std::function<void()> handler)
{
    d->refreshHandler = std::move(handler);
}

double CalculatorEngine::Accumulator() const
{
    return d->accumulator;
}

double CalculatorEngine::Operand() const
{
    return d->operand;
}

int CalculatorEngine::PendingOperator() const
{
    return d->pendingOperator;
}

int CalculatorEngine::TypedDecimals() const
{
    return d->typedDecimals;
}

int CalculatorEngine::IntegerDigits() const
{
    return d->integerDigits;
}

bool CalculatorEngine::IsNewEntry() const
{
    return d->newEntry;
}

int CalculatorEngine::IntegerDigitsOf(double value)
{
    int digits = 0;
    double rest = std::fabs(value);
    // Counts divisions by ten until below one: 999 gives 3, 0.5 gives 0, and an infinity stops at
    // the cap.
    while (rest >= 1 && digits < MaxDigitCount) {
        ++digits;
        rest /= 10;
    }
    return digits;
}

} // namespace kv
