#pragma once

#include "kv_numericalbox_export.h"

#include <INumericBox.h>

#include <QWidget>

#include <memory>

class QLineEdit;
class QToolButton;

namespace kv {

class KV_Calculator;

/// The numeric input box (ProgID "KV_NumericalBox.NumericBox"): a right-aligned line edit
/// that accepts only what forms a number with the box's decimal separator, and a button
/// (or F4, or Alt+Down) that opens the keypad calculator as a pop-up beside it with the
/// current value. OK, Space and Enter in the calculator take its result into the box
/// (Enter first finishes a pending operation); Escape and a click elsewhere drop it.
class KV_NUMERICALBOX_EXPORT NumericBox : public QWidget, public INumericBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ Value WRITE setValue NOTIFY Change USER true)
    Q_PROPERTY(QString DecimalStr READ DecimalStr WRITE setDecimalStr)
    Q_PROPERTY(int RoundPattern READ RoundPattern WRITE setRoundPattern)
    Q_PROPERTY(int Decimals READ Decimals WRITE setDecimals)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(QString Tag READ Tag WRITE setTag)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)
    Q_PROPERTY(bool Busy READ Busy)
    Q_PROPERTY(QString Text READ Text)

public:
    explicit NumericBox(QWidget* parent = nullptr);
    ~NumericBox() override;

    QVariant Value() const override;
    void setValue(const QVariant& value) override;
    QString DecimalStr() const override;
    void setDecimalStr(const QString& separator) override;
    int RoundPattern() const override;
    void setRoundPattern(int pattern) override;
    int Decimals() const override;
    void setDecimals(int decimals) override;
    QString ToolTipText() const override;
    void setToolTipText(const QString& text) override;
    QString Tag() const override;
    void setTag(const QString& tag) override;
    bool Locked() const override;
    void setLocked(bool locked) override;
    bool Busy() const override;
    QWidget* widget() override;

    /// The text shown in the box.
    QString Text() const;
    /// Opens the calculator beside the box (nothing when locked or already open).
    Q_INVOKABLE void DropDown();
    /// The calculator of the pop-up (made on first use), for its appearance properties.
    KV_Calculator* Calculator();
    QLineEdit* lineEdit() const;
    QToolButton* button() const;

Q_SIGNALS:
    void Change();
    void LostFocus();
    void KeyPress(int KeyAscii, bool& bHandled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
