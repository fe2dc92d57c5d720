/*
 * Keeps the EnumValues rows of the enumeration SystemEventType in step with the localised system
 * strings. Refresh reads the stored captions and the event types, each as an ID-to-text map. It
 * inserts a row for each type that has no caption and updates each row whose caption differs. Rows
 * whose ID has no event type are left alone, and any failure stops the pass and ends in the debug
 * output.
 */
#include "EventTypeCaptions.h"

#include <Common.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <Recordset.h>
#include <SystemText.h>

#include <QMap>
#include <QObject>

namespace kv {

namespace {

const QString TypesQuery = QStringLiteral("SELECT ID, Name FROM SystemEventType");
const QString CaptionsQuery =
    QStringLiteral("SELECT ID, Value FROM EnumValues WHERE EnumName = 'SystemEventType'");
const QString UpdateStatement =
    QStringLiteral("UPDATE EnumValues SET Value = ? WHERE EnumName = 'SystemEventType' AND ID = ?");
const QString InsertStatement =
    QStringLiteral("INSERT INTO EnumValues (EnumName, ID, Value) VALUES ('SystemEventType', ?, ?)");

/// The first two columns of every row: ID and text.
QMap<std::int32_t, QString> readPairs(IDataService& service, const QString& sql)
{
    // A null recordset gives an empty map, and a repeated ID keeps the text of its last row.
    QMap<std::int32_t, QString> pairs;
    const std::shared_ptr<Recordset> rs = service.ExecuteSQL(sql);
    if (!rs)
        return pairs;
    for (; !rs->IsEOF(); rs->MoveNext())
        pairs.insert(rs->Fields(0).Value().toLong(), rs->Fields(1).Value().toString());
    rs->Close();
    return pairs;
}

} // namespace

void EventTypeCaptions::Refresh()
{
    try {
        trap(QStringLiteral("EventTypeCaptions::Refresh"), [] {
            const auto service =
                Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
            if (!service)
                throw Error::typeMismatch();
            const QMap<std::int32_t, QString> kept = readPairs(*service, CaptionsQuery);
            const QMap<std::int32_t, QString> types = readPairs(*service, TypesQuery);
            for (auto type = types.cbegin(); type != types.cend(); ++type) {
                // The key uses the trimmed name but the fallback uses the name as stored. A type
                // named "Login " looks up "EventTypeCaptionLogin" and, without that string, is
                // captioned "Login ".
                const QString caption = SystemText::get(
                    QStringLiteral("EventTypeCaption") + type.value().trimmed(), type.value());
                const Variant id(type.key());
                if (!kept.contains(type.key()))
                    service->ExecuteSQL(InsertStatement,
                                        Variant(VariantArray{{id, Variant(caption)}}));
                else if (kept.value(type.key()) != caption)
                    service->ExecuteSQL(UpdateStatement,
                                        Variant(VariantArray{{Variant(caption), id}}));
            }
        });
    } catch (...) {
        // The trap's error ends here: it goes to the debug output with this class and method as
        // its source. The error collection is then cleared, so no caller sees the failure.
        Common::DebugPrint(Variant(currentError().description()),
                           Variant(QStringLiteral("EventTypeCaptions")),
                           Variant(QStringLiteral("Refresh")));
        Common::ClearErrorCollection();
    }
}

} // namespace kv
