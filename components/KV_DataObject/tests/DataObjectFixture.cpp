/*
 * Builds a throwaway application for each test: metadata XML and a copied system file go into a
 * temporary directory, Common's system values point at it, and a temporary database of the
 * parameterized engine gets a DataService. The steps run in a set order: the DataService is
 * registered and the tables are created before MetaData is initialized and registered, and the
 * Kind enum rows are inserted only after that, then loaded. TearDown clears the globals and
 * releases the objects in reverse order. scalar and rowCount let tests check stored data directly.
 */
#include "DataObjectFixture.h"

#include <Common.h>
#include <Recordset.h>

#include <QDir>
#include <QFile>

namespace kv::testing {

namespace {

// Item and LinedItem share the TestItem table, so both can read one row. Coded sets
// CustomIDGenerate, so its saves need a prepared identifier. Broken uses Coded's table but names a
// business object. The ClassView filter and the Stock report give attribute sets that are not
// class objects.
const char* const Information = R"(<?xml version="1.0" encoding="UTF-8"?>
<MetaStorage>
  <Settings/>
  <Strings/>
  <Menus><Menu Name="Default"/></Menus>
  <Classes>
    <Class Name="Item" FormCaption="Item" TableName="TestItem" FormCaptionAttributeName="Kind"
           HasTimeStamp="True" HasUserStamp="True">
      <Attributes>
        <Attribute Name="Name" Type="String" FieldCaption="Наименование" FieldLengthMax="60"/>
        <Attribute Name="Qty" Type="Long" FieldCaption="Qty" Nullable="True"/>
        <Attribute Name="Price" Type="Float" FieldCaption="Price" Nullable="True" Group="Money"/>
        <Attribute Name="Kind" Type="Enum" EnumName="Kind" FieldCaption="Kind" DefaultValue="2"/>
        <Attribute Name="Made" Type="Date" FieldCaption="Made" DefaultValue="CURRENT_DAY" Nullable="True"/>
        <Attribute Name="Stamp" Type="DateTime" FieldCaption="Stamp" Nullable="True" Group="Money"/>
        <Attribute Name="Flag" Type="Boolean" FieldCaption="Flag" DefaultValue="True"/>
        <Attribute Name="Tags" Type="EnumSet" EnumName="Kind" FieldCaption="Tags" Nullable="True"/>
        <Attribute Name="Hidden" Type="Long" FieldCaption="Hidden" Nullable="True" Visible="False" Group="Secret"/>
      </Attributes>
    </Class>
    <Class Name="LinedItem" FormCaption="Item" TableName="TestItem" HasTimeStamp="True"
           HasUserStamp="True" BusinessObjectName="Test.Lines">
      <Attributes>
        <Attribute Name="Name" Type="String" FieldCaption="Наименование" FieldLengthMax="60"/>
        <Attribute Name="Qty" Type="Long" FieldCaption="Qty" Nullable="True"/>
        <Attribute Name="Price" Type="Float" FieldCaption="Price" Nullable="True"/>
        <Attribute Name="Kind" Type="Enum" EnumName="Kind" FieldCaption="Kind" DefaultValue="2"/>
        <Attribute Name="Stamp" Type="DateTime" FieldCaption="Stamp" Nullable="True"/>
        <Attribute Name="Flag" Type="Boolean" FieldCaption="Flag" DefaultValue="True"/>
        <Attribute Name="Tags" Type="EnumSet" EnumName="Kind" FieldCaption="Tags" Nullable="True"/>
        <Attribute Name="Hidden" Type="Long" FieldCaption="Hidden" Nullable="True"/>
      </Attributes>
    </Class>
    <Class Name="Line" TableName="TestLine">
      <Attributes>
        <Attribute Name="Item" Type="Reference" FieldCaption="Item" MasterClassName="Item" IsHeadRef="True"/>
        <Attribute Name="Note" Type="String" FieldCaption="Note" FieldLengthMax="50" Nullable="True"/>
      </Attributes>
    </Class>
    <Class Name="Coded" TableName="TestCoded" CustomIDGenerate="True">
      <Attributes>
        <Attribute Name="Title" Type="String" FieldCaption="Title" FieldLengthMax="50"/>
      </Attributes>
    </Class>
    <Class Name="Archived" TableName="ArchiveItem" DataSourceName="Archive">
      <Attributes>
        <Attribute Name="Title" Type="String" FieldCaption="Title" FieldLengthMax="50"/>
      </Attributes>
    </Class>
    <Class Name="Pending" TableName="TestPending">
      <Attributes>
        <Attribute Name="Item" Type="Long" FieldCaption="Item"/>
      </Attributes>
    </Class>
    <Class Name="Numbered" TableName="TestNumbered" BusinessObjectName="Test.Numbering">
      <Attributes>
        <Attribute Name="Number" Type="Long" FieldCaption="Number"/>
      </Attributes>
    </Class>
    <Class Name="SalesOrder" TableName="SalesOrder" BusinessObjectName="Demo.SalesOrder">
      <Attributes>
        <Attribute Name="Number" Type="String" FieldCaption="Number" FieldLengthMax="20"/>
        <Attribute Name="OrderDate" Type="Date" FieldCaption="Date"/>
        <Attribute Name="Customer" Type="Long" FieldCaption="Customer"/>
        <Attribute Name="Status" Type="Long" FieldCaption="Status"/>
      </Attributes>
    </Class>
    <Class Name="Broken" TableName="TestCoded" BusinessObjectName="No.SuchBusinessObject">
      <Attributes>
        <Attribute Name="Title" Type="String" FieldCaption="Title" FieldLengthMax="50"/>
      </Attributes>
    </Class>
  </Classes>
  <ClassViews>
    <ClassView ClassViewName="ItemList">
      <Query SelectPart="SELECT [ID], [Name] FROM [TestItem]"/>
      <Filter>
        <Attributes>
          <Attribute Name="Kind" Type="Enum" EnumName="Kind" FieldCaption="Kind" DefaultValue="3" Nullable="True"/>
          <Attribute Name="From" Type="Date" FieldCaption="From" Nullable="True"/>
        </Attributes>
      </Filter>
    </ClassView>
  </ClassViews>
  <Reports>
    <Report Name="Stock">
      <Attributes>
        <Attribute Name="OnDate" Type="Date" FieldCaption="On date" DefaultValue="CURRENT_DAY"/>
      </Attributes>
    </Report>
  </Reports>
  <PrintForms/>
</MetaStorage>
)";

// One script for both engines: the data service translates types and identities.
const char* const Tables[] = {
    "CREATE TABLE [TestItem] ([ID] integer IDENTITY PRIMARY KEY, [Name] varchar(60) NOT NULL, "
    "[Qty] int NULL, [Price] float NULL, [Kind] int NOT NULL, [Made] datetime NULL, "
    "[Stamp] datetime NULL, [Flag] int NOT NULL, [Tags] varchar(100) NULL, [Hidden] int NULL, "
    "[Updatetime] datetime NULL, [User] int NULL)",
    "CREATE TABLE [TestLine] ([ID] integer IDENTITY PRIMARY KEY, [Item] int NOT NULL, "
    "[Note] varchar(50) NULL, "
    "CONSTRAINT [ItemHasLines] FOREIGN KEY ([Item]) REFERENCES [TestItem] ([ID]))",
    "CREATE TABLE [TestCoded] ([ID] int PRIMARY KEY, [Title] varchar(50) NOT NULL)",
    // A reference checked only at COMMIT.
    "CREATE TABLE [TestPending] ([ID] integer IDENTITY PRIMARY KEY, [Item] int NOT NULL, "
    "CONSTRAINT [PendingItem] FOREIGN KEY ([Item]) REFERENCES [TestItem] ([ID]) "
    "DEFERRABLE INITIALLY DEFERRED)",
    "CREATE TABLE [TestNumbered] ([ID] integer IDENTITY PRIMARY KEY, [Number] int NOT NULL)",
    "CREATE UNIQUE INDEX [IX_TestNumbered_Number] ON [TestNumbered] ([Number])",
};

// The file is truncated, so writing to an existing path replaces it. ASSERT_TRUE returns only from
// this function, so SetUp keeps going after a failed open; the failure is still recorded.
void writeFile(const QString& path, const QByteArray& content)
{
    // Creates every missing parent directory, so a deep path such as app/metadata works in an
    // empty temporary directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

void DataObjectFixture::SetUp()
{
    // PostgreSQL runs need a shared server. If none is available, the test fails when the server
    // is marked as required and is skipped otherwise.
    if (GetParam() == Engine::PostgreSQL && !PostgresServer::shared()) {
        if (PostgresServer::isRequired())
            FAIL() << "PostgreSQL required: " << PostgresServer::unavailableReason().toStdString();
        GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
    }
    // Clears global state first, so settings and service references from an earlier test cannot
    // reach this one.
    Common::resetForTests();
    MetaData::resetForTests();
    ASSERT_TRUE(m_dir.isValid());
    // Only the application metadata carries content; the localization file holds an empty Strings
    // element.
    writeFile(m_dir.filePath(QStringLiteral("app/metadata/Information.xml")), Information);
    writeFile(
        m_dir.filePath(QStringLiteral("app/metadata/Localization.xml")),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaStorage><Strings/></MetaStorage>\n");
    QDir().mkpath(m_dir.filePath(QStringLiteral("start/metadata")));
    // KV_SYSTEM_XML is a path macro; the system metadata is copied to start/metadata, next to the
    // StartPath set below.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SYSTEM_XML),
                            m_dir.filePath(QStringLiteral("start/metadata/System.xml"))));
    // These values are set before MetaData is constructed and initialized further down.
    Common::setSystemValue(QStringLiteral("ApplicationPath"),
                           m_dir.filePath(QStringLiteral("app")));
    Common::setSystemValue(QStringLiteral("StartPath"), m_dir.filePath(QStringLiteral("start")));
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("DataObjectTests"));
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QStringLiteral("1"));
    // Each test gets its own database, so row counts begin from the created tables alone.
    m_database = std::make_unique<TempDatabase>(GetParam());
    m_dataService = std::make_shared<DataService>();
    m_dataService->setConnectionString(QString(), m_database->connectionString());
    Common::setServiceReference(QStringLiteral("DataService"), m_dataService);
    // The tables exist before MetaData::Initialize runs against the registered DataService.
    createTables();
    m_metaData = std::make_shared<MetaData>();
    // If Initialize throws, SetUp returns at this point and MetaData is never registered.
    ASSERT_NO_THROW(m_metaData->Initialize());
    Common::setServiceReference(QStringLiteral("MetaData"), m_metaData);
    // Seeds Kind with identifiers 1 to 3 in one statement. These cover every Kind value that
    // CounterValues writes: 1 + count % 3 and the Tags texts "2" and "1,3".
    m_dataService->ExecuteSQL(QStringLiteral(
        "INSERT INTO [EnumValues] ([EnumName], [ID], [Value]) SELECT 'Kind', 1, 'Small' "
        "UNION ALL SELECT 'Kind', 2, 'Medium' UNION ALL SELECT 'Kind', 3, 'Large'"));
    // Runs after the insert, so the enum rows seeded above are read.
    m_metaData->LoadEnums();
}

