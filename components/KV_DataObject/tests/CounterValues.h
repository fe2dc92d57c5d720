#pragma once

#include <DataObject.h>
#include <IDataObject.h>

#include <QList>
#include <QString>

#include <utility>

namespace kv::testing {

/// The values a client of the many-clients tests saves for one count of an object: every
/// column differs from one count to the next, so a row written only in part shows.
struct CounterValues
{
    static QList<std::pair<QString, Variant>> of(const QString& login, int count)
    {
        return {
            {QStringLiteral("Name"), Variant(QStringLiteral("%1 #%2").arg(login).arg(count))},
            {QStringLiteral("Qty"), Variant(std::int32_t(count))},
            {QStringLiteral("Price"), Variant(count / 4.0)},
            {QStringLiteral("Kind"), Variant(std::int32_t(1 + count % 3))},
            // Whole days: the date survives every engine's storage exactly.
            {QStringLiteral("Stamp"), Variant::fromDate(45000.0 + count)},
            {QStringLiteral("Flag"), Variant(count % 2 == 0)},
            {QStringLiteral("Tags"),
             Variant(count % 2 == 0 ? QStringLiteral("2") : QStringLiteral("1,3"))},
            {QStringLiteral("Hidden"), Variant(std::int32_t(7 * count))},
        };
    }

    static void apply(IDataObject& object, const QString& login, int count)
    {
        for (const auto& [name, value] : of(login, count))
            object.setValue(name, value);
    }

    /// The attributes of object whose loaded value differs from what the count saves.
    static QStringList differences(const DataObject& object, const QString& login, int count)
    {
        QStringList differ;
        for (const auto& [name, value] : of(login, count)) {
            const auto expected =
                DataObject::ConvertValue(object.AttributeProperties(Variant(name)), value);
            if (!expected || !(object.Value(name) == *expected))
                differ << name + QStringLiteral(" = ") + object.Value(name).toString();
        }
        return differ;
    }
};

} // namespace kv::testing
