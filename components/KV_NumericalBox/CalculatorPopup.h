#pragma once

#include <QFrame>
#include <QVariant>

namespace kv {

class KV_Calculator;

/// The pop-up window around the numeric box's calculator, and the calculator's partner:
/// the calculator delivers into its "Value" property (a number on OK, Empty on Escape or
/// focus loss). Only the first delivery after open() counts.
class CalculatorPopup : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ lastResult WRITE deliver)

public:
    explicit CalculatorPopup(QWidget* parent);
    ~CalculatorPopup() override;

    KV_Calculator* calculator() const;
    /// Shows the pop-up below anchor (global coordinates), or above it when the screen
    /// has no room below, and gives the calculator the focus.
    void open(const QRect& anchor);
    bool isOpen() const;

    QVariant lastResult() const;
    void deliver(const QVariant& result);

Q_SIGNALS:
    void accepted(double value);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void finish(const QVariant& result);

    KV_Calculator* m_calculator;
    QVariant m_lastResult;
    bool m_open = false;
};

} // namespace kv