// Clears the globals first, then releases MetaData, then the DataService, and releases the
// database object last.
void DataObjectFixture::TearDown()
{
    Common::resetForTests();
    MetaData::resetForTests();
    m_metaData.reset();
    m_dataService.reset();
    m_database.reset();
}

// Runs the statements in array order. TestItem must come before TestLine and TestPending, whose
// foreign keys reference it, and the unique index must follow TestNumbered.
void DataObjectFixture::createTables()
{
    for (const char* sql : Tables)
        m_dataService->ExecuteSQL(QString::fromUtf8(sql));
}

// Returns the first column of the first row, or Null when there are no rows. The recordset is
// closed before returning. For example, SELECT count(*) on an empty table returns one row holding
// 0, not Null.
Variant DataObjectFixture::scalar(const QString& sql, const Variant& parameters)
{
    const auto rs = m_dataService->ExecuteSQL(sql, parameters);
    const Variant value = rs->IsEOF() ? Variant::null() : rs->Fields(0).Value();
    rs->Close();
    return value;
}

int DataObjectFixture::rowCount(const QString& table)
{
    // The table name goes into the brackets as text and is not bound, so "TestItem" gives SELECT
    // count(*) FROM [TestItem].
    return scalar(QStringLiteral("SELECT count(*) FROM [") + table + u']').toLong();
}

} // namespace kv::testing
