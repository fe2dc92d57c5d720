/*
 * Splits a command-line text on "$" into arguments and stores each one as a String value in a
 * CollectionW keyed by its name, using the name "Default" for a piece without "=".
 */
#include "CommandLine.h"

#include "CollectionW.h"

#include <QStringList>

namespace kv {

namespace {

/// Joins the parts after the name; "=" goes between parts only once the value has begun.
QString prv_ArgumentValue(const QStringList& parts)
{
    QString value;
    // Example: "A==b" splits into "A", "", "b"; the empty part adds nothing and no "=" comes
    // before it, so the value is "b". By contrast "A=b=c" gives "b=c".
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!value.isEmpty())
            value += QLatin1Char('=');
        value += parts[i];
    }
    return value;
}

void prv_AddArgument(CollectionW& arguments, const QString& piece)
{
    const QStringList parts = piece.split(QLatin1Char('='));
    if (parts.size() == 1) {
        arguments.Add(piece, QStringLiteral("Default"));
        return;
    }
    arguments.Add(prv_ArgumentValue(parts), parts.front());
}

} // namespace

std::shared_ptr<CollectionW> CommandLine::parse(const QString& text)
{
    auto arguments = std::make_shared<CollectionW>();
    arguments->setIndexType(StringTypeIndex);
    const QStringList pieces = text.split(QLatin1Char('$'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces)
        prv_AddArgument(*arguments, piece);
    return arguments;
}

bool CommandLine::isEmbedding(const QString& text)
{
    return text.trimmed() == QLatin1String("-Embedding");
}

} // namespace kv
