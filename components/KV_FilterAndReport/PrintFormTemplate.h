#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kv {

/// The HTML of a print form with its fields put in.
///
/// "{{Name}}" stands for a field (letters, digits, "_"; compared without case). Between
/// "<!--rows-->" and "<!--/rows-->" (blanks allowed inside the comments) the text is
/// repeated for each row of the form's query, its fields taken from that row and
/// "{{RowNumber}}" counting from 1; a row with no value for any field of the block is
/// left out (an order without lines read through an outer join). Elsewhere fields are
/// taken from the first row, then from the extra values. Values are HTML-escaped; line
/// breaks become <br>.
class PrintFormTemplate
{
public:
    /// Rows as display texts, each with one text per column (nullopt for Null).
    struct Table
    {
        QStringList columns;
        std::vector<std::vector<std::optional<QString>>> rows;
    };

    /// The filled HTML. A field that is neither a column nor an extra value raises
    /// missingField + the field's name.
    static QString Fill(const QString& html, const Table& table,
                        const QHash<QString, QString>& extras, const QString& missingField);
};

} // namespace kv
