/*
 * Fills an HTML print-form template in two levels. Fill splits the text at each rows block, hands
 * the text between blocks to Filler::head and each block's inner text to Filler::rows, and joins
 * the results in order. Both go through replaceFields, which swaps every {{field}} for the escaped
 * value that value() finds. Filler builds lower-cased lookups of column indexes and extra values
 * once per Fill and holds a reference to the table, so it must not outlive the call.
 */
#include "PrintFormTemplate.h"

#include <Error.h>

#include <QRegularExpression>

namespace kv {

namespace {

const QRegularExpression& fieldPattern()
{
    // \w with Unicode properties lets field names use non-Latin letters, and blanks inside the
    // braces are allowed, so "{{ Name }}" and "{{name}}" name the same field.
    static const QRegularExpression pattern(QStringLiteral("\\{\\{\\s*(\\w+)\\s*\\}\\}"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& rowsPattern()
{
    // The lazy (.*?) ends a block at the first closing comment, so two blocks are matched
    // separately; an opening comment with no closing one is not matched and is filled as ordinary
    // text.
    static const QRegularExpression pattern(
        QStringLiteral("<!--\\s*rows\\s*-->(.*?)<!--\\s*/rows\\s*-->"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString escaped(const QString& text)
{
    QString html = text.toHtmlEscaped();
    // CRLF is replaced before LF so that a Windows line break gives one <br>, not a stray CR in
    // front of it.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

class Filler
{
public:
    Filler(const PrintFormTemplate::Table& table, const QHash<QString, QString>& extras,
           const QString& missingField)
        : m_table(table)
        , m_missingField(missingField)
    {
        // Column names that differ only in case share one key, and the last such column's index
        // wins.
        for (int i = 0; i < table.columns.size(); ++i)
            m_columns.insert(table.columns[i].toLower(), i);
        for (auto it = extras.begin(); it != extras.end(); ++it)
            m_extras.insert(it.key().toLower(), it.value());
    }

    QString head(const QString& html) const
    {
        // Outside a block fields come from the first row; with no rows, column fields become empty
        // text and only extras carry values.
        const auto* first = m_table.rows.empty() ? nullptr : &m_table.rows.front();
        return replaceFields(html, [&](const QString& name) { return value(name, first, {}); });
    }

    QString rows(const QString& block) const
    {
        QString out;
        int number = 0;
        for (const auto& row : m_table.rows) {
            if (!hasValueFor(block, row))
                continue;
            // Numbering counts only the rows kept: with Item values x, Null, y the printed rows
            // get 1 and 2.
            const QString rowNumber = QString::number(++number);
            out += replaceFields(block,
                                 [&](const QString& name) { return value(name, &row, rowNumber); });
        }
        return out;
    }

private:
    template <class Lookup> QString replaceFields(const QString& html, Lookup lookup) const
    {
        QString out;
        qsizetype done = 0;
        auto it = fieldPattern().globalMatch(html);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            out += html.mid(done, match.capturedStart() - done);
            out += escaped(lookup(match.captured(1)));
            done = match.capturedEnd();
        }
        return out + html.mid(done);
    }

    QString value(const QString& name, const std::vector<std::optional<QString>>* row,
                  const QString& rowNumber) const
    {
        const QString key = name.toLower();
        // RowNumber is honoured only inside a block; in the head rowNumber is empty, so
        // {{RowNumber}} there must be a column or an extra, or it raises.
        if (!rowNumber.isEmpty() && key == QStringLiteral("rownumber"))
            return rowNumber;
        // Columns take precedence over extras of the same name, and a Null cell gives empty text.
        if (const auto column = m_columns.constFind(key); column != m_columns.cend())
            return row ? (*row)[*column].value_or(QString()) : QString();
        if (const auto extra = m_extras.constFind(key); extra != m_extras.cend())
            return *extra;
        throw Error(ErrorNumber::SystemError, m_missingField + name, QString(), UserCritical);
    }

    bool hasValueFor(const QString& block, const std::vector<std::optional<QString>>& row) const
    {
        auto it = fieldPattern().globalMatch(block);
        bool anyColumn = false;
        while (it.hasNext()) {
            const auto column = m_columns.constFind(it.next().captured(1).toLower());
            if (column == m_columns.cend())
                continue;
            anyColumn = true;
            if (row[*column])
                return true;
        }
        // A block with no column fields, only extras or RowNumber, is repeated for every row.
        return !anyColumn;
    }

    const PrintFormTemplate::Table& m_table;
    QString m_missingField;
    QHash<QString, int> m_columns;
    QHash<QString, QString> m_extras;
};

} // namespace

QString PrintFormTemplate::Fill(const QString& html, const Table& table,
                                const QHash<QString, QString>& extras, const QString& missingField)
{
    const Filler filler(table, extras, missingField);
    QString out;
    qsizetype done = 0;
    auto it = rowsPattern().globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += filler.head(html.mid(done, match.capturedStart() - done));
        out += filler.rows(match.captured(1));
        done = match.capturedEnd();
    }
    return out + filler.head(html.mid(done));
}

} // namespace kv
