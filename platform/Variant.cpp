/*
 * Implements a tagged value: m_type names the kind, and m_value, a std::variant, holds the
 * payload, with Date stored as a double. Conversions read numbers through numericValue(), text
 * through parseNumber() and parseDate(), and apply range checks with half-to-even rounding in
 * toIntegral(). Failures raise Type mismatch, Overflow or Invalid use of Null. Arrays are held
 * through a shared pointer to a const VariantArray. equals() never matches Null, compares texts
 * exactly, and otherwise compares numeric values.
 */
#include "Variant.h"

#include "Error.h"
#include "OleDate.h"

#include <QLocale>
#include <QMetaObject>
#include <QObject>

#include <cmath>
#include <limits>

namespace kv {

namespace {

std::optional<double> parseWith(QLocale locale, const QString& text)
{
    // Refusing group separators keeps "1,234" from reading as 1234 in a locale that groups digits
    // with commas. Such text is then not a number unless a comma is the locale's decimal point.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    // Non-finite results, for example from "+inf", which passes the first-character check, are
    // refused.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

/// Numeric text in the user's notation or with a decimal point.
std::optional<double> parseNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Most keys are words: reject them before the costly locale parse.
    const QChar first = trimmed.front();
    // Example: " 12" passes, "abc" stops here, and "-x" goes on to the parse and fails there.
    if (!first.isDigit() && first != u'-' && first != u'+' && first != u'.' && first != u',')
        return std::nullopt;
    // The application's locale (its Language setting), else the desktop's.
    if (auto value = parseWith(QLocale(), trimmed))
        return value;
    return parseWith(QLocale::c(), trimmed);
}

/// Rounds halves to even, as the default floating-point rounding mode does.
double roundHalfEven(double value)
{
    // Depends on the default round-to-nearest mode: 2.5 gives 2, and 3.5 gives 4.
    return std::nearbyint(value);
}

template <class Int> Int toIntegral(double value)
{
    const double rounded = roundHalfEven(value);
    // The int32 limits are exact as doubles. 2147483647.4 rounds to 2147483647 and passes, while
    // 2147483647.5 rounds to 2147483648 and overflows.
    if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<Int>::min()) ||
        rounded > double(std::numeric_limits<Int>::max()))
        throw Error::overflow();
    return Int(rounded);
}

std::optional<double> parseDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QLocale locale;
    static const QStringList dateTimeFormats = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"),    QStringLiteral("dd.MM.yyyy HH:mm:ss"),
        QStringLiteral("dd.MM.yyyy HH:mm"),    QStringLiteral("d.M.yyyy H:mm:ss")};
    static const QStringList dateFormats = {
        QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy")};
    static const QStringList timeFormats = {QStringLiteral("HH:mm:ss"), QStringLiteral("H:mm:ss"),
                                            QStringLiteral("HH:mm"), QStringLiteral("H:mm")};
    // The fixed ISO and dotted formats come before the locale's own, so such text parses the same
    // in every locale.
    for (const QString& format : dateTimeFormats) {
        const QDateTime dt = QDateTime::fromString(trimmed, format);
        if (dt.isValid())
            return toOleDate(dt);
    }
    for (const QString& format : dateFormats) {
        const QDate d = QDate::fromString(trimmed, format);
        if (d.isValid())
            return toOleDate(d);
    }
    for (const QString& format : timeFormats) {
        const QTime t = QTime::fromString(trimmed, format);
        if (t.isValid())
            return t.msecsSinceStartOfDay() / 86400000.0;
    }
    // The locale's short and long forms are tried last, first as date and time and then as date
    // only.
    for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime dt = locale.toDateTime(trimmed, format);
        if (dt.isValid())
            return toOleDate(dt);
        const QDate d = locale.toDate(trimmed, format);
        if (d.isValid())
            return toOleDate(d);
    }
    return std::nullopt;
}

/// The user's short date format with a four-digit year.
QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // "dd/MM/yy" becomes "dd/MM/yyyy", so printed years never lose their century.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

/// The date and time of day as they stand, by arithmetic: no time zone applies to a
/// stored wall-clock time, and looking one up for every value is costly.
QString dateText(double oleDate)
{
    constexpr qint64 SecondsPerDay = 86400;
    const double whole = std::trunc(oleDate);
    // Outside the range no day is meant, and the day count would not fit an integer.
    if (!std::isfinite(oleDate) || whole < MinOleDate || whole > std::trunc(MaxOleDate))
        return {};
    qint64 days = qint64(whole);
    // Uses the absolute fraction, as fromOleDate does, so -1.25 prints as 06:00 on day -1.
    qint64 seconds = std::llround(std::fabs(oleDate - whole) * SecondsPerDay);
    if (seconds >= SecondsPerDay) {
        ++days;
        seconds = 0;
    }
    const QTime clock = QTime::fromMSecsSinceStartOfDay(int(seconds) * 1000);
    const QString time = clock.toString(QStringLiteral("HH:mm:ss"));
    // Day zero prints as a time only: 0.5 gives "12:00:00".
    if (whole == 0.0)
        return time;
    const QString date = QDate(1899, 12, 30).addDays(days).toString(shortDateFormat());
    // Midnight prints as a date only, without "00:00:00".
    return seconds != 0 ? date + QLatin1Char(' ') + time : date;
}

