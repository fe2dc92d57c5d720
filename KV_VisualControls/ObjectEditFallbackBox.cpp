/*
 * Shows a number, a date or a time of day in a line edit, chosen by mode, and passes it as a
 * QVariant. Value parses the trimmed text, setValue formats a value back into text, and every text
 * change emits Change.
 */
#include "ObjectEditFallbackBox.h"

#include <PlainText.h>

#include <QDateTime>
#include <QLocale>

namespace kv {

ObjectEditFallbackBox::ObjectEditFallbackBox(int mode, QWidget* parent)
    : QLineEdit(parent)
    , m_mode(mode)
{
    if (mode < 0)
        setAlignment(Qt::AlignRight);
    // Text set by setValue also emits Change.
    connect(this, &QLineEdit::textChanged, this, &ObjectEditFallbackBox::Change);
}

QString ObjectEditFallbackBox::format() const
{
    if (m_mode == 1)
        return QStringLiteral("HH:mm:ss");
    return QStringLiteral("dd.MM.yyyy");
}

QVariant ObjectEditFallbackBox::Value() const
{
    const QString typed = text().trimmed();
    if (typed.isEmpty())
        return {};
    if (m_mode < 0) {
        QString number = typed;
        // A comma is read as the decimal point, so "3,5" gives 3.5.
        number.replace(u',', u'.');
        bool ok = false;
        const double value = number.toDouble(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    if (m_mode == 1) {
        const QTime time = QTime::fromString(typed, format());
        // A time is put on the fixed date 1899-12-30, so Value always gives a QDateTime.
        return time.isValid() ? QVariant(QDateTime(QDate(1899, 12, 30), time)) : QVariant();
    }
    const QDate date = QDate::fromString(typed, format());
    return date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant();
}

void ObjectEditFallbackBox::setValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        setText(QString());
        return;
    }
    if (m_mode < 0) {
        // Uses the C locale with 15 significant digits, so the text has a dot that Value reads
        // back, e.g. 0.1 shows as "0.1".
        setText(QLocale::c().toString(value.toDouble(), 'g', 15));
        return;
    }
    const QDateTime moment = value.toDateTime();
    setText(m_mode == 1 ? moment.time().toString(format()) : moment.date().toString(format()));
}

void ObjectEditFallbackBox::setToolTipText(const QString& text)
{
    m_toolTipText = text;
    setToolTip(plainToolTip(text));
}

} // namespace kv
