#include "RowTextBuilder.h"

#include <OleDate.h>
#include <Recordset.h>

#include <QDate>
#include <QLocale>
#include <QStringEncoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace kv::detail {

namespace {

constexpr qint64 SecondsPerDay = 86400;
/// The Julian day of 30 December 1899, day 0 of OLE dates.
constexpr qint64 OleEpochJulianDay = 2415019;

void appendTwoDigits(QByteArray& text, int value)
{
    text += char('0' + value / 10);
    text += char('0' + value % 10);
}

/// Appends bytes in place: QByteArray::append goes through the general insert, which
/// costs a long load more than the copy itself.
void appendBytes(QByteArray& text, const char* bytes, qsizetype length)
{
    const qsizetype start = text.size();
    text.resize(start + length);
    if (length > 0)
        std::memcpy(text.data() + start, bytes, std::size_t(length));
}

/// The value as printf's %.15g writes it, from its shortest digits that read back as the
/// value: when there are at most fifteen of them they are the digits %.15g gives (fifteen
/// digits always read back as the same normal double), and they are found much faster.
/// Null when the value needs more digits.
char* writeShortestG15(char* out, char* last, double value)
{
    char sci[40];
    const auto written =
        std::to_chars(sci, sci + sizeof(sci), value, std::chars_format::scientific);
    if (written.ec != std::errc())
        return nullptr;
    const std::string_view text(sci, std::size_t(written.ptr - sci));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    if (e == std::string_view::npos)
        return nullptr;
    char digits[24];
    std::size_t count = 0;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] == '.')
            continue;
        if (count == 15)
            return nullptr;
        digits[count++] = text[i];
    }
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // Beyond the fixed range %g writes the scientific form, which is the shortest one.
    if (exponent < -4 || exponent >= 15) {
        if (last - out < std::ptrdiff_t(text.size()))
            return nullptr;
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    if (last - out < 24)
        return nullptr;
    if (negative)
        *out++ = '-';
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > exponent; --i)
            *out++ = '0';
        std::memcpy(out, digits, count);
        return out + count;
    }
    const std::size_t whole = std::size_t(exponent) + 1;
    for (std::size_t i = 0; i < whole; ++i)
        *out++ = i < count ? digits[i] : '0';
    if (count > whole) {
        *out++ = '.';
        std::memcpy(out, digits + whole, count - whole);
        out += count - whole;
    }
    return out;
}

/// The tabs of the UTF-8 bytes from start on as spaces: a tab is one byte in UTF-8 and
/// never part of another character.
void tabsToSpaces(QByteArray& bytes, qsizetype start)
{
    char* at = bytes.data() + start;
    char* const end = bytes.data() + bytes.size();
    while ((at = static_cast<char*>(std::memchr(at, '\t', std::size_t(end - at)))))
        *at++ = ' ';
}

/// Appends text as UTF-8 with its tabs as spaces.
void appendText(QByteArray& bytes, QStringView text)
{
    const qsizetype start = bytes.size();
    bytes.resize(start + 3 * text.size());
    QStringEncoder encoder(QStringConverter::Utf8);
    char* end = encoder.appendToBuffer(bytes.data() + start, text);
    bytes.resize(end - bytes.constData());
    tabsToSpaces(bytes, start);
}

} // namespace

RowTextBuilder::RowTextBuilder()
{
    // The application's short date format with a four-digit year, as CStr writes dates.
    m_dateFormat = QLocale().dateFormat(QLocale::ShortFormat);
    if (!m_dateFormat.contains(QLatin1String("yyyy")))
        m_dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    m_decimalPoint = QLocale().decimalPoint().toUtf8();
}

const QByteArray& RowTextBuilder::rowText(Recordset& rs)
{
    // One buffer for every row of a load: its room stays between rows.
    const int count = rs.FieldCount();
    m_row.resize(0);
    m_row.reserve(32 * count);
    for (int i = 0; i < count; ++i) {
        m_row += '\t';
        const qsizetype start = m_row.size();
        // Text straight from the engine's bytes; anything else through its value.
        if (rs.appendUtf8Text(i, m_row))
            tabsToSpaces(m_row, start);
        else
            appendCell(m_row, rs.Fields(i).Value());
    }
    return m_row;
}

void RowTextBuilder::appendCell(QByteArray& text, const Variant& value)
{
    switch (value.type()) {
    case Variant::Type::Null:
    case Variant::Type::Empty:
    case Variant::Type::Missing:
        return;
    case Variant::Type::Date:
        appendDate(text, value.toDate());
        return;
    case Variant::Type::Integer:
    case Variant::Type::Long: {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof(digits), value.toLong()).ptr;
        appendBytes(text, digits, end - digits);
        return;
    }
    case Variant::Type::Double:
        appendDouble(text, value.toDouble());
        return;
    default:
        appendText(text, value.toString());
        return;
    }
}

void RowTextBuilder::appendDouble(QByteArray& text, double value)
{
    // Fifteen significant digits and the user's decimal point, as CStr writes doubles.
    // Written in place: no text of its own per value.
    char digits[32];
    if (value == 0)
        value = 0; // Negative zero writes as 0, as CStr writes it.
    if (std::isnan(value))
        value = std::numeric_limits<double>::quiet_NaN(); // "nan" whatever its sign bit.
    char* end =
        std::isnormal(value) ? writeShortestG15(digits, digits + sizeof(digits), value) : nullptr;
    const qsizetype start = text.size();
    if (end) {
        appendBytes(text, digits, end - digits);
    } else {
        // Values that need rounding to fifteen digits round as the value's own text does
        // (a tie goes away from zero there, to even in the C library).
        text += QByteArray::number(value, 'g', 15);
    }
    if (m_decimalPoint == ".")
        return;
    const qsizetype point = text.indexOf('.', start);
    if (point >= 0)
        text.replace(point, 1, m_decimalPoint);
}

void RowTextBuilder::appendDate(QByteArray& text, double oleDate)
{
    const double whole = std::trunc(oleDate);
    // No day is meant outside the range: an empty cell, as the value's own text.
    if (!std::isfinite(oleDate) || whole < MinOleDate || whole > std::trunc(MaxOleDate))
        return;
    qint64 seconds = std::llround(std::fabs(oleDate - whole) * SecondsPerDay);
    qint64 day = qint64(whole);
    if (seconds >= SecondsPerDay) {
        ++day;
        seconds = 0;
    }
    if (whole != 0.0) {
        auto found = m_days.constFind(day);
        if (found == m_days.constEnd()) {
            if (m_days.size() > 20000)
                m_days.clear();
            found = m_days.insert(
                day, QDate::fromJulianDay(OleEpochJulianDay + day).toString(m_dateFormat).toUtf8());
        }
        appendBytes(text, found->constData(), found->size());
        if (seconds == 0)
            return;
        text += ' ';
    }
    appendTwoDigits(text, int(seconds / 3600));
    text += ':';
    appendTwoDigits(text, int(seconds / 60 % 60));
    text += ':';
    appendTwoDigits(text, int(seconds % 60));
}

} // namespace kv::detail
