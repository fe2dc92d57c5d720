/*
 * Builds the test metadata and the settings helpers on top of the security fixture. The metadata
 * lists Archive and Reports as check connections and stores ArchiveNote in Archive, with one list
 * view that reads it back. The helpers look up the application title on every call, so they always
 * use the same settings store that the code under test reads and writes.
 */
#include "DataSourceFixture.h"

#include <Common.h>

#include <UserSettings.h>

#include <QFile>

namespace kv::testing {

namespace {

// The name is read on each call, not cached, so a fixture that sets ApplicationTitle in its own
// SetUp is followed.
QString application()
{
    return Common::SystemValue(QStringLiteral("ApplicationTitle"));
}

} // namespace

QByteArray DataSourceFixture::informationXml() const
{
    // The order of the CheckConnection items fixes the row numbers the tests use: Archive is row 0
    // and Reports is row 1. The view's query names ArchiveNote only by table, so it runs wherever
    // the class's data source points.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<MetaStorage><Settings><Setting Name="CRC" Value=""/>
<CheckConnections><CheckConnection Name="Archive"/><CheckConnection Name="Reports"/></CheckConnections>
</Settings><Strings/><Menus><Menu Name="Default"/></Menus>
<Classes><Class Name="ArchiveNote" TableName="ArchiveNote" DataSourceName="Archive" FormCaptionAttributeName="Text">
<Attributes><Attribute Name="Text" Type="String" FieldLengthMax="50"/></Attributes></Class></Classes>
<ClassViews><ClassView ClassViewName="ArchiveNoteList" Caption="Notes">
<Query SelectPart="SELECT [ArchiveNote].[ID] As [ID], [ArchiveNote].[Text] As [Text]" FromPart="FROM [ArchiveNote]" OrderPart="ORDER BY [ArchiveNote].[ID]"/>
</ClassView></ClassViews><Reports/><PrintForms/></MetaStorage>
)";
}

QString DataSourceFixture::setting(const QString& key)
{
    return UserSettings::get(application(), QStringLiteral("System"), key);
}

void DataSourceFixture::saveSetting(const QString& key, const QString& value)
{
    UserSettings::save(application(), QStringLiteral("System"), key, value);
}

QByteArray DataSourceFixture::settingsFile()
{
    QFile file(UserSettings::filePath(application()));
    // A file that does not exist yet, or cannot be opened, gives an empty array, so a search for
    // text in it finds nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kv::testing
