/*
 * Implements the box's editing engine without widgets. The value lives as one OLE date number,
 * `m_value`, plus the separate `m_isNull` flag, so emptying the box never loses the stored moment.
 * Every edit (typing, stepping, a pop-up choice) goes through the same path: `fromOleDate` splits
 * the number into fields, one field changes, `putIfValid` turns valid fields back into a number
 * and drops invalid ones. Every call that can change what the box shows ends in `changeStep`,
 * which runs the handler the box installed.
 */
#include "DateTimeEngine.h"

#include <Clock.h>
#include <Error.h>
#include <OleDate.h>
#include <Windows1251.h>

#include <QDate>
#include <QLocale>

#include <cmath>

namespace kv {

namespace {

constexpr qint64 SecondsPerDay = 86400;

QDate oleEpoch()
{
    return QDate(1899, 12, 30);
}

QString padded(int number, int width)
{
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

// Year 0 fails isValid(), so a date out of range never reads as the epoch.
DateTimeFields invalidFields()
{
    DateTimeFields fields;
    fields.year = 0;
    return fields;
}

bool isDateMode(int mode)
{
    return mode == dtb::mdDate || mode == dtb::mdLongDate;
}

} // namespace

bool DateTimeFields::isValid() const
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    if (day > QDate(year, month, 1).daysInMonth())
        return false;
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

double DateTimeFields::toOleDate() const
{
    const qint64 days = oleEpoch().daysTo(QDate(year, month, day));
    const double fraction = double(hour * 3600 + minute * 60 + second) / SecondsPerDay;
    // Before the epoch the fraction is subtracted, because the time still counts forwards from
    // midnight: 29 December 1899 06:00 gives days -1 and fraction 0.25, so the result is -1.25.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

DateTimeFields DateTimeFields::fromOleDate(double oleDate)
{
    // Allows one day of slack beyond the OLE bounds; the exact year and day limits are left to
    // `isValid()` on the result.
    if (!std::isfinite(oleDate) || oleDate < MinOleDate - 1 || oleDate > MaxOleDate + 1)
        return invalidFields();
    const double whole = std::trunc(oleDate);
    // The fraction's absolute value is used, so -1.25 yields 21600 seconds (06:00) on the day at
    // `whole` = -1, the reverse of `toOleDate`.
    qint64 seconds = std::llround(std::fabs(oleDate - whole) * SecondsPerDay);
    QDate date = oleEpoch().addDays(qint64(whole));
    // Rounding to whole seconds can reach a full day; 0.9999999 rounds to 86400 seconds and
    // becomes 31 December 1899 00:00.
    if (seconds >= SecondsPerDay) {
        date = date.addDays(1);
        seconds = 0;
    }
    DateTimeFields fields;
    fields.year = date.year();
    fields.month = date.month();
    fields.day = date.day();
    fields.hour = int(seconds / 3600);
    fields.minute = int(seconds / 60 % 60);
    fields.second = int(seconds % 60);
    return fields;
}

DateTimeEngine::DateTimeEngine()
    : m_value(toOleDate(Clock::instance().now()))
{}

void DateTimeEngine::setChangeHandler(std::function<void()> handler)
{
    m_onChange = std::move(handler);
}

Variant DateTimeEngine::Value() const
{
    if (m_isNull)
        return Variant::null();
    DateTimeFields fields = DateTimeFields::fromOleDate(m_value);
    // Date modes drop the time; `mdTime` pins the date to the epoch so the result is only the
    // fraction (noon gives 0.5). Unknown modes return the stored fields unchanged.
    if (isDateMode(m_mode)) {
        fields.hour = fields.minute = fields.second = 0;
    } else if (m_mode == dtb::mdTime) {
        fields.year = 1899;
        fields.month = 12;
        fields.day = 30;
    }
    return Variant::fromDate(fields.toOleDate());
}

void DateTimeEngine::setValue(const Variant& value)
{
    // Emptying keeps `m_value`, so a later click or edit works from the old moment.
    if (value.isNull() || value.isEmpty()) {
        m_isNull = true;
        changeStep();
        return;
    }
    try {
        const DateTimeFields fields = DateTimeFields::fromOleDate(value.toDate());
        if (fields.isValid()) {
            m_value = fields.toOleDate();
            m_isNull = false;
        }
    } catch (const Error&) {
        // A value that is no date leaves the box as it was.
    }
    // Runs even when the value was ignored, so a rejected put still raises a change.
    changeStep();
}

void DateTimeEngine::applyChoice(double oleDate)
{
    m_value = oleDate;
    m_isNull = false;
    changeStep();
}

// Skips `changeStep`, so the change handler does not run.
void DateTimeEngine::restore(double oleDate, bool isNull)
{
    m_value = oleDate;
    m_isNull = isNull;
}

void DateTimeEngine::setMode(int mode)
{
    m_mode = mode;
    changeStep();
}

QString DateTimeEngine::DateDelimiter() const
{
    return fromWindows1251(m_dateDelimiter);
}

void DateTimeEngine::setDateDelimiter(const QString& delimiter)
{
    m_dateDelimiter = delimiterToBytes(delimiter);
    changeStep();
}

QString DateTimeEngine::TimeDelimiter() const
{
    return fromWindows1251(m_timeDelimiter);
}

void DateTimeEngine::setTimeDelimiter(const QString& delimiter)
{
    m_timeDelimiter = delimiterToBytes(delimiter);
    changeStep();
}

void DateTimeEngine::setDelimiterBytes(const QByteArray& date, const QByteArray& time)
{
    auto clean = [](const QByteArray& bytes) {
        // Cuts at the first zero byte (`qstrnlen` is bounded by the array size), then at
        // `MaxDelimiterLength` bytes.
        return bytes.left(qsizetype(qstrnlen(bytes.constData(), size_t(bytes.size()))))
            .left(MaxDelimiterLength);
    };
    m_dateDelimiter = clean(date);
    // No change step runs here.
    m_timeDelimiter = clean(time);
}

void DateTimeEngine::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changeStep();
}

void DateTimeEngine::setLocked(bool locked)
{
    m_locked = locked;
    changeStep();
}

bool DateTimeEngine::hasKnownMode() const
{
    return m_mode == dtb::mdDate || m_mode == dtb::mdTime || m_mode == dtb::mdLongDate;
}

QString DateTimeEngine::text() const
{
    // Built even while the box is empty; hiding it is the widget's job.
    const DateTimeFields f = DateTimeFields::fromOleDate(m_value);
    switch (m_mode) {
    case dtb::mdDate: {
        const QString delimiter = DateDelimiter();
        // With "/" and 5 April 2024 this gives "05/04/2024".
        return padded(f.day, 2) + delimiter + padded(f.month, 2) + delimiter + padded(f.year, 4);
    }
    case dtb::mdTime: {
        const QString delimiter = TimeDelimiter();
        return padded(f.hour, 2) + delimiter + padded(f.minute, 2) + delimiter +
               padded(f.second, 2);
    }
    case dtb::mdLongDate:
        return padded(f.day, 2) + u' ' + longMonthName(f.month) + u' ' + padded(f.year, 4) +
               QStringLiteral(" г.");
    default:
        return QStringLiteral("Error");
    }
}

DateTimeEngine::FieldSpan DateTimeEngine::fieldSpan(int field) const
{
    if (!hasKnownMode() || field < 1 || field > 3)
        return {};
    if (field == 1)
        return {0, 2};
    int delimiterLength = 1;
    int middleLength = 2;
    if (m_mode == dtb::mdLongDate) {
        middleLength = int(longMonthName(DateTimeFields::fromOleDate(m_value).month).size());
    } else {
        // Byte counts equal character counts in `text()`, because each Windows-1251 byte decodes
        // to one character.
        delimiterLength = int((m_mode == dtb::mdTime ? m_timeDelimiter : m_dateDelimiter).size());
    }
    const int middleStart = 2 + delimiterLength;
    if (field == 2)
        return {middleStart, middleLength};
    // For "05/04/2024" the spans are {0,2}, {3,2} and {6,4}; in the long date the month name's
    // length moves the year.
    return {middleStart + middleLength + delimiterLength, fieldWidth(3)};
}

void DateTimeEngine::focusGained()
{
    if (!m_enabled) {
        m_activeField = 0;
        changeStep();
        return;
    }
    // An already chosen field survives regaining focus; only a box with no active field starts at
    // field 1.
    if (m_activeField != 0)
        return;
    m_activeField = 1;
    m_typedCount = 0;
    changeStep();
}

void DateTimeEngine::focusLost()
{
    m_activeField = 0;
    changeStep();
}

DateTimeEngine::CharResult DateTimeEngine::typeCharacter(char16_t c)
{
    if (!m_enabled || m_locked || !hasKnownMode())
        return CharResult::Ignored;
    // The space is checked before the active-field test, so it asks for the pop-up even when no
    // field is active.
    if (c == u' ')
        return CharResult::OpenPopup;
    if (c < u'0' || c > u'9' || m_activeField == 0)
        return CharResult::Ignored;
    typeDigit(int(c - u'0'));
    return CharResult::Handled;
}

void DateTimeEngine::typeDigit(int digit)
{
    DateTimeFields fields = DateTimeFields::fromOleDate(m_value);
    const int field = m_activeField;
    const int width = fieldWidth(field);
    const qint64 now = Clock::instance().monotonicMs();
    // A pause longer than `DigitTimeoutMs`, or a field just entered, starts a new number. The
    // starting value of 0 for `m_lastDigitMs` means the first digit always starts one.
    if (now - m_lastDigitMs > DigitTimeoutMs || m_typedCount == 0) {
        m_typedNumber = QString::number(digit);
        m_typedCount = 1;
    } else if (m_typedCount == width - 1) {
        m_typedNumber += QString::number(digit);
        m_typedCount = 0;
        m_activeField = field % 3 + 1;
    } else {
        m_typedNumber += QString::number(digit);
        ++m_typedCount;
    }
    m_lastDigitMs = now;
    const int number = m_typedNumber.toInt();
    // A day, month or year of 0 never forms a date; in the short date it is not even tried.
    if (!(m_mode == dtb::mdDate && number == 0)) {
        // Uses the `field` captured before the move, so the completed number lands in the field it
        // was typed into. `m_isNull` is left as it is.
        fieldOf(fields, field) = number;
        putIfValid(fields);
    }
    changeStep();
}

bool DateTimeEngine::pressKey(Key key)
{
    if (!m_enabled || m_activeField == 0 || !hasKnownMode())
        return false;
    switch (key) {
    case Key::Left:
        // Left wraps from field 1 to 3, Right from 3 to 1; both restart the typed number.
        m_activeField = m_activeField == 1 ? 3 : m_activeField - 1;
        m_typedCount = 0;
        break;
    case Key::Right:
        m_activeField = m_activeField % 3 + 1;
        m_typedCount = 0;
        break;
    case Key::Up:
    case Key::Down:
        // Consumed while locked, so that the arrows do not reach the form behind the box.
        if (m_locked)
            return true;
        step(key == Key::Up ? 1 : -1);
        break;
    case Key::Delete:
        // Delete is applied even while locked, and `m_value` is kept.
        m_isNull = true;
        break;
    }
    changeStep();
    return true;
}

void DateTimeEngine::step(int delta)
{
    DateTimeFields fields = DateTimeFields::fromOleDate(m_value);
    fieldOf(fields, m_activeField) += delta;
    // Only upward steps in the date modes roll over; a downward step to day 0 or month 0 is
    // invalid and leaves the value as it was.
    if (isDateMode(m_mode) && delta > 0) {
        // Past the end of the month the day runs on into the next month.
        if (m_activeField == 1 && !fields.isValid()) {
            fields.day = 1;
            ++fields.month;
        }
        // Reached both by stepping December in the month field and by the day rollover from 31
        // December, giving 1 January of the next year.
        if (fields.month == 13) {
            fields.month = 1;
            ++fields.year;
        }
    }
    // Stepping the month from 31 January gives 31 February, which is invalid, so the value stays.
    // In `mdTime` hour 23 plus 1 also stays.
    putIfValid(fields);
}

void DateTimeEngine::putIfValid(const DateTimeFields& fields)
{
    // Invalid fields are dropped without error; the caller still runs the change step.
    if (fields.isValid())
        m_value = fields.toOleDate();
}

void DateTimeEngine::pressOnText()
{
    if (!m_isNull)
        return;
    m_value = toOleDate(Clock::instance().now());
    m_isNull = false;
    changeStep();
}

void DateTimeEngine::releaseOnField(int field)
{
    m_typedCount = 0;
    // Any number outside 1-3 leaves no field active.
    m_activeField = field >= 1 && field <= 3 ? field : 0;
    changeStep();
}

void DateTimeEngine::changeStep()
{
    if (m_onChange)
        m_onChange();
}

int DateTimeEngine::fieldWidth(int field) const
{
    // Only the year of a date mode takes four digits; every other field, and every field of an
    // unknown mode, takes two.
    return field == 3 && isDateMode(m_mode) ? 4 : 2;
}

int& DateTimeEngine::fieldOf(DateTimeFields& fields, int field) const
{
    // Any mode other than `mdTime` maps the fields to day, month and year.
    if (m_mode == dtb::mdTime)
        return field == 1 ? fields.hour : field == 2 ? fields.minute : fields.second;
    return field == 1 ? fields.day : field == 2 ? fields.month : fields.year;
}

QString DateTimeEngine::longMonthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    // The long date reads day, month, year: the month takes the form a date needs (the
    // genitive in Russian), not the standalone name of a calendar's heading.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.monthName(month, QLocale::LongFormat);
}

QByteArray DateTimeEngine::delimiterToBytes(const QString& delimiter)
{
    QByteArray bytes;
    for (const QChar c : delimiter) {
        // Stops at a zero character or once `MaxDelimiterLength` bytes are stored; ASCII
        // characters are copied as they are.
        if (c.unicode() == 0 || bytes.size() == MaxDelimiterLength)
            break;
        // Through the Cyrillic code page, so that a delimiter reads back as it was put;
        // characters the page lacks become "?".
        bytes.append(char(c.unicode() < 128 ? c.unicode() : windows1251Code(c)));
    }
    return bytes;
}

} // namespace kv
