#pragma once

#include "DateTimeBoxTypes.h"
#include "nq_datetimebox_export.h"

#include <Variant.h>

#include <QByteArray>
#include <QString>

#include <functional>

namespace kv {

/// A date/time taken apart into the fields the box edits.
struct DateTimeFields
{
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    /// Year 100-9999, a real day of the month (Gregorian leap years), a real time of day.
    bool isValid() const;
    /// The OLE date of valid fields: days since 30 December 1899 and the time of day as the
    /// fraction, counted forwards from midnight also before the epoch.
    double toOleDate() const;
    /// The fields of an OLE date rounded to whole seconds; no time zone takes part. A date
    /// outside the OLE range (or not a number) gives fields that are not valid.
    static DateTimeFields fromOleDate(double oleDate);
};

/// The value and the field-by-field editing rules of the date/time box, without widgets.
///
/// The box stays empty (null) until a click on its text, a pop-up choice or a Value put;
/// typing and stepping change the stored value of an empty box but keep it empty. Every
/// call that may change what the box shows ends in the change step, which runs the change
/// handler: a change means "may look different", not only "the value changed".
class NQ_DATETIMEBOX_EXPORT DateTimeEngine
{
public:
    enum class Key { Left, Right, Up, Down, Delete };
    /// What a typed character asks of the box.
    enum class CharResult { Ignored, Handled, OpenPopup };
    /// A field's place in text(): first character and length.
    struct FieldSpan
    {
        int start = 0;
        int length = 0;
    };

    /// Digits further apart than this start the field's number anew.
    static constexpr qint64 DigitTimeoutMs = 1200;
    static constexpr int MaxDelimiterLength = 9;

    /// Empty, holding the current local date and time.
    DateTimeEngine();

    void setChangeHandler(std::function<void()> handler);

    /// Null when empty; else the stored day at midnight in the date modes, the time of
    /// day on 30 December 1899 in mdTime.
    Variant Value() const;
    /// Null and Empty empty the box and keep the stored date; anything else that converts
    /// to a date in range becomes the value (rounded to seconds) and ends the empty state.
    /// A value that does not convert is ignored without error.
    void setValue(const Variant& value);

    /// The stored OLE date, also while empty.
    double storedValue() const { return m_value; }
    bool isNull() const { return m_isNull; }
    /// A pop-up choice: oleDate becomes the value and the empty state ends.
    void applyChoice(double oleDate);
    /// Restores the loaded state without running the change step.
    void restore(double oleDate, bool isNull);

    int Mode() const { return m_mode; }
    void setMode(int mode);
    QString DateDelimiter() const;
    void setDateDelimiter(const QString& delimiter);
    QString TimeDelimiter() const;
    void setTimeDelimiter(const QString& delimiter);
    /// The stored single-byte forms (at most MaxDelimiterLength bytes, no zero byte).
    const QByteArray& dateDelimiterBytes() const { return m_dateDelimiter; }
    const QByteArray& timeDelimiterBytes() const { return m_timeDelimiter; }
    void setDelimiterBytes(const QByteArray& date, const QByteArray& time);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool Locked() const { return m_locked; }
    void setLocked(bool locked);

    bool hasKnownMode() const;
    /// 0 none, else 1-3.
    int activeField() const { return m_activeField; }
    int typedCount() const { return m_typedCount; }

    /// The box's text built from the stored value (also while empty; the box hides it).
    QString text() const;
    /// Where field 1-3 sits in text(); an empty span for an unknown mode.
    FieldSpan fieldSpan(int field) const;

    void focusGained();
    void focusLost();
    /// A character the box received after its KeyDown handlers: digits edit the active
    /// field, the space bar asks for the pop-up.
    CharResult typeCharacter(char16_t c);
    /// Arrows and Delete; false when the key was not handled.
    bool pressKey(Key key);
    /// Left press on the text: an empty box takes the current date and time.
    void pressOnText();
    /// Left release outside the drop-down button over field (0 for none).
    void releaseOnField(int field);

    /// Raises the change handler.
    void changeStep();

    /// The month name of the long date, in the form a date takes ("апреля").
    static QString longMonthName(int month);
    /// Stored form of a delimiter: Windows-1251 bytes, cut at 9 and at a zero character.
    static QByteArray delimiterToBytes(const QString& delimiter);

private:
    int fieldWidth(int field) const;
    int& fieldOf(DateTimeFields& fields, int field) const;
    void typeDigit(int digit);
    void step(int delta);
    void putIfValid(const DateTimeFields& fields);

    std::function<void()> m_onChange;
    double m_value = 0.0;
    bool m_isNull = true;
    int m_mode = dtb::mdDate;
    QByteArray m_dateDelimiter = "/";
    QByteArray m_timeDelimiter = ":";
    bool m_enabled = true;
    bool m_locked = false;
    int m_activeField = 0;
    int m_typedCount = 0;
    QString m_typedNumber;
    qint64 m_lastDigitMs = 0;
};

} // namespace kv
