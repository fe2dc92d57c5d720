/*
 * Keeps the framework's own system parameters at values it can use. A table gives each known
 * parameter its kind, fallback text and upper bound, and isUsable tests one value against one row.
 * repair sweeps a parameter collection, replacing bad values with fallbacks and reporting each
 * one. usable does the same for a single value, finding its row by case-insensitive name. Unknown
 * parameters are never touched.
 */
#include "SystemParameterCheck.h"

#include "CollectionW.h"
#include "PasswordHash.h"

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
    // Text written in place of an unusable value and shown in the report line.
    const char* fallback;
    /// Largest whole number accepted.
    std::int32_t maximum = std::numeric_limits<std::int32_t>::max();
};

/// The documented defaults. A bound is what the rest of the program can meet: LogoutTime
/// is kept in a 16-bit integer, and no password can be longer than the login window takes.
constexpr KnownParameter knownParameters[] = {
    {"LogoutTime", Kind::WholeNumber, "30", std::numeric_limits<std::int16_t>::max()},
    {"MinPasswordLength", Kind::WholeNumber, "8", PasswordHash::MaxLength},
    {"PasswordExp", Kind::WholeNumber, "90"},
    {"OnlyOneSessionPerUser", Kind::Boolean, "False"},
    {"CRCRequired", Kind::Boolean, "False"},
};

// Tests the value through its string form, so a number stored as text and one stored as a number
// are judged alike. A null or blank value is unusable. Example: LogoutTime "99999" exceeds the
// int16 maximum 32767, so it is rejected.
bool isUsable(const KnownParameter& parameter, const Variant& value)
{
    if (value.isNull() || value.toString().trimmed().isEmpty())
        return false;
    try {
        if (parameter.kind == Kind::Boolean) {
            // Only whether the text converts matters; the result is discarded. A failed conversion
            // throws Error, which means unusable.
            Variant(value.toString()).toBool();
            return true;
        }
        const std::int32_t number = Variant(value.toString()).toLong();
        // Negative numbers are refused for every whole-number parameter.
        return number >= 0 && number <= parameter.maximum;
    } catch (const Error&) {
        return false;
    }
}

const KnownParameter* find(const QString& name)
{
    for (const KnownParameter& parameter : knownParameters) {
        if (name.compare(QLatin1String(parameter.name), Qt::CaseInsensitive) == 0)
            return &parameter;
    }
    return nullptr;
}

/// "name = "value", default (allowed ...)" for the report.
QString repairLine(const KnownParameter& parameter, const Variant& value)
{
    // Example: LogoutTime holding "99999" gives LogoutTime = "99999", 30 (0 - 32767). A null value
    // shows as empty quotes.
    QString line = QString::fromLatin1(parameter.name) + QStringLiteral(" = \"") +
                   (value.isNull() ? QString() : value.toString()) + QStringLiteral("\", ") +
                   QString::fromLatin1(parameter.fallback);
    if (parameter.kind == Kind::WholeNumber)
        line += QStringLiteral(" (0 - %1)").arg(parameter.maximum);
    return line;
}

} // namespace

QStringList SystemParameterCheck::repair(CollectionW& parameters)
{
    QStringList repaired;
    for (const KnownParameter& parameter : knownParameters) {
        const QString name = QString::fromLatin1(parameter.name);
        // A parameter missing from the collection stays missing; only existing rows are repaired.
        if (!parameters.Exist(name))
            continue;
        const Variant value = parameters.Item(name);
        if (isUsable(parameter, value))
            continue;
        // The fallback is stored as a string Variant, matching how it is read back through
        // toString.
        parameters.setItem(name, Variant(QString::fromLatin1(parameter.fallback)));
        repaired.append(repairLine(parameter, value));
    }
    return repaired;
}

Variant SystemParameterCheck::usable(const QString& name, const Variant& value,
                                     QString* repairedLine)
{
    const KnownParameter* parameter = find(name);
    // A name outside the table passes through unchanged, as does a usable value; repairedLine is
    // then left untouched.
    if (!parameter || isUsable(*parameter, value))
        return value;
    if (repairedLine)
        *repairedLine = repairLine(*parameter, value);
    return Variant(QString::fromLatin1(parameter->fallback));
}

} // namespace kv::detail
