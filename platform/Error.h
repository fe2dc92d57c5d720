#pragma once

#include "platform_export.h"

#include <QString>

#include <exception>
#include <string>

namespace kv {

/// Severity of a recorded error.
enum TErrorSignificance { SystemCritical = 0, UserCritical = 1, Message = 2 };

/// Error numbers of the automation runtime that the system raises itself.
namespace ErrorNumber {
constexpr int InvalidProcedureCall = 5;
constexpr int Overflow = 6;
constexpr int SubscriptOutOfRange = 9;
/// Every error the system raises on purpose.
constexpr int SystemError = 10;
constexpr int TypeMismatch = 13;
constexpr int InvalidUseOfNull = 94;
constexpr int CantCreateObject = 429;
} // namespace ErrorNumber

/// The one exception type of the system: what went wrong, where, and how badly.
class PLATFORM_EXPORT Error : public std::exception
{
public:
    Error(int number, QString description, QString source = {},
          TErrorSignificance significance = SystemCritical, bool isDBConnectionError = false);

    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    TErrorSignificance significance() const { return m_significance; }
    bool isDBConnectionError() const { return m_isDBConnectionError; }

    const char* what() const noexcept override { return m_what.c_str(); }

    static Error typeMismatch();
    static Error overflow();
    static Error invalidUseOfNull();

private:
    int m_number;
    QString m_description;
    QString m_source;
    TErrorSignificance m_significance;
    bool m_isDBConnectionError;
    std::string m_what;
};

} // namespace kv
