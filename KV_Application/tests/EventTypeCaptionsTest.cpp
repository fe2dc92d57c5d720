/*
 * Tests EventTypeCaptions::Refresh, which sets the caption the event log shows for each system
 * event type. After Refresh, every caption in SystemEventTypeList is Cyrillic, and a logged Login
 * event shows its caption in the log. A type added later shows its bare name until the
 * localization file gains an EventTypeCaption string for it and the metadata is reloaded. The
 * captions helper runs the list view's own select and from parts and reads each row's name and
 * caption.
 */
#include "ShellFixture.h"

#include "EventTypeCaptions.h"

#include <DataService.h>
#include <MetaData.h>
#include <Recordset.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::ShellFixture;

class EventTypeCaptionsTest : public ShellFixture
{
protected:
    /// Each event type's name and the caption the event log shows for it.
    QList<std::pair<QString, QString>> captions()
    {
        // The view's query runs without any where part, so every event type is read.
        const TClassView view =
            m_metaData->GetClassViewProperties(QStringLiteral("SystemEventTypeList"));
        const std::shared_ptr<Recordset> rs =
            m_dataService->ExecuteSQL(view.Query.SelectPart + u' ' + view.Query.FromPart);
        QList<std::pair<QString, QString>> pairs;
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            pairs.append({rs->Fields(1).Value().toString(), rs->Fields(2).Value().toString()});
        return pairs;
    }
};

TEST_F(EventTypeCaptionsTest, EveryEventTypeReadsInTheApplicationsLanguage)
{
    EventTypeCaptions::Refresh();

    // The whole caption must consist of Cyrillic letters and spaces, not merely contain one.
    static const QRegularExpression russian(QStringLiteral("^[А-Яа-яЁё ]+$"));
    const auto pairs = captions();
    // Guards against an empty or truncated list passing the loop below.
    ASSERT_GT(pairs.size(), 15);
    for (const auto& [name, caption] : pairs)
        EXPECT_TRUE(russian.match(caption).hasMatch())
            << name.toStdString() << " = " << caption.toStdString();

    // The log itself shows the caption.
    m_dataService->ExecuteSQL(QStringLiteral(
        "INSERT INTO SystemEvent (Date, EventType) SELECT getdate(), ID FROM SystemEventType "
        "WHERE Name = 'Login'"));
    const TClassView log = m_metaData->GetClassViewProperties(QStringLiteral("SystemEventList"));
    const std::shared_ptr<Recordset> rs =
        m_dataService->ExecuteSQL(log.Query.SelectPart + u' ' + log.Query.FromPart);
    ASSERT_TRUE(rs && !rs->IsEOF());
    // The log's column is read by its Russian alias.
    EXPECT_EQ(rs->Fields(QStringLiteral("Тип события")).Value().toString(),
              QStringLiteral("Вход в систему"));
}

TEST_F(EventTypeCaptionsTest, ATypeAddedLaterTakesItsStringOrElseItsName)
{
    m_dataService->ExecuteSQL(
        QStringLiteral("INSERT INTO SystemEventType (Name) VALUES ('StockTaken')"));
    EventTypeCaptions::Refresh();
    auto captionOf = [&](const QString& name) {
        for (const auto& [typeName, caption] : captions()) {
            if (typeName == name)
                return caption;
        }
        return QStringLiteral("<none>");
    };
    // With no string for it yet, the new type's caption falls back to its name.
    EXPECT_EQ(captionOf(QStringLiteral("StockTaken")), QStringLiteral("StockTaken"));

    // Adds the string, named EventTypeCaption plus the type's name, just before the closing
    // Strings tag.
    replaceIn(applicationFile(QStringLiteral("metadata/Localization.xml")),
              QStringLiteral("  </Strings>"),
              QStringLiteral("    <String Name=\"EventTypeCaptionStockTaken\" "
                             "Value=\"Инвентаризация\"/>\n  </Strings>"));
    // The file is reloaded and Refresh runs again; the caption changes only after both.
    reloadMetaData();
    EventTypeCaptions::Refresh();
    EXPECT_EQ(captionOf(QStringLiteral("StockTaken")), QStringLiteral("Инвентаризация"));
    // Types that already had captions keep them after the refresh.
    EXPECT_EQ(captionOf(QStringLiteral("Logoff")), QStringLiteral("Выход из системы"));
}

} // namespace
} // namespace kv
