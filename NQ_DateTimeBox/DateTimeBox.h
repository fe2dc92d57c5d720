#pragma once

#include "DateTimeBoxTypes.h"
#include "nq_datetimebox_export.h"

#include <QByteArray>
#include <QFont>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace kv {

class DateTimeEngine;
class Variant;

/// One-line date, time or long-date box edited field by field, with a drop-down button
/// that opens a month calendar (date modes) or an analogue clock picker (mdTime).
///
/// Created by ProgID "NQ_DateTimeBox.DateTimeBox(.1)" or directly. The box starts empty
/// (Value reads as Null) holding the creation moment. Keys: digits type into the active
/// field (1.2 s between digits continue the number), Left/Right move between fields,
/// Up/Down step the active field, Delete empties the box, the space bar opens the pop-up.
/// A click on the text of an empty box fills it with the current date and time.
///
/// Colours are OLE colours: 0x00BBGGRR, or 0x800000nn for the system colour nn.
class NQ_DATETIMEBOX_EXPORT DateTimeBox : public QWidget
{
    Q_OBJECT
    /// Null (an invalid QVariant) when empty, else a local QDateTime: the day at midnight
    /// in the date modes, the time of day on 30 December 1899 in mdTime. Puts take a
    /// QDateTime, QDate, QTime, a kv::Variant, an OLE date number or date text; an invalid
    /// or null QVariant empties the box; anything else is ignored.
    Q_PROPERTY(QVariant Value READ value WRITE setValue NOTIFY Change USER true)
    Q_PROPERTY(int Mode READ Mode WRITE setMode)
    Q_PROPERTY(QString DateDelimiter READ DateDelimiter WRITE setDateDelimiter)
    Q_PROPERTY(QString TimeDelimiter READ TimeDelimiter WRITE setTimeDelimiter)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(int Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setBoxEnabled)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QFont Font READ Font WRITE setBoxFont)
    Q_PROPERTY(bool IsAdditionalFormShow READ IsAdditionalFormShow)

public:
    explicit DateTimeBox(QWidget* parent = nullptr);
    ~DateTimeBox() override;

    QVariant value() const;
    void setValue(const QVariant& value);
    /// The same value as an automation Variant: Null, or a Date.
    Variant variantValue() const;
    /// Null and Empty empty the box; a value that does not convert to a date is ignored.
    void setVariantValue(const Variant& value);
    /// True while the box is empty.
    bool isNull() const;

    int Mode() const;
    void setMode(int mode);
    QString DateDelimiter() const;
    /// Kept as at most 9 single-byte (Windows-1251) characters.
    void setDateDelimiter(const QString& delimiter);
    QString TimeDelimiter() const;
    void setTimeDelimiter(const QString& delimiter);
    int BorderStyle() const;
    void setBorderStyle(int style);
    int Alignment() const;
    void setAlignment(int alignment);
    /// A disabled box ignores keys and mouse and raises no events but Change and
    /// UnloadAdditionForm. QWidget::setEnabled(false) has the same effect.
    bool Enabled() const;
    void setBoxEnabled(bool enabled);
    /// A locked box ignores typing, Up and Down and opens no pop-up; Delete still empties.
    bool Locked() const;
    void setLocked(bool locked);
    quint32 BackColor() const;
    void setBackColor(quint32 oleColor);
    quint32 ForeColor() const;
    void setForeColor(quint32 oleColor);
    QFont Font() const;
    /// Sets the text font; the box takes the font's line height plus 8 pixels.
    void setBoxFont(const QFont& font);
    /// True while a pop-up of this box is open.
    bool IsAdditionalFormShow() const;

    /// Does nothing.
    Q_INVOKABLE void Refresh();
    /// Opens the calendar (date modes) or the clock picker (mdTime) below the box, as the
    /// drop-down button does; nothing opens when locked, disabled or in an unknown mode.
    Q_INVOKABLE void openPopup();
    /// Closes an open pop-up of this box without applying it.
    Q_INVOKABLE void closePopup();
    /// The open pop-up window of this box, if any.
    QWidget* popup() const;

    /// The stored properties in their stream layout (little-endian): version 0x0300,
    /// extent, alignment, border, delimiters, flags, mode, value, colours and font.
    QByteArray saveToStream() const;
    /// Restores a stream of saveToStream(). A short or garbled stream raises a kv::Error
    /// and leaves every property as it was.
    void loadFromStream(const QByteArray& stream);

    /// The editing engine behind the box (for hosts that drive it directly).
    DateTimeEngine& engine() const;
    /// Geometry of the last paint, in the box's coordinates.
    QRect buttonRect() const;
    QRect fieldRect(int field) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    /// The box may look different (value, field, settings or button look changed).
    void Change();
    void Click();
    void DblClick();
    /// Each typed character before the box acts on it; a handler may replace KeyCode, and
    /// 0 (or any other non-digit) cancels a digit.
    void KeyDown(qint16& KeyCode, qint16& Shift);
    /// Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl; X, Y in pixels.
    void MouseDown(qint16& Button, qint16& Shift, float& X, float& Y);
    void MouseMove(qint16& Button, qint16& Shift, float& X, float& Y);
    void MouseUp(qint16& Button, qint16& Shift, float& X, float& Y);
    /// A pop-up closed, after applying or cancelling.
    void UnloadAdditionForm();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class DateTimePopup;
    class Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