QString numberText(double value, int precision)
{
    // QString::number always writes a '.', which is then swapped for the locale's decimal point.
    // Seven significant digits for Single print 0.1f as "0.1", where fifteen would show its float
    // error.
    QString text = QString::number(value, 'g', precision);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

} // namespace

Variant::Variant(bool value)
    : m_type(Type::Boolean)
    , m_value(value)
{}
Variant::Variant(std::int16_t value)
    : m_type(Type::Integer)
    , m_value(value)
{}
Variant::Variant(std::int32_t value)
    : m_type(Type::Long)
    , m_value(value)
{}
Variant::Variant(float value)
    : m_type(Type::Single)
    , m_value(value)
{}
Variant::Variant(double value)
    : m_type(Type::Double)
    , m_value(value)
{}
Variant::Variant(const QString& value)
    : m_type(Type::String)
    , m_value(value)
{}
Variant::Variant(const char* value)
    : m_type(Type::String)
    , m_value(QString::fromUtf8(value))
{}
Variant::Variant(std::shared_ptr<QObject> object)
    : m_type(Type::Object)
    , m_value(std::move(object))
{}
Variant::Variant(VariantArray array)
    : m_type(Type::Array)
    , m_value(std::make_shared<const VariantArray>(std::move(array)))
{}

Variant Variant::missing()
{
    Variant v;
    v.m_type = Type::Missing;
    return v;
}

Variant Variant::null()
{
    Variant v;
    v.m_type = Type::Null;
    return v;
}

Variant Variant::nothing()
{
    return Variant(std::shared_ptr<QObject>());
}

Variant Variant::fromDate(double oleDate)
{
    Variant v(oleDate);
    v.m_type = Type::Date;
    return v;
}

bool Variant::isNothing() const
{
    // Nothing is an Object whose pointer is null, as built by nothing().
    return m_type == Type::Object && !std::get<std::shared_ptr<QObject>>(m_value);
}

QString Variant::typeName() const
{
    switch (m_type) {
    case Type::Missing:
        return QStringLiteral("Error");
    case Type::Empty:
        return QStringLiteral("Empty");
    case Type::Null:
        return QStringLiteral("Null");
    case Type::Boolean:
        return QStringLiteral("Boolean");
    case Type::Integer:
        return QStringLiteral("Integer");
    case Type::Long:
        return QStringLiteral("Long");
    case Type::Single:
        return QStringLiteral("Single");
    case Type::Double:
        return QStringLiteral("Double");
    case Type::Date:
        return QStringLiteral("Date");
    case Type::String:
        return QStringLiteral("String");
    case Type::Object: {
        const auto& object = std::get<std::shared_ptr<QObject>>(m_value);
        if (!object)
            return QStringLiteral("Nothing");
        const QString name = QString::fromLatin1(object->metaObject()->className());
        // The namespace is cut at the last colon: "kv::Form" gives "Form". A name without a colon
        // has index -1 + 1 = 0, so it stays whole.
        return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    }
    case Type::Array:
        return QStringLiteral("Variant()");
    case Type::Record:
        return QStringLiteral("Record");
    }
    return {};
}

std::optional<double> Variant::numericValue() const
{
    switch (m_type) {
    case Type::Empty:
        return 0.0;
    case Type::Boolean:
        // True counts as -1, so True + 1 gives 0.
        return std::get<bool>(m_value) ? -1.0 : 0.0;
    case Type::Integer:
        return double(std::get<std::int16_t>(m_value));
    case Type::Long:
        return double(std::get<std::int32_t>(m_value));
    case Type::Single:
        return double(std::get<float>(m_value));
    case Type::Double:
    case Type::Date:
        return std::get<double>(m_value);
    case Type::String:
        return parseNumber(std::get<QString>(m_value));
    // Missing, Null, Object, Array and Record have no numeric value.
    default:
        return std::nullopt;
    }
}

bool Variant::isNumeric() const
{
    // A Date has a numeric value but is not counted as numeric. A String counts only when it
    // parses.
    return m_type != Type::Date && numericValue().has_value();
}

void Variant::throwTypeMismatch()
{
    throw Error::typeMismatch();
}

