#pragma once

#include <QLineEdit>
#include <QVariant>

namespace kv {

/// A plain stand-in for the numeric box and the date/time box when their libraries are
/// not loaded: the same properties the panel drives, on a line edit.
class ObjectEditFallbackBox : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ Value WRITE setValue NOTIFY Change)
    /// -1 a number, 0 a date, 1 a time of day.
    Q_PROPERTY(int Mode READ Mode WRITE setMode)
    Q_PROPERTY(bool Locked READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString DecimalStr MEMBER m_decimalStr)
    Q_PROPERTY(QString DateDelimiter MEMBER m_dateDelimiter)
    Q_PROPERTY(int RoundPattern MEMBER m_roundPattern)
    Q_PROPERTY(int Decimals MEMBER m_decimals)
    Q_PROPERTY(QString ToolTipText READ toolTipText WRITE setToolTipText)
    Q_PROPERTY(QString Tag MEMBER m_tag)
    Q_PROPERTY(bool Busy READ Busy)

public:
    explicit ObjectEditFallbackBox(int mode, QWidget* parent = nullptr);

    /// A double, a QDateTime, or an invalid QVariant for an empty or unreadable box.
    QVariant Value() const;
    void setValue(const QVariant& value);
    int Mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    bool Busy() const { return false; }
    /// Shown as it stands, never as rich text.
    void setToolTipText(const QString& text);
    QString toolTipText() const { return m_toolTipText; }

Q_SIGNALS:
    void Change();

private:
    QString format() const;

    int m_mode = -1;
    QString m_decimalStr;
    QString m_dateDelimiter;
    int m_roundPattern = 3;
    int m_decimals = 10;
    QString m_tag;
    QString m_toolTipText;
};

} // namespace kv
