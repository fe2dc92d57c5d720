#pragma once

#include "CalculatorTypes.h"
#include "kv_numericalboxlib_export.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace kv {

/// The arithmetic core of the keypad calculator, without a window: number entry into the
/// display text, a strictly left-to-right chain with a repeating equals key, rounding, the
/// display format, the digit and magnitude limits (beeps through Sound), and delivery of
/// the result to a partner object through its "Value" property.
class KV_NUMERICALBOXLIB_EXPORT CalculatorEngine
{
public:
    CalculatorEngine();
    ~CalculatorEngine();
    CalculatorEngine(const CalculatorEngine&) = delete;
    CalculatorEngine& operator=(const CalculatorEngine&) = delete;

    /// Performs the key's action: 0-19 the keypad (CalcKey), 20 cancel, 100 and any other
    /// code nothing.
    void PressKey(int code);
    /// The key code a typed character stands for; CalcKey::NoKey for every other one.
    /// Carriage return is equals, Escape cancel, Space OK, comma the decimal point.
    static int KeyForCharacter(QChar character);
    /// The label of a keypad button (codes 0-19), empty for other codes.
    static QString KeyLabel(int code);

    /// Rounds pdVal in place by ntype at Decimals places; values within a thousandth of
    /// the last place above (or a representation error below) an exact value stay as they
    /// are. Decimals outside 0-15 round at the nearest end of that range.
    bool RoundValue(double& pdVal, tag_EnmRoundPattern ntype) const;

    /// The value shown; a put resets the entry state, keeps the accumulator and operand.
    double Value() const;
    void setValue(double value);
    qint16 Decimals() const;
    void setDecimals(qint16 decimals);
    tag_EnmRoundPattern RoundPattern() const;
    void setRoundPattern(tag_EnmRoundPattern pattern);

    /// The partner that receives the result; not owned, forgotten when it is destroyed.
    QObject* NotifyControl() const;
    void setNotifyControl(QObject* control);
    /// Delivers Empty to the partner (the control lost the focus); nothing is redrawn.
    void CancelDelivery();

    /// Once before the first display: integer digits from Value, no typed decimals.
    void FirstPaint();
    /// Rounds the stored numbers (when a pattern is set) and formats Value into the
    /// display text, which it returns without the leading blanks of its 20-column field.
    QString DisplayStep();
    /// The display text as last formatted or edited, without leading blanks.
    QString DisplayText() const;

    /// Called after every key action that changes the display (after the display step).
    void setRefreshHandler(std::function<void()> handler);

    // Chain state, for the control's painting and for tests.
    double Accumulator() const;
    double Operand() const;
    int PendingOperator() const;
    int TypedDecimals() const;
    int IntegerDigits() const;
    /// True when the next digit starts a new number (after an operator, equals, a clear
    /// or a value put).
    bool IsNewEntry() const;

    /// Integer digits of a number (0 below 1); capped at 255, so infinity is 255.
    static int IntegerDigitsOf(double value);

private:
    void pressDigit(int digit);
    void pressPoint();
    void pressChangeSign();
    void pressOperator(int code);
    void pressClear(bool all);
    void pressOk();

    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