double Variant::toDouble() const
{
    // Null is checked first. numericValue() gives nothing for it, which would otherwise raise Type
    // mismatch.
    if (m_type == Type::Null)
        throw Error::invalidUseOfNull();
    if (auto value = numericValue())
        return *value;
    throwTypeMismatch();
}

std::int32_t Variant::toLong() const
{
    switch (m_type) {
    case Type::Integer:
        // Integer and Long return directly, without a round trip through double.
        return std::get<std::int16_t>(m_value);
    case Type::Long:
        return std::get<std::int32_t>(m_value);
    default:
        return toIntegral<std::int32_t>(toDouble());
    }
}

std::int16_t Variant::toInteger() const
{
    if (m_type == Type::Integer)
        return std::get<std::int16_t>(m_value);
    // A Long of 40000 overflows here, since it lies outside the 16-bit range.
    return toIntegral<std::int16_t>(toDouble());
}

bool Variant::toBool() const
{
    switch (m_type) {
    case Type::Boolean:
        return std::get<bool>(m_value);
    case Type::Null:
        throw Error::invalidUseOfNull();
    case Type::String: {
        // Trimmed text "True" or "False" is matched in any case. Other text falls through to the
        // numeric value: "0" is false, "2" is true, and "yes" raises Type mismatch.
        const QString text = std::get<QString>(m_value).trimmed();
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        break;
    }
    default:
        break;
    }
    if (auto value = numericValue())
        return *value != 0.0;
    throwTypeMismatch();
}

double Variant::toDate() const
{
    if (m_type == Type::Date)
        return std::get<double>(m_value);
    if (m_type == Type::Null)
        throw Error::invalidUseOfNull();
    std::optional<double> value;
    // Strings are parsed as dates rather than numbers. Other kinds use their numeric value, so
    // True gives -1, which is 29 December 1899.
    if (m_type == Type::String)
        value = parseDate(std::get<QString>(m_value));
    else
        value = numericValue();
    if (!value)
        throwTypeMismatch();
    // Values that are already a Date return above without this range check.
    if (*value < MinOleDate || *value > MaxOleDate)
        throw Error::overflow();
    return *value;
}

QString Variant::toString() const
{
    switch (m_type) {
    case Type::Empty:
        return {};
    case Type::Null:
        throw Error::invalidUseOfNull();
    case Type::Boolean:
        return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Integer:
        return QString::number(std::get<std::int16_t>(m_value));
    case Type::Long:
        return QString::number(std::get<std::int32_t>(m_value));
    case Type::Single:
        return numberText(std::get<float>(m_value), 7);
    case Type::Double:
        return numberText(std::get<double>(m_value), 15);
    case Type::Date:
        return dateText(std::get<double>(m_value));
    case Type::String:
        return std::get<QString>(m_value);
    default:
        // Missing, Object, Array and Record raise Type mismatch.
        throwTypeMismatch();
    }
}

std::shared_ptr<QObject> Variant::toObject() const
{
    if (m_type != Type::Object)
        throwTypeMismatch();
    // Nothing gives a null pointer without raising.
    return std::get<std::shared_ptr<QObject>>(m_value);
}

const VariantArray& Variant::toArray() const
{
    if (m_type != Type::Array)
        throwTypeMismatch();
    // The reference points into the array held by this Variant's shared pointer.
    return *std::get<std::shared_ptr<const VariantArray>>(m_value);
}

bool Variant::equals(const Variant& other) const
{
    // Null equals nothing, not even another Null.
    if (m_type == Type::Null || other.m_type == Type::Null)
        return false;
    // Missing equals only Missing.
    if (m_type == Type::Missing || other.m_type == Type::Missing)
        return m_type == other.m_type;
    if (m_type == Type::String && other.m_type == Type::String)
        return std::get<QString>(m_value) == std::get<QString>(other.m_value);
    // Empty equals both the empty text and zero.
    if (m_type == Type::Empty && other.m_type == Type::String)
        return std::get<QString>(other.m_value).isEmpty();
    if (other.m_type == Type::Empty && m_type == Type::String)
        return std::get<QString>(m_value).isEmpty();
    // Any other pairing with a String is unequal, so "1" never equals 1.
    if (m_type == Type::String || other.m_type == Type::String)
        return false;
    // Objects and Arrays compare by the identity of their shared pointers, so two arrays built
    // separately with the same contents differ.
    if (m_type == Type::Object || other.m_type == Type::Object || m_type == Type::Array ||
        other.m_type == Type::Array || m_type == Type::Record || other.m_type == Type::Record)
        return m_type == other.m_type && m_value == other.m_value;
    // The remaining kinds compare by number: Empty equals Empty and 0, True equals -1, and Integer
    // 1 equals Double 1.0.
    return numericValue() == other.numericValue();
}

} // namespace kv
