#include "RowTextBuilder.h"

#include <Recordset.h>

#include <QDate>
#include <QLocale>

#include <cmath>

namespace kv::detail {

namespace {

constexpr qint64 SecondsPerDay = 86400;
/// The Julian day of 30 December 1899, day 0 of OLE dates.
constexpr qint64 OleEpochJulianDay = 2415019;

void appendTwoDigits(QString& text, int value)
{
    text += QChar(u'0' + value / 10);
    text += QChar(u'0' + value % 10);
}

} // namespace

RowTextBuilder::RowTextBuilder()
{
    // The user's short date format with a four-digit year, as CStr writes dates.
    m_dateFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (!m_dateFormat.contains(QLatin1String("yyyy")))
        m_dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
}

const QString& RowTextBuilder::rowText(Recordset& rs)
{
    // One buffer for every row of a load: its room stays between rows.
    const int count = rs.FieldCount();
    m_row.resize(0);
    m_row.reserve(32 * count);
    for (int i = 0; i < count; ++i) {
        m_row += QLatin1Char('\t');
        appendCell(m_row, rs.Fields(i).Value());
    }
    return m_row;
}

void RowTextBuilder::appendCell(QString& text, const Variant& value)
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
    case Variant::Type::Long:
        text += QString::number(value.toLong());
        return;
    default:
        break;
    }
    const QString cell = value.toString();
    const qsizetype start = text.size();
    text.append(cell.constData(), cell.size());
    if (cell.contains(QLatin1Char('\t'))) {
        for (qsizetype i = start; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('\t'))
                text[i] = QLatin1Char(' ');
        }
    }
}

void RowTextBuilder::appendDate(QString& text, double oleDate)
{
    const double whole = std::trunc(oleDate);
    qint64 seconds = std::llround(std::fabs(oleDate - whole) * SecondsPerDay);
    qint64 day = qint64(whole);
    if (seconds >= SecondsPerDay) {
        ++day;
        seconds = 0;
    }
    const bool hasDate = whole != 0.0;
    if (hasDate) {
        auto found = m_days.constFind(day);
        if (found == m_days.constEnd()) {
            if (m_days.size() > 20000)
                m_days.clear();
            found = m_days.insert(
                day, QDate::fromJulianDay(OleEpochJulianDay + day).toString(m_dateFormat));
        }
        text.append(found->constData(), found->size());
        if (seconds == 0)
            return;
        text += QLatin1Char(' ');
    }
    appendTwoDigits(text, int(seconds / 3600));
    text += QLatin1Char(':');
    appendTwoDigits(text, int(seconds / 60 % 60));
    text += QLatin1Char(':');
    appendTwoDigits(text, int(seconds % 60));
}

} // namespace kv::detail
