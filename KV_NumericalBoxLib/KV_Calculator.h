#pragma once

#include "CalculatorTypes.h"
#include "kv_numericalboxlib_export.h"

#include <QWidget>

#include <memory>

namespace kv {

class CalculatorEngine;

/// The keypad calculator (ProgID "NQ_NumericalBoxLib.NQ_Calculator.1" and
/// "NQ_NumericalBoxLib.NQ_Calculator"): a one-line display above a 5 by 4 keypad, painted
/// by the control itself. Keys come from the mouse and from typed characters; the result
/// reaches NotifyControl only through its "Value" property (the number on OK, an invalid
/// QVariant on Escape and when the control loses the focus). No signals.
class KV_NUMERICALBOXLIB_EXPORT KV_Calculator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE setValue)
    Q_PROPERTY(QObject* NotifyControl READ NotifyControl WRITE setNotifyControl)
    Q_PROPERTY(kv::tag_EnmCalcBorder BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(qint16 Decimals READ Decimals WRITE setDecimals)
    Q_PROPERTY(QString DefCurrency READ DefCurrency)
    Q_PROPERTY(QString DefDecimal READ DefDecimal)
    Q_PROPERTY(QString DefGroup READ DefGroup)
    Q_PROPERTY(qint16 DefNDecimal READ DefNDecimal)
    Q_PROPERTY(bool Moveable READ Moveable WRITE setMoveable)
    Q_PROPERTY(QFont FontButtons READ FontButtons WRITE setFontButtons)
    Q_PROPERTY(kv::tag_EnmCalcStyle CalculatorStyle READ CalculatorStyle WRITE setCalculatorStyle)
    Q_PROPERTY(quint32 FontBtnColor READ FontBtnColor WRITE setFontBtnColor)
    Q_PROPERTY(quint32 BackBtnColor READ BackBtnColor WRITE setBackBtnColor)
    Q_PROPERTY(kv::tag_EnmRoundPattern RoundPattern READ RoundPattern WRITE setRoundPattern)
    Q_PROPERTY(QFont Font READ Font WRITE setDisplayFont)

public:
    explicit KV_Calculator(QWidget* parent = nullptr);
    ~KV_Calculator() override;

    double Value() const;
    /// Resets the entry state to show value; repaints the display.
    void setValue(double value);
    /// Not owned; forgotten when it is destroyed.
    QObject* NotifyControl() const;
    void setNotifyControl(QObject* control);
    tag_EnmCalcBorder BorderStyle() const;
    void setBorderStyle(tag_EnmCalcBorder style);
    /// Not validated: rounding uses 0-15 places, the display at most 20.
    qint16 Decimals() const;
    void setDecimals(qint16 decimals);
    /// The user's regional currency symbol, decimal and group separators, read at
    /// construction; the display itself always shows a full stop and no grouping.
    QString DefCurrency() const;
    QString DefDecimal() const;
    QString DefGroup() const;
    /// The user's regional count of decimals (the locale's monetary digits, 2 where the
    /// locale sets none); a fresh control starts with it as Decimals.
    qint16 DefNDecimal() const;
    /// Pressing on the keypad outside the keys drags the window that holds the control.
    bool Moveable() const;
    void setMoveable(bool moveable);
    QFont FontButtons() const;
    void setFontButtons(const QFont& font);
    /// clcPopUp runs a 10 ms hover timer while the control is shown.
    tag_EnmCalcStyle CalculatorStyle() const;
    void setCalculatorStyle(tag_EnmCalcStyle style);
    /// OLE colours (high bit: system colour index in the low byte).
    quint32 FontBtnColor() const;
    void setFontBtnColor(quint32 color);
    quint32 BackBtnColor() const;
    void setBackBtnColor(quint32 color);
    tag_EnmRoundPattern RoundPattern() const;
    void setRoundPattern(tag_EnmRoundPattern pattern);
    /// The display's font.
    QFont Font() const;
    void setDisplayFont(const QFont& font);

    /// Rounds pdVal in place by ntype at Decimals places; always true.
    Q_INVOKABLE bool RoundValue(double& pdVal, int ntype) const;

    /// Stored properties (little-endian stream, version 0x0300).
    QByteArray Save() const;
    /// Loads a stream written by Save; a short or garbled one raises an error and leaves
    /// every property as it was.
    void Load(const QByteArray& stream);
    /// Back to the properties of a fresh control.
    void InitNew();

    /// The key at a point in the control's coordinates; CalcKey::NoKey off the keys.
    int HitTest(const QPoint& point) const;
    /// A key's rectangle, and the display box, in the control's coordinates.
    QRect KeyRect(int code) const;
    QRect DisplayRect() const;
    /// The highlighted key of the hover style (CalcKey::NoKey when none).
    int HotKey() const;
    /// The key shown pressed in the standard style.
    int PressedKey() const;
    bool isHoverTimerActive() const;
    /// One tick of the hover timer with the pointer at globalCursor.
    void HoverTick(const QPoint& globalCursor);
    const CalculatorEngine& engine() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
