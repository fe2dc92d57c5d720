#pragma once

#include <QString>
#include <QVariant>

class QWidget;

namespace kv {

/// ProgID of our numeric box; ObjectFactory::create gives a QObject that is a QWidget and
/// an INumericBox. The host that makes the widget its child owns it from then on.
inline constexpr char NumericBoxProgId[] = "KV_NumericalBox.NumericBox";

/// The numeric input box of the edit panel: a line edit for one number with a button (and
/// F4) that opens the keypad calculator beside it. The same members are Qt properties of
/// the widget. Signals, to connect by name on widget():
///   Change()                       Value changed (typing, calculator, or a put)
///   LostFocus()                    the focus left the box; read Busy before acting on it
///   KeyPress(int KeyAscii, bool& bHandled)
///                                  a character typed into the box, before the box uses it;
///                                  set bHandled to true to consume it (Ctrl+S is 19)
class INumericBox
{
public:
    virtual ~INumericBox() = default;

    /// A double, or an invalid QVariant for an empty box. A put takes numbers, numeric
    /// text (with DecimalStr or a full stop) and "" or Null for empty, rounds by
    /// RoundPattern at Decimals places, and raises an error for anything else.
    virtual QVariant Value() const = 0;
    virtual void setValue(const QVariant& value) = 0;
    /// Decimal separator typed and shown; empty means the user's locale.
    virtual QString DecimalStr() const = 0;
    virtual void setDecimalStr(const QString& separator) = 0;
    /// 0 round up, 1 truncate, 2 round half away from zero, 3 no rounding.
    virtual int RoundPattern() const = 0;
    virtual void setRoundPattern(int pattern) = 0;
    virtual int Decimals() const = 0;
    virtual void setDecimals(int decimals) = 0;
    virtual QString ToolTipText() const = 0;
    virtual void setToolTipText(const QString& text) = 0;
    virtual QString Tag() const = 0;
    virtual void setTag(const QString& tag) = 0;
    /// A locked box shows its value but takes no typing and opens no calculator.
    virtual bool Locked() const = 0;
    virtual void setLocked(bool locked) = 0;
    /// True while the calculator is open: losing the focus to it is not leaving the box.
    virtual bool Busy() const = 0;

    virtual QWidget* widget() = 0;
};

} // namespace kv
