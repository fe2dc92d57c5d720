#include "SystemParameterCheck.h"

#include "CollectionW.h"

#include <Error.h>
#include <Variant.h>

#include <cstdint>
#include <limits>

namespace kv::detail {

namespace {

enum class Kind { WholeNumber, Boolean };

struct KnownParameter
{
    const char* name;
    Kind kind;
    const char* fallback;
    /// Largest whole number accepted.
    std::int32_t maximum = std::numeric_limits<std::int32_t>::max();
};

/// The documented defaults; LogoutTime is kept in a 16-bit integer.
constexpr KnownParameter knownParameters[] = {
    {"LogoutTime", Kind::WholeNumber, "30", std::numeric_limits<std::int16_t>::max()},
    {"MinPasswordLength", Kind::WholeNumber, "8"},
    {"PasswordExp", Kind::WholeNumber, "90"},
    {"OnlyOneSessionPerUser", Kind::Boolean, "False"},
    {"CRCRequired", Kind::Boolean, "False"},
};

bool isUsable(const KnownParameter& parameter, const Variant& value)
{
    if (value.isNull() || value.toString().trimmed().isEmpty())
        return false;
    try {
        if (parameter.kind == Kind::Boolean) {
            Variant(value.toString()).toBool();
            return true;
        }
        const std::int32_t number = Variant(value.toString()).toLong();
        return number >= 0 && number <= parameter.maximum;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

QStringList SystemParameterCheck::repair(CollectionW& parameters)
{
    QStringList repaired;
    for (const KnownParameter& parameter : knownParameters) {
        const QString name = QString::fromLatin1(parameter.name);
        if (!parameters.Exist(name))
            continue;
        const Variant value = parameters.Item(name);
        if (isUsable(parameter, value))
            continue;
        const QString fallback = QString::fromLatin1(parameter.fallback);
        parameters.setItem(name, Variant(fallback));
        repaired.append(name + QStringLiteral(" = \"") +
                        (value.isNull() ? QString() : value.toString()) + QStringLiteral("\", ") +
                        fallback);
    }
    return repaired;
}

} // namespace kv::detail
