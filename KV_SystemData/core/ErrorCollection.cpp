/*
 * Collects error records in a CollectionW and keeps a saved last error, a backup copy and a lookup
 * for system strings. add turns known database error texts into short user messages through
 * translate. When the first record is a critical error that means the system is unavailable, add
 * puts a general message before it. A call to add without a description or a source takes the
 * saved last error instead. chainText renders the records, and backUp and restore keep a copy of
 * them across other work.
 */
#include "ErrorCollection.h"

#include <QStringList>

#include <optional>

#include <array>

namespace kv::detail {

namespace {

const QString Apostrophe = QStringLiteral("'");
const QString DoubleQuote = QStringLiteral("\"");
const QString CrLf = QStringLiteral("\r\n");

/// Shown when the system string is empty, so the window never comes up blank.
const QString SystemUnavailableFallback = QStringLiteral("System unavailable.");

/// The text between the n-th and the following occurrence of mark (n from 1), or nothing
/// when the text has fewer marks.
std::optional<QString> between(const QString& text, const QString& mark, int n)
{
    // With n equal to 1, the search starts at index 0 and finds the first mark. Each further step
    // searches past the mark found before.
    qsizetype start = -1;
    for (int i = 0; i < n; ++i) {
        start = text.indexOf(mark, start + 1);
        if (start < 0)
            return std::nullopt;
    }
    const qsizetype end = text.indexOf(mark, start + 1);
    if (end < 0)
        return std::nullopt;
    // For "a 'X' b" with mark "'", the marks sit at 2 and 4, and mid(3, 1) gives "X".
    return text.mid(start + 1, end - start - 1);
}

bool containsAny(const QString& text, const QStringList& phrases)
{
    for (const QString& phrase : phrases) {
        if (text.contains(phrase, Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace

QString textOf(const Variant& value)
{
    // Missing and null values give empty text. A value that cannot be converted gives its type
    // name instead of an error.
    if (value.isMissing() || value.isNull())
        return {};
    try {
        return value.toString();
    } catch (const Error&) {
        return value.typeName();
    }
}

ErrorCollection::ErrorCollection(StringLookup lookup)
    : m_lookup(std::move(lookup))
{}

ErrorCollection::~ErrorCollection() = default;

bool ErrorCollection::isSystemUnavailable(const QString& description)
{
    static const QStringList phrases = {
        QStringLiteral("Make sure you are using the version of the control that was provided "
                       "with your application"),
        QStringLiteral("Object variable or With block variable not set"),
        QStringLiteral("ActiveX component can"),
        QStringLiteral("Application-defined or object-defined error"),
        QStringLiteral("Automation error"),
        QStringLiteral("create object with ProgID"),
        QStringLiteral("one of its dependencies not correctly registered"),
        QStringLiteral("Invalid procedure call or argument"),
        QStringLiteral("Method \"~\" of object \"~\" failed"),
        QStringLiteral("Unexpected error"),
        QStringLiteral("Type mismatch"),
        QStringLiteral("Failed to load control"),
    };
    // A case-sensitive substring match against any one of the phrases is enough.
    return containsAny(description, phrases);
}

ErrorCollection::Translation ErrorCollection::translate(const QString& description,
                                                        TErrorSignificance significance) const
{
    const Translation unchanged{description, significance};
    // Only when translation is switched on are texts shortened. Otherwise the text and the
    // significance pass unchanged.
    if (!m_translate)
        return unchanged;

    std::optional<QString> message;
    if (description.contains(QLatin1String("Violation of UNIQUE KEY constraint"))) {
        // A unique-key violation becomes the first apostrophe-quoted name in the text.
        message = between(description, Apostrophe, 1);
    } else if (containsAny(description,
                           {QStringLiteral("DELETE statement conflicted with COLUMN REFERENCE "
                                           "constraint"),
                            QStringLiteral("DELETE statement conflicted with COLUMN SAME TABLE "
                                           "REFERENCE constraint")})) {
        message = between(description, Apostrophe, 1);
    } else if (containsAny(description,
                           {QStringLiteral("The DELETE statement conflicted with the REFERENCE "
                                           "constraint"),
                            QStringLiteral("The DELETE statement conflicted with the SAME TABLE "
                                           "REFERENCE constraint")})) {
        // The newer wording quotes the constraint name in double quotes, so a different mark is
        // used.
        message = between(description, DoubleQuote, 1);
    } else if (description.contains(QLatin1String("Cannot insert the value NULL into column"))) {
        if (const auto column = between(description, Apostrophe, 1))
            message = m_lookup(QStringLiteral("ErrorMessageValueCantBeNull")) + QLatin1Char(' ') +
                      *column;
    } else if (description.contains(QLatin1String("Cannot insert duplicate key row in object"))) {
        // With object and index names quoted as 'dbo.T' and 'IX', the third and fourth apostrophes
        // enclose the index name, so "IX" is kept.
        message = between(description, Apostrophe, 3);
    }
    // A text without the quoted name keeps its full wording rather than becoming empty.
    if (!message)
        return unchanged;
    // Every shortened message is raised to UserCritical.
    return {*message, UserCritical};
}

QString ErrorCollection::systemUnavailableText() const
{
    const QString text = m_lookup(QStringLiteral("ErrorMessageSystemUnavailable"));
    return text.isEmpty() ? SystemUnavailableFallback : text;
}

TErrorDescription ErrorCollection::add(const Variant& description, const Variant& source,
                                       TErrorSignificance significance, bool isDBConnectionError)
{
    // The general message comes only before the first record of an empty collection, and only for
    // a SystemCritical error with a known phrase.
    if (significance == SystemCritical && count() == 0 && !description.isMissing() &&
        isSystemUnavailable(textOf(description))) {
        append({systemUnavailableText(), QString(), {}, {}, SystemCritical, false});
    }

    TErrorDescription record;
    record.Description = textOf(description);
    record.Source = textOf(source);
    record.Significance = significance;
    record.IsDBConnectionError = isDBConnectionError;

    // Only string descriptions are translated. Other values keep their converted text.
    if (description.isString()) {
        const Translation t = translate(record.Description, significance);
        record.Description = t.description;
        record.Significance = t.significance;
    }
    // When both are missing, the saved last error is used and then cleared, so it is taken only
    // once.
    if (description.isMissing() && source.isMissing()) {
        record.Description = m_lastError.description;
        record.Source = m_lastError.source;
        record.Significance = m_lastError.significance;
        m_lastError = {};
    }
    append(record);
    return record;
}

void ErrorCollection::takeBack(const QList<TErrorDescription>& records)
{
    for (const TErrorDescription& record : records)
        append(record);
}

void ErrorCollection::saveLastError(const QString& description, const QString& source)
{
    const Translation t = translate(description, SystemCritical);
    m_lastError = {t.description, source, t.significance};
}

void ErrorCollection::append(const TErrorDescription& record)
{
    // Keys follow the count before the add: the first record gets "Error0", the next "Error1".
    m_records.Add(Variant::fromRecord(record),
                  QStringLiteral("Error") + QString::number(m_records.Count()));
}

int ErrorCollection::count() const
{
    return m_records.Count();
}

QList<TErrorDescription> ErrorCollection::records() const
{
    QList<TErrorDescription> list;
    for (const Variant& item : m_records)
        list.append(item.toRecord<TErrorDescription>());
    return list;
}

QString ErrorCollection::chainText() const
{
    QString text;
    QString previous;
    bool first = true;
    // A description equal to the previous one is not repeated, but its source still is. Records
    // "X"/A and "X"/B give "D: X", "S:  A", "S:  B" on separate lines.
    for (const TErrorDescription& record : records()) {
        if (first)
            text += QStringLiteral("D: ") + record.Description;
        else if (record.Description != previous)
            text += CrLf + QStringLiteral("D:  ") + record.Description;
        text += CrLf + QStringLiteral("S:  ") + record.Source;
        previous = record.Description;
        first = false;
    }
    return text;
}

void ErrorCollection::clear()
{
    m_records.Clear();
}

void ErrorCollection::backUp()
{
    auto backup = std::make_unique<CollectionW>();
    // CollectionW positions run from 1 to Count, and every record is copied with its key.
    for (int i = 1; i <= m_records.Count(); ++i)
        backup->Add(m_records.Item(i), m_records.keyAt(i));
    m_backup = std::move(backup);
}

void ErrorCollection::restore()
{
    // Calling restore without a backup raises error 91. A successful restore uses the backup up,
    // so a second restore raises the same error.
    if (!m_backup)
        throw Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_records.Clear();
    for (int i = 1; i <= m_backup->Count(); ++i)
        m_records.Add(m_backup->Item(i), m_backup->keyAt(i));
    m_backup.reset();
}

} // namespace kv::detail
