/*
 * Builds kv::Error values. The constructor stores every field, and three factory functions give
 * the runtime's fixed errors with an empty source and SystemCritical significance.
 */
#include "Error.h"

namespace kv {

// m_what is declared last, so it is built after m_description is set. It must read m_description,
// because description has already been moved from; what() points into this stored copy.
Error::Error(int number, QString description, QString source, TErrorSignificance significance,
             bool isDBConnectionError)
    : m_number(number)
    , m_description(std::move(description))
    , m_source(std::move(source))
    , m_significance(significance)
    , m_isDBConnectionError(isDBConnectionError)
    , m_what(m_description.toStdString())
{}

Error Error::typeMismatch()
{
    return Error(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
}

Error Error::overflow()
{
    return Error(ErrorNumber::Overflow, QStringLiteral("Overflow"));
}

Error Error::invalidUseOfNull()
{
    return Error(ErrorNumber::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
}

} // namespace kv
