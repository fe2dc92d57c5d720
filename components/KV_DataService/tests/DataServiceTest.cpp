/*
 * Runs each test against both SQLite and PostgreSQL and checks that the data service behaves as
 * SQL Server would. It covers seeded system tables, field types, positional and named parameter
 * binding, script transactions, error wording, T-SQL functions and case-insensitive names. Two
 * helpers build the inputs: namedParameters makes a CollectionW keyed by parameter name, and
 * viewOf assembles a TClassView from its query parts. Tests drive the service through the
 * fixture's run, scalar, values, rowCount and errorOf helpers, and call
 * Common::ClearErrorCollection after an expected failure. MasterViewMetaData is registered as the
 * MetaData service so a master view can be found by name.
 */
#include "EngineTest.h"

#include <CollectionW.h>
#include <IMetaData.h>
#include <MetaDataRecords.h>
#include <OleDate.h>

#include <QDateTime>
#include <QSet>

namespace kv::test {
namespace {

using DataServiceTest = EngineTest;

// Builds the collection that GetClassViewRecordset receives as named parameters. Each value is
// added in list order with its name as the key, so the service can find it by the marker's name.
std::shared_ptr<CollectionW>
namedParameters(std::initializer_list<std::pair<QString, Variant>> items)
{
    auto collection = std::make_shared<CollectionW>();
    for (const auto& [name, value] : items)
        collection->Add(value, Variant(name));
    return collection;
}

// Sets only the four query parts and a fixed name; every other TClassView member keeps its
// default. The where and order parts default to empty, so a view may have neither clause.
TClassView viewOf(const QString& select, const QString& from, const QString& where = {},
                  const QString& order = {})
{
    TClassView view;
    view.Name = QStringLiteral("TestView");
    view.Query.SelectPart = select;
    view.Query.FromPart = from;
    view.Query.WherePart = where;
    view.Query.OrderPart = order;
    return view;
}

TEST_P(DataServiceTest, SeedRowsMeetTheMinimumsOfTheSystemTables)
{
    // Pairs a system table with the fewest rows its seed must hold. A bound of zero still checks
    // that the table exists, because count(*) on an absent table fails, as a later test shows.
    struct Minimum
    {
        const char* table;
        int rows;
    };
    const Minimum minimums[] = {
        {"EnumValues", 17},         {"SystemEventType", 21}, {"SystemParameter", 5},
        {"VersionControl", 1},      {"RoleInfo", 1},         {"UserInfo", 1},
        {"UserRoleLink", 1},        {"ObjectLock", 0},       {"Permission", 0},
        {"PermissionParameter", 0}, {"Session", 0},          {"SystemEvent", 0},
        {"UnstructedStorage", 0}};
    // EXPECT_GE rather than EXPECT_EQ, so extra seed rows do not fail the test. Streaming the
    // table name identifies which table fell short.
    for (const Minimum& m : minimums)
        EXPECT_GE(scalar(QStringLiteral("SELECT count(*) FROM ") + m.table).toLong(), m.rows)
            << m.table;

    QSet<QString> eventTypes;
    // Collects the names into a set so that the membership checks below do not depend on row
    // order.
    for (auto rs = run("SELECT Name FROM SystemEventType"); !rs->IsEOF(); rs->MoveNext())
        eventTypes.insert(rs->Fields("Name").Value().toString());
    for (const char* type :
         {"Login", "LoginAfterTimeout", "LoginFailed", "Logoff", "SystemCriticalError", "ViewList",
          "AddObject", "EditObject", "DeleteObject", "ReadObject", "UserCriticalError"})
        EXPECT_TRUE(eventTypes.contains(type)) << type;

    // Each required parameter must appear exactly once, so a duplicated seed row fails just as a
    // missing one does.
    for (const char* parameter :
         {"LogoutTime", "CRCRequired", "OnlyOneSessionPerUser", "MinPasswordLength", "PasswordExp"})
        EXPECT_EQ(scalar("SELECT count(*) FROM SystemParameter WHERE Name = ?", values({parameter}))
                      .toLong(),
                  1)
            << parameter;
    EXPECT_EQ(scalar("SELECT count(*) FROM EnumValues WHERE EnumName = 'Boolean'").toLong(), 2);
    // Exactly one version row is active. TopInsideASubqueryLimitsThatSubquery relies on this when
    // it reads the active row after adding inactive ones.
    EXPECT_EQ(scalar("SELECT count(*) FROM VersionControl WHERE Active=1").toLong(), 1);
    // The administrator has full control, through the statement the permissions use.
    EXPECT_EQ(scalar("SELECT RoleInfo.PermissionsControl FROM RoleInfo INNER JOIN UserRoleLink ON "
                     "RoleInfo.ID = UserRoleLink.Role INNER JOIN UserInfo ON UserRoleLink.[User] "
                     "= UserInfo.ID WHERE (RoleInfo.Enabled = 1) AND (UserRoleLink.Enabled = 1) "
                     "AND (UserInfo.Login = ?) AND (RoleInfo.PermissionsControl = 1)",
                     values({"Administrator"}))
                  .toLong(),
              1);
    // The seeded administrator is expected to have no stored password hash.
    EXPECT_EQ(scalar("SELECT PasswordHash FROM UserInfo WHERE Login = 'Administrator'").toString(),
              QString());
}

TEST_P(DataServiceTest, FieldsTakeTheirTypesFromDeclaredColumnsAndValues)
{
    // PostgreSQL has no datetime or bit type, so the probe table uses timestamp and boolean there.
    const char* dateType = isPostgres() ? "timestamp" : "datetime";
    const char* bitType = isPostgres() ? "boolean" : "bit";
    run(QStringLiteral("CREATE TABLE TypeProbe (A varchar(30), B char(4), C int, D smallint, "
                       "E bigint, F real, G float, H numeric(10,2), I %1, J %2)")
            .arg(dateType, bitType));
    // Binds one value per column. The date goes through toOleDate so that the read-back on the
    // later line compares like with like.
    run("INSERT INTO TypeProbe VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        values({"text", "abcd", std::int32_t(7), std::int32_t(3), std::int32_t(9), 1.5, 2.5, 3.25,
                Variant::fromDate(toOleDate(QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15)))),
                true}));
    struct Expected
    {
        const char* name;
        int type;
        int size;
        Variant::Type value;
    };
    // Shows how declared types map: smallint reads as an Integer variant while int and bigint read
    // as Long, and real and float are both 8-byte Double. numeric(10,2) reports size 19 whatever
    // its declared precision and reads as Double, and bit reports size 2.
    const Expected expected[] = {
        {"A", AdoType::VarChar, 30, Variant::Type::String},
        {"B", AdoType::Char, 4, Variant::Type::String},
        {"C", AdoType::Integer, 4, Variant::Type::Long},
        {"D", AdoType::SmallInt, 2, Variant::Type::Integer},
        {"E", AdoType::BigInt, 8, Variant::Type::Long},
        {"F", AdoType::Double, 8, Variant::Type::Double},
        {"G", AdoType::Double, 8, Variant::Type::Double},
        {"H", AdoType::Numeric, 19, Variant::Type::Double},
        {"I", AdoType::DBTimeStamp, 16, Variant::Type::Date},
        {"J", AdoType::Boolean, 2, Variant::Type::Boolean},
    };
    const auto rs = run("SELECT * FROM TypeProbe");
    // ASSERT rather than EXPECT, so the name lookups below never run against a result of the wrong
    // shape.
    ASSERT_EQ(rs->FieldCount(), 10);
    for (const Expected& e : expected) {
        Field& field = rs->Fields(QString::fromLatin1(e.name));
        EXPECT_EQ(field.Type(), e.type) << e.name;
        EXPECT_EQ(field.DefinedSize(), e.size) << e.name;
        EXPECT_EQ(field.Value().type(), e.value) << e.name;
    }
    // The datetime must round-trip to the second, not just to the day.
    EXPECT_EQ(rs->Fields("I").Value().toDate(),
              toOleDate(QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15))));
    EXPECT_EQ(rs->Fields("H").Value().toDouble(), 3.25);
    EXPECT_TRUE(rs->Fields("J").Value().toBool());

    // Computed columns have no declared type, so their field type comes from the expression:
    // count(*) gives Integer read as Long, a literal gives VarChar and a float cast gives Double.
    const auto computed =
        run("SELECT count(*) AS N, 'x' AS T, CAST(1.5 AS float) AS R FROM TypeProbe");
    EXPECT_EQ(computed->Fields("N").Type(), AdoType::Integer);
    EXPECT_EQ(computed->Fields("N").Value().type(), Variant::Type::Long);
    EXPECT_EQ(computed->Fields("T").Type(), AdoType::VarChar);
    EXPECT_EQ(computed->Fields("R").Type(), AdoType::Double);
}

TEST_P(DataServiceTest, AComputedColumnCastToDecimalKeepsItsScale)
{
    run("CREATE TABLE Line (Q float, P decimal(12,2))");
    // Two rows make sum(Q * P) = 10 × 1650.5 + 1 × 554 = 16505 + 554 = 17059.
    run("INSERT INTO Line VALUES (10, 1650.5), (1, 554)");
    // Both statements put a literal holding a comma and an open parenthesis before the cast
    // column, so that splitting the select list must respect literals. The second form reaches the
    // same values through scalar subqueries inside a derived table.
    const char* statements[] = {
        "SELECT 'a, (b' AS [S], CAST(sum(Q * P) AS decimal(12,2)) AS [Total], sum(Q * P) AS "
        "[Raw] FROM Line",
        "SELECT * FROM (SELECT 'a, (b' AS [S], CAST((SELECT sum(Q * P) FROM Line) AS "
        "decimal(12,2)) [Total], (SELECT sum(Q * P) FROM Line) AS [Raw]) T",
    };
    for (const char* statement : statements) {
        const auto rs = run(statement);
        Field& total = rs->Fields("Total");
        // Only the cast column becomes Numeric with scale 2. The uncast Raw sum of the same
        // product stays Double.
        EXPECT_EQ(total.Type(), AdoType::Numeric) << statement;
        EXPECT_EQ(total.NumericScale(), 2) << statement;
        EXPECT_DOUBLE_EQ(total.Value().toDouble(), 17059.0) << statement;
        EXPECT_EQ(rs->Fields("Raw").Type(), AdoType::Double) << statement;
        EXPECT_EQ(rs->Fields("S").Value().toString(), QStringLiteral("a, (b")) << statement;
    }
    // A whole amount is still a number with decimals, not an integer.
    const auto whole = run("SELECT P FROM Line WHERE Q = 1");
    // The row with Q = 1 has P = 554, which still reads as Double.
    EXPECT_EQ(whole->Fields("P").Value().type(), Variant::Type::Double);
}

TEST_P(DataServiceTest, NamedMarkersBindNullAndListsFromTheParameters)
{
    // @@IDs is a list marker that expands inside IN, and @IDs is the single marker. When @IDs is
    // null, the or-branch makes the condition true for every AccessType row.
    const TClassView view = viewOf(
        "SELECT ID, Value", "FROM EnumValues",
        "WHERE EnumName = 'AccessType' AND ((ID in (@@IDs)) or (@IDs is null))", "ORDER BY ID");
    struct Case
    {
        const char* name;
        std::shared_ptr<CollectionW> parameters;
        std::vector<int> ids;
    };
    // A record parameter whose Value "5,2" supplies the list. ORDER BY ID makes the result 2, 5.
    TClassAttribute attribute;
    attribute.Name = QStringLiteral("IDs");
    attribute.Value = Variant("5,2");
    // Spaces around list items are ignored, so " 2, 3,5" yields 2, 3, 5. A null value and a
    // parameter that is absent from the collection both return all six rows, just as an is-null
    // condition would.
    const Case cases[] = {
        {"three values", namedParameters({{"IDs", Variant(" 2, 3,5")}}), {2, 3, 5}},
        {"null", namedParameters({{"IDs", Variant::null()}}), {1, 2, 3, 4, 5, 6}},
        {"missing", namedParameters({{"Other", Variant("1")}}), {1, 2, 3, 4, 5, 6}},
        {"record value", namedParameters({{"IDs", Variant::fromRecord(attribute)}}), {2, 5}},
    };
    for (const Case& c : cases) {
        std::vector<int> ids;
        // A row limit of -1 means no limit, as ClassViewRowLimitsAndLastSql also shows.
        for (auto rs = service->GetClassViewRecordset(view, Variant(c.parameters), -1);
             !rs->IsEOF(); rs->MoveNext())
            ids.push_back(rs->Fields("ID").Value().toLong());
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST_P(DataServiceTest, SingleNamedMarkerWithNullMakesItsConditionTrue)
{
    // With a null @Login, the concatenated LIKE pattern is null, but the or-branch still makes
    // each row match.
    const TClassView view = viewOf("SELECT Login", "FROM UserInfo",
                                   "WHERE ((Login like '%' + @Login + '%') or (@Login is null))");
    const auto all = service->GetClassViewRecordset(
        view, Variant(namedParameters({{"Login", Variant::null()}})), -1);
    // Only the seeded Administrator exists, so the null parameter returns exactly one row.
    EXPECT_EQ(rowCount(all), 1);
    const auto found = service->GetClassViewRecordset(
        view, Variant(namedParameters({{"Login", Variant("minis")}})), -1);
    ASSERT_FALSE(found->IsEOF());
    EXPECT_EQ(found->Fields("Login").Value().toString(), "Administrator");
    const auto none = service->GetClassViewRecordset(
        view, Variant(namedParameters({{"Login", Variant("nobody")}})), -1);
    EXPECT_TRUE(none->IsEOF());
}

TEST_P(DataServiceTest, ValuesStayDataWhateverTheyHold)
{
    // The string holds a closing quote, a semicolon, a DELETE, both comment starters, a positional
    // marker, a named marker and brackets. Each of these must stay part of the bound value.
    const QString hostile = QStringLiteral("x'); DELETE FROM RoleInfo; -- /* ? @Name [a] */ ;'");
    run("INSERT INTO RoleInfo (Name, Enabled, PermissionsControl) VALUES (?, 1, 0)",
        values({hostile}));
    // Two rows means the seeded role plus the inserted one. If any part of the value had run as
    // SQL, the DELETE would have changed this count.
    EXPECT_EQ(scalar("SELECT count(*) FROM RoleInfo").toLong(), 2);
    // The value also reads back unchanged and matches when bound as a parameter again.
    EXPECT_EQ(scalar("SELECT Name FROM RoleInfo WHERE Name = ?", values({hostile})).toString(),
              hostile);
}

TEST_P(DataServiceTest, ADateOutsideTheYears100To9999IsAnOverflowNotAWrappedDay)
{
    // Each value, including the first one past MaxOleDate, must raise an Error instead of binding
    // as some other day.
    for (double absurd : {-1e300, 1e300, MaxOleDate + 1})
        EXPECT_THROW(scalar("SELECT ?", values({Variant::fromDate(absurd)})), Error) << absurd;
    // MaxOleDate itself still binds, so the boundary lies exactly at MaxOleDate.
    EXPECT_NO_THROW(scalar("SELECT ?", values({Variant::fromDate(MaxOleDate)})));
}

TEST_P(DataServiceTest, AScriptRunsWholeInOneTransaction)
{
    // Written as the system writes SQL: bracketed names, two statements on one line, a
    // literal ending a line with ";" and a comment holding one.
    service->ExecuteScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS [Note] ([ID] int NOT NULL, [Text] varchar(50) NULL); "
        "INSERT INTO [Note] ([ID], [Text]) VALUES (1, 'a;\nb');\n"
        "-- one; more\nINSERT INTO [Note] ([ID], [Text]) VALUES (2, N'два')"));
    // Both inserts ran, including the one that shares its line with the CREATE.
    EXPECT_EQ(scalar("SELECT count(*) FROM Note").toLong(), 2);
    // The semicolon and newline inside the literal survive, so splitting the script into
    // statements does not cut through literals.
    EXPECT_EQ(scalar("SELECT Text FROM Note WHERE ID = 1").toString(), "a;\nb");
    EXPECT_EQ(scalar("SELECT Text FROM Note WHERE ID = 2").toString(), QStringLiteral("два"));

    // The first two statements succeed and the third names a table that does not exist. The checks
    // below show that the insert and the CREATE TABLE are both undone.
    const Error failed = errorOf([&] {
        service->ExecuteScript(QStringLiteral("INSERT INTO [Note] ([ID]) VALUES (3);\n"
                                              "CREATE TABLE [Other] ([A] int);\n"
                                              "INSERT INTO [NoSuchTable] VALUES (4);"));
    });
    EXPECT_NE(failed.number(), 0);
    // Clears the errors collected by the failed script before the next statements, which are
    // expected to succeed.
    Common::ClearErrorCollection();
    EXPECT_EQ(scalar("SELECT count(*) FROM Note").toLong(), 2) << "nothing of it is kept";
    EXPECT_NE(errorOf([&] { scalar("SELECT count(*) FROM Other"); }).number(), 0);
    Common::ClearErrorCollection();
    // A script takes no values: a marker outside a literal is refused before anything runs.
    EXPECT_NE(errorOf([&] {
                  service->ExecuteScript(QStringLiteral("DELETE FROM Note WHERE ID = ?"));
              }).number(),
              0);
    Common::ClearErrorCollection();
    // The count is still 2, so the refused DELETE removed nothing.
    EXPECT_EQ(scalar("SELECT count(*) FROM Note").toLong(), 2);
}

TEST_P(DataServiceTest, TopInsideASubqueryLimitsThatSubquery)
{
    const char* insert =
        "INSERT INTO VersionControl (Major, Minor, Revision, "
        "UpgradeVersionDefinition, UpgradeRequired, Active) VALUES (?, ?, ?, ?, ?, 0)";
    // Adds three inactive versions: 1.5.0, 1.4.5 and 2.0.0. The 2.0.0 row has a definition of only
    // spaces.
    run(insert, values({std::int32_t(1), std::int32_t(5), std::int32_t(0), "upgrade to 1.5",
                        std::int32_t(0)}));
    run(insert, values({std::int32_t(1), std::int32_t(4), std::int32_t(5), "patch 1.4.5",
                        std::int32_t(1)}));
    run(insert, values({std::int32_t(2), std::int32_t(0), std::int32_t(0), "  ", std::int32_t(0)}));
    // The first subquery sorts by Major and Minor ascending, with only Revision descending, so
    // 1.4.5 comes before 1.5.0. The blank definition is dropped by rtrim(ltrim(...)) <> ''. In the
    // second subquery, 1.4.5 encodes as 1004005 > 1004000 and has UpgradeRequired = 1; 1.5.0
    // (1005000) and 2.0.0 (2000000) pass the bound but have UpgradeRequired = 0.
    const auto rs = run(
        "SELECT ID, ReleaseDate, Major, Minor, Revision, Status, (Select top 1 "
        "UpgradeVersionDefinition FROM VersionControl Where not UpgradeVersionDefinition is null "
        "and rtrim(ltrim(UpgradeVersionDefinition)) <> '' Order by  Major, Minor, Revision desc)  "
        "UpgradeVersionDefinition,  (SELECT count(UpgradeRequired) FROM VersionControl WHERE "
        "Major*1000000 + Minor*1000 + Revision > 1004000 and UpgradeRequired=1) [UpgradeRequired], "
        "Active FROM VersionControl WHERE Active=1");
    // The outer WHERE Active=1 must still return the seeded row. TOP must limit only the subquery
    // it appears in.
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields("Major").Value().toLong(), 1);
    EXPECT_EQ(rs->Fields("Minor").Value().toLong(), 4);
    EXPECT_EQ(rs->Fields("UpgradeVersionDefinition").Value().toString(), "patch 1.4.5");
    EXPECT_EQ(rs->Fields("UpgradeRequired").Value().toLong(), 1);
    // Only one row is active, so the cursor reaches EOF after one step.
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
}

TEST_P(DataServiceTest, ConstraintViolationsReadAsSqlServerWordsThem)
{
    const QString lock = QStringLiteral(
        "INSERT INTO ObjectLock ([ClassName], [ObjectID], [DateTime], [UserID], [Comments], "
        "[Type]) VALUES('Order', 12, getdate(), 1, 'editing', %1)");
    run(lock.arg(1));
    run(lock.arg(2)); // another lock type on the same object is a different lock
    struct Case
    {
        const char* name;
        QString sql;
        const char* text;
    };
    const QString database = isPostgres() ? QString() : QStringLiteral("main");
    // Each text is matched with contains, so a fragment such as "table '" checks the wording while
    // leaving the table name free.
    const Case cases[] = {
        {"unique index", lock.arg(1),
         "Cannot insert duplicate key row in object 'dbo.ObjectLock' with unique index "
         "'IX_ObjectLock'."},
        {"null column", "INSERT INTO UserInfo (Login) VALUES (NULL)",
         "Cannot insert the value NULL into column 'Login', table '"},
        {"null column on update", "UPDATE RoleInfo SET Name = NULL",
         "; column does not allow nulls. UPDATE fails."},
        {"primary key", "INSERT INTO EnumValues (EnumName, ID, Value) VALUES ('Boolean', 0, 'x')",
         "Violation of PRIMARY KEY constraint 'PK_EnumValues'. Cannot insert duplicate key in "
         "object 'dbo.EnumValues'."},
        {"reference", "DELETE FROM UserInfo WHERE Login = 'Administrator'",
         "The DELETE statement conflicted with the REFERENCE constraint "
         "\"FK_UserRoleLink_UserInfo\"."},
        {"foreign key", "INSERT INTO UserRoleLink ([User], Role, Enabled) VALUES (99, 1, 1)",
         "The INSERT statement conflicted with the FOREIGN KEY constraint \""},
    };
    for (const Case& c : cases) {
        const Error e = errorOf([&] { run(c.sql); });
        EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.text)))
            << c.name << ": " << e.description().toStdString();
        // A constraint violation must not be classed as a connection failure.
        EXPECT_FALSE(e.isDBConnectionError()) << c.name;
    }
    // The null-column message names the table with its dbo. prefix on both engines.
    EXPECT_TRUE(errorOf([&] { run("INSERT INTO UserInfo (Login) VALUES (NULL)"); })
                    .description()
                    .contains(QStringLiteral("dbo.UserInfo'")));
}

TEST_P(DataServiceTest, ClassViewRowLimitsAndLastSql)
{
    const TClassView view = viewOf("SELECT EnumName, ID, Value", "FROM EnumValues",
                                   "WHERE EnumName = ?", "ORDER BY ID");
    struct Case
    {
        int maxRowCount;
        int rows;
    };
    // With a limit of -1, all six AccessType rows come back; 0 returns no rows but still three
    // fields; 2 returns the first two by ID.
    for (const Case c : {Case{-1, 6}, Case{0, 0}, Case{2, 2}}) {
        const auto rs = service->GetClassViewRecordset(view, values({"AccessType"}), c.maxRowCount);
        EXPECT_EQ(rs->FieldCount(), 3) << c.maxRowCount;
        EXPECT_EQ(rs->Fields(2).Name(), "Value");
        EXPECT_EQ(rs->Fields("Value").Type(), AdoType::VarChar);
        EXPECT_EQ(rowCount(rs), c.rows) << c.maxRowCount;
    }
    // LastSQL holds the statement from the final case, whose limit of 2 appears as a TOP clause
    // while the view's ORDER BY is kept.
    EXPECT_TRUE(Common::SystemValue("LastSQL").startsWith("SELECT Top 2 "));
    EXPECT_TRUE(Common::SystemValue("LastSQL").contains("ORDER BY ID"));
}

TEST_P(DataServiceTest, EnumValuesComeGroupedByEnumeration)
{
    const auto rs = service->LoadEnumValues();
    ASSERT_EQ(rs->FieldCount(), 3);
    QStringList order;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const QString name = rs->Fields("EnumName").Value().toString();
        // Every ID must convert to a number without raising an error.
        EXPECT_NO_THROW(rs->Fields("ID").Value().toLong());
        // When the name changes from the current group, it must not have been seen before; a
        // repeat means one enumeration's rows are split.
        if (order.isEmpty() || order.back() != name) {
            EXPECT_FALSE(order.contains(name)) << name.toStdString() << " is split";
            order.append(name);
        }
    }
    EXPECT_TRUE(order.contains("Boolean"));
}

TEST_P(DataServiceTest, MasterRowsOfAClassFilteredByContains)
{
    // The names include % and _, which the contains filter must treat as plain characters.
    for (const char* name : {"Readers", "Writers", "100% off_sale"})
        run("INSERT INTO RoleInfo (Name) VALUES (?)", values({name}));
    TClassAttribute attribute;
    attribute.Name = QStringLiteral("Role");
    // A reference attribute whose master rows come from RoleInfo, with Name serving as each row's
    // Value.
    attribute.Type = TAttributeDataType::Reference;
    attribute.MasterClassName = QStringLiteral("RoleInfo");
    attribute.MasterViewAttributeName = QStringLiteral("Name");
    struct Case
    {
        Variant filter;
        QStringList values;
    };
    // A missing filter and -1 both mean no filter, and rows come back sorted by Value. "ERS"
    // matches regardless of case. "% o", "_" and "f_s" match only the one name that contains those
    // characters literally, so neither % nor _ acts as a wildcard.
    const Case cases[] = {
        {Variant::missing(), {"100% off_sale", "Administrators", "Readers", "Writers"}},
        {Variant(std::int32_t(-1)), {"100% off_sale", "Administrators", "Readers", "Writers"}},
        {Variant("ERS"), {"Readers", "Writers"}},
        {Variant("% o"), {"100% off_sale"}},
        {Variant("_"), {"100% off_sale"}},
        {Variant("f_s"), {"100% off_sale"}},
        {Variant("nothing"), {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (auto rs = service->GetMasterRecordset("UserRoleLink", attribute, nullptr, c.filter);
             !rs->IsEOF(); rs->MoveNext()) {
            // Every master row carries a positive ID along with its Value.
            EXPECT_GT(rs->Fields("ID").Value().toLong(), 0);
            found.append(rs->Fields("Value").Value().toString());
        }
        EXPECT_EQ(found, c.values)
            << (c.filter.isString() ? c.filter.toString().toStdString() : "");
    }
}

/// Metadata that knows one class view, the master view of the roles.
class MasterViewMetaData : public QObject, public IMetaData
{
public:
    // Returns an empty string for any setting.
    QString GetSetting(const QString&, const QString&, const QString&) override { return {}; }
    // Returns the key itself as the string.
    QString GetString(const QString& key) override { return key; }
    // Returns the same query for any name: only enabled roles, newest ID first. The requested name
    // is copied into the view.
    TClassView GetClassViewProperties(const QString& name) override
    {
        TClassView view = viewOf("SELECT ID, Name As Value", "FROM RoleInfo", "WHERE Enabled = 1",
                                 "ORDER BY ID DESC");
        view.Name = name;
        return view;
    }
    // Returns no XML for any view.
    QString GetClassViewXML(const QString&) override { return {}; }
};

TEST_P(DataServiceTest, MasterRowsOfAViewFilteredByContains)
{
    for (const char* name : {"Readers", "Writers"})
        run("INSERT INTO RoleInfo (Name) VALUES (?)", values({name}));
    // A disabled role whose name contains "readers". The view's WHERE Enabled = 1 must exclude it
    // from every case below.
    run("INSERT INTO RoleInfo (Name, Enabled) VALUES ('Hidden readers', 0)");
    // Registers the stub so that the master view named RoleList resolves to the stub's query.
    Common::setServiceReference(QStringLiteral("MetaData"), std::make_shared<MasterViewMetaData>());
    TClassAttribute attribute;
    attribute.Name = QStringLiteral("Role");
    attribute.MasterClassName = QStringLiteral("RoleInfo");
    attribute.MasterViewName = QStringLiteral("RoleList");
    struct Case
    {
        Variant filter;
        QStringList values;
    };
    // "rs" occurs in all three enabled names, so that case shows the sort by Value. "READ" matches
    // Readers in any case but not the disabled role.
    const Case cases[] = {
        // The view's own order without a filter, by Value with one.
        {Variant::missing(), {"Writers", "Readers", "Administrators"}},
        {Variant("rs"), {"Administrators", "Readers", "Writers"}},
        {Variant("READ"), {"Readers"}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (auto rs = service->GetMasterRecordset("UserRoleLink", attribute, nullptr, c.filter);
             !rs->IsEOF(); rs->MoveNext())
            found.append(rs->Fields("Value").Value().toString());
        EXPECT_EQ(found, c.values);
    }
}

TEST_P(DataServiceTest, RecordsetReadsLikeAdo)
{
    // Adds a row with a NULL Value for the null checks further down.
    run("INSERT INTO PermissionParameter (Value) VALUES (NULL)");
    const auto rs = run("SELECT EnumName, ID, Value FROM EnumValues WHERE EnumName = 'LockType' "
                        "ORDER BY ID");
    // Lookup by name ignores case and reports the column's declared spelling.
    EXPECT_EQ(rs->Fields("enumname").Name(), "EnumName");
    // An unknown name and an index past the last column (index 3 of three fields, counted from
    // zero) raise the same error number.
    EXPECT_EQ(errorOf([&] { rs->Fields("Missing"); }).number(), 3265);
    EXPECT_EQ(errorOf([&] { rs->Fields(3); }).number(), 3265);
    // GetString joins fields with ";" and rows with "|", writes a separator after the last row as
    // well, and leaves the recordset at EOF.
    EXPECT_EQ(rs->GetString(";", "|", "-"), "LockType;1;Object|LockType;2;User|");
    EXPECT_TRUE(rs->IsEOF());
    // At EOF, both reading a value and moving on raise an error.
    EXPECT_EQ(errorOf([&] { rs->Fields(0).Value(); }).number(), 3021);
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }).number(), 3021);
    rs->Close();
    // After Close, even IsEOF raises an error.
    EXPECT_EQ(errorOf([&] { rs->IsEOF(); }).number(), 3704);

    const auto nulls = run("SELECT ID, Value FROM PermissionParameter");
    EXPECT_TRUE(nulls->Fields("Value").Value().isNull());
    // The null field is written as the given null text, followed by the row separator, because it
    // is the last field of the row.
    EXPECT_EQ(nulls->GetString("\t", "\r", "<null>").section('\t', 1), "<null>\r");

    // An empty result is at EOF immediately but still describes its one column.
    const auto empty = run("SELECT ID FROM RoleInfo WHERE ID < 0");
    EXPECT_TRUE(empty->IsEOF());
    EXPECT_EQ(empty->FieldCount(), 1);
}

TEST_P(DataServiceTest, OpenRecordsetsOfTheSameStatementStayIndependent)
{
    const QString sql = QStringLiteral("SELECT ID FROM EnumValues WHERE EnumName = ? ORDER BY ID");
    const auto outer = run(sql, values({"AccessType"}));
    int pairs = 0;
    for (; !outer->IsEOF(); outer->MoveNext()) {
        // Running the same statement again inside the outer loop must not move or close the outer
        // recordset: 6 outer rows, each with 2 inner rows.
        const auto inner = run(sql, values({"LockType"}));
        EXPECT_EQ(rowCount(inner), 2);
        ++pairs;
    }
    EXPECT_EQ(pairs, 6);
    // The statement still works with a new value after both recordsets are done.
    EXPECT_EQ(rowCount(run(sql, values({"Boolean"}))), 2);
}

TEST_P(DataServiceTest, BindsEveryKindOfValue)
{
    struct Case
    {
        const char* name;
        const char* sql;
        Variant value;
        int count;
    };
    // Text, 16-bit, double and boolean values compare with integer and flag columns. A lone null
    // makes "? IS NULL" true for the one user, while text makes it false. The bound date lies
    // before the user's LastPasswordChangeDateTime.
    const Case cases[] = {
        {"boolean as flag", "SELECT count(*) FROM UserInfo WHERE Enabled = ?", Variant(true), 1},
        {"number as text", "SELECT count(*) FROM UserInfo WHERE ID = ?", Variant("1"), 1},
        {"16-bit integer", "SELECT count(*) FROM UserInfo WHERE ID = ?", Variant(std::int16_t(1)),
         1},
        {"double", "SELECT count(*) FROM UserInfo WHERE ID = ?", Variant(1.0), 1},
        {"null alone", "SELECT count(*) FROM UserInfo WHERE ? IS NULL", Variant::null(), 1},
        {"text alone", "SELECT count(*) FROM UserInfo WHERE ? IS NULL", Variant("x"), 0},
        {"date", "SELECT count(*) FROM UserInfo WHERE LastPasswordChangeDateTime > ?",
         Variant::fromDate(toOleDate(QDate(2000, 1, 1))), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scalar(c.sql, values({c.value})).toLong(), c.count) << c.name;
    // An array value cannot be bound and gives a type mismatch.
    EXPECT_EQ(errorOf([&] { run("SELECT ?", values({Variant(VariantArray{})})); }).number(),
              ErrorNumber::TypeMismatch);
    // A mismatch between markers and values is reported with both counts.
    EXPECT_TRUE(errorOf([&] { run("SELECT ?, ?", values({1.0})); })
                    .description()
                    .contains("2 parameter markers but 1 values"));
}

TEST_P(DataServiceTest, DateFunctionsCountBoundaries)
{
    struct Case
    {
        const char* part;
        const char* from;
        const char* to;
        int expected;
    };
    // datediff counts boundaries crossed, not time elapsed. Two minutes across midnight count as 1
    // day, one second across a minute counts as 1, and 10:59 to 12:00 counts as 2 hours. Reversed
    // arguments give -1 year, and a Saturday to the following Sunday crosses one week boundary.
    const Case cases[] = {
        {"Day", "2024-01-01 23:59:00", "2024-01-02 00:01:00", 1},
        {"mi", "2024-01-01 10:00:59", "2024-01-01 10:01:00", 1},
        {"mi", "2024-01-01 10:00:00", "2024-01-01 10:14:59", 14},
        {"hh", "2024-01-01 10:59:00", "2024-01-01 12:00:00", 2},
        {"ss", "2024-01-01 10:00:00", "2024-01-01 10:00:30", 30},
        {"month", "2023-12-31 00:00:00", "2024-01-01 00:00:00", 1},
        {"year", "2024-01-01 00:00:00", "2023-12-31 00:00:00", -1},
        {"quarter", "2024-03-31 00:00:00", "2024-04-01 00:00:00", 1},
        {"week", "2024-01-06 00:00:00", "2024-01-07 00:00:00", 1},
    };
    for (const Case& c : cases) {
        const QString sql =
            QStringLiteral("SELECT datediff(%1, '%2', '%3') AS D").arg(c.part, c.from, c.to);
        EXPECT_EQ(scalar(sql).toLong(), c.expected) << sql.toStdString();
    }
    // getdate() and a time three days earlier cross exactly three day boundaries.
    const double threeDaysAgo = toOleDate(QDateTime::currentDateTime().addDays(-3));
    EXPECT_EQ(
        scalar("SELECT datediff(Day, ?, getdate()) AS D", values({Variant::fromDate(threeDaysAgo)}))
            .toLong(),
        3);
    // isnull replaces the NULL, and + then joins the strings.
    EXPECT_EQ(scalar("SELECT isnull(NULL, N'none') + 'x' AS T").toString(), "nonex");
    // len ignores trailing spaces, so 'ab  ' counts 2.
    EXPECT_EQ(scalar("SELECT len(N'ab  ') AS L").toLong(), 2);
}

TEST_P(DataServiceTest, RefusesSeveralStatementsInOneText)
{
    const Error e = errorOf([&] { run("SELECT 1; DELETE FROM UserRoleLink"); });
    EXPECT_NE(e.number(), 0);
    // UserRoleLink still has its one seeded row, so the DELETE never ran.
    EXPECT_EQ(scalar("SELECT count(*) FROM UserRoleLink").toLong(), 1);
}

TEST_P(DataServiceTest, ClosedConnectionOpensAgainOnTheNextCall)
{
    EXPECT_EQ(scalar("SELECT count(*) FROM UserInfo").toLong(), 1);
    // The ADOConnections collection holds the single connection opened by the first query; Item
    // takes 1 for it.
    const auto list = Common::SystemReferenceAs<CollectionW>("ADOConnections");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 1);
    const auto connection = list->Item(Variant(std::int32_t(1))).toObject();
    EXPECT_TRUE(connection->property("ActiveConnection").isValid());
    // Clearing ActiveConnection leaves the connection closed. The next scalar must open it again
    // instead of failing.
    connection->setProperty("ActiveConnection", QVariant());
    EXPECT_FALSE(connection->property("ActiveConnection").isValid());
    EXPECT_EQ(scalar("SELECT count(*) FROM UserInfo").toLong(), 1);
    // TestConnection must succeed after the reopen, because a throw here fails the test.
    service->TestConnection();
}

TEST_P(DataServiceTest, SchemaChangesAreSeenByLaterStatements)
{
    run("CREATE TABLE Probe (ID int, Name varchar(10))");
    run("INSERT INTO Probe (ID, Name) VALUES (1, 'one')");
    // The count of 2, and 3 after the ALTER, shows that SELECT * reads the table's current
    // columns.
    EXPECT_EQ(run("SELECT * FROM Probe")->FieldCount(), 2);
    run("ALTER TABLE Probe ADD Extra int");
    EXPECT_EQ(run("SELECT * FROM Probe")->FieldCount(), 3);
    // Names keep the case they were created with.
    EXPECT_EQ(run("select name from probe")->Fields(0).Name().compare("Name", Qt::CaseInsensitive),
              0);
}

TEST_P(DataServiceTest, NameColumnsCompareWithoutCaseInEveryScript)
{
    run("INSERT INTO UserInfo (Login) VALUES (?)", values({Variant("Пётр Иванов")}));
    run("INSERT INTO UserInfo (Login) VALUES (?)", values({Variant("ivan")}));
    // The login query of the login window.
    const QString login = QStringLiteral(
        "SELECT ID, Enabled, AuditEnabled, datediff(Day,LastPasswordChangeDateTime, getdate()) "
        "PD, PasswordHash FROM UserInfo WHERE Login = ?");
    // Each typed login matches exactly one row, so case is ignored for Cyrillic as well as Latin
    // letters.
    for (const char* typed :
         {"administrator", "ADMINISTRATOR", "пётр иванов", "ПЁТР ИВАНОВ", "IVAN", "Ivan"})
        EXPECT_EQ(rowCount(run(login, values({Variant(QString::fromUtf8(typed))}))), 1) << typed;
    // "петр" with е instead of ё matches nothing: the two letters are not treated as equal.
    EXPECT_EQ(rowCount(run(login, values({Variant("петр иванов")}))), 0);

    // A login that differs only in case violates the unique index on Login.
    const Error duplicate = errorOf(
        [&] { run("INSERT INTO UserInfo (Login) VALUES (?)", values({Variant("ПЁТР иванов")})); });
    EXPECT_TRUE(duplicate.description().contains("IX_UserInfo_Login"))
        << duplicate.description().toStdString();
    // The seeded "Administrators" role blocks a lower-case copy through IX_RoleInfo_Name.
    EXPECT_TRUE(errorOf([&] { run("INSERT INTO RoleInfo (Name) VALUES ('administrators')"); })
                    .description()
                    .contains("IX_RoleInfo_Name"));

    // Lock class names, permission targets and event types match in any case.
    EXPECT_EQ(
        scalar("SELECT count(*) FROM SystemEventType WHERE Name IN ('login', 'LOGOFF')").toLong(),
        2);
    EXPECT_EQ(scalar("SELECT count(*) FROM SystemParameter WHERE Name = 'logouttime'").toLong(), 1);

    // One order for equality and sorting: case does not split equal names.
    run("INSERT INTO UserInfo (Login) VALUES ('борис')");
    run("INSERT INTO UserInfo (Login) VALUES ('Анна')");
    QStringList sorted;
    for (auto rs = run("SELECT Login FROM UserInfo WHERE Login <> 'Administrator' ORDER BY Login");
         !rs->IsEOF(); rs->MoveNext())
        sorted << rs->Fields(0).Value().toString();
    // Latin "ivan" sorts first, then the Cyrillic names in alphabetical order regardless of case,
    // with lower-case "борис" between "Анна" and "Пётр Иванов".
    EXPECT_EQ(sorted, (QStringList{"ivan", "Анна", "борис", "Пётр Иванов"}));
}

TEST_P(DataServiceTest, LikeIgnoresCaseInEveryScript)
{
    run("INSERT INTO RoleInfo (Name) VALUES ('Жуки и пауки')");
    const struct
    {
        const char* condition;
        bool matches;
    } cases[] = {
        {"Name LIKE N'ж%'", true},
        {"Name LIKE N'%ПАУК%'", true},
        {"Name LIKE N'жуки_и%'", true},
        {"Name NOT LIKE N'ЖУК%'", false},
        {"lower(Name) LIKE ? ESCAPE '!'", true},
        {"Name LIKE N'%жук'", false},
        {"Name LIKE N'[жз]уки%'", true},
    };
    for (const auto& c : cases) {
        const QString condition = QString::fromUtf8(c.condition);
        // ID = max(ID) restricts the check to the role inserted above.
        const QString sql =
            QStringLiteral("SELECT count(*) FROM RoleInfo WHERE ID = (SELECT max(ID) FROM "
                           "RoleInfo) AND (%1)")
                .arg(condition);
        // A parameter is bound only when the condition contains a marker.
        const Variant parameters =
            condition.contains(u'?') ? values({Variant("%ПАУКИ%")}) : Variant::missing();
        EXPECT_EQ(scalar(sql, parameters).toLong(), c.matches ? 1 : 0) << c.condition;
    }
}

TEST_P(DataServiceTest, TsqlFunctionsGiveSqlServersResults)
{
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"convert(varchar(19), dateadd(month, 1, '2024-01-31'), 120)", "2024-02-29 00:00:00"},
        {"convert(varchar(19), dateadd(yy, -1, '2024-02-29 10:20:30'), 120)",
         "2023-02-28 10:20:30"},
        {"convert(varchar(19), dateadd(hour, 25, '2024-03-04 10:00:00'), 120)",
         "2024-03-05 11:00:00"},
        {"convert(varchar(19), dateadd(day, -1, '2024-03-01'), 120)", "2024-02-29 00:00:00"},
        {"datepart(dw, '2024-03-03')", "1"},
        {"datepart(weekday, '2024-03-09')", "7"},
        {"datepart(week, '2024-01-06')", "1"},
        {"datepart(wk, '2024-01-07')", "2"},
        {"datepart(dayofyear, '2024-12-31')", "366"},
        {"datepart(quarter, '2024-05-01')", "2"},
        {"datepart(mi, '2024-05-01 13:47:05')", "47"},
        {"year('2024-03-04') * 10000 + month('2024-03-04') * 100 + day('2024-03-04')", "20240304"},
        {"charindex('b', 'abc')", "2"},
        {"charindex(N'Ж', N'южный жук', 3)", "7"},
        {"charindex('x', 'abc')", "0"},
        {"convert(varchar(10), '2024-03-04 13:05:09', 104)", "04.03.2024"},
        {"convert(varchar(30), '2024-03-04 13:05:09', 120)", "2024-03-04 13:05:09"},
        {"convert(varchar(10), '2024-03-04 13:05:09', 120)", "2024-03-04"},
        {"convert(varchar(8), '2024-03-04 13:05:09', 112)", "20240304"},
        {"convert(varchar(8), '2024-03-04 13:05:09', 108)", "13:05:09"},
        {"convert(varchar(19), convert(datetime, '04.03.2024', 104), 120)", "2024-03-04 00:00:00"},
        {"convert(varchar(19), convert(datetime, '4.3.2024 7:05', 104), 120)",
         "2024-03-04 07:05:00"},
        {"convert(varchar(19), convert(datetime, '20240304', 112), 120)", "2024-03-04 00:00:00"},
        {"convert(varchar(19), cast('2024-03-04 10:00:00' as datetime), 120)",
         "2024-03-04 10:00:00"},
        {"cast(3.7 as int)", "3"},
        {"cast(-3.7 as int)", "-3"},
        {"convert(int, 3.7)", "3"},
        {"convert(varchar(5), 12)", "12"},
    };
    for (const auto& c : cases) {
        const QString sql = QStringLiteral("SELECT ") + QString::fromUtf8(c.expression);
        // Wrapping the check in errorOf turns a thrown error into a non-empty description tied to
        // its expression, so one bad expression does not stop the loop.
        EXPECT_EQ(errorOf([&] {
                      EXPECT_EQ(scalar(sql).toString(), QString::fromUtf8(c.expected))
                          << c.expression;
                  }).description(),
                  QString())
            << c.expression;
    }
    // A day that February does not have must fail with SQL Server's conversion wording.
    const Error badDate = errorOf([&] { run("SELECT convert(datetime, '31.02.2024', 104)"); });
    EXPECT_TRUE(badDate.description().contains("Conversion failed"))
        << badDate.description().toStdString();
}

TEST_P(DataServiceTest, TsqlTypesMakeTablesOnEveryEngine)
{
    // Uses T-SQL-only types and clauses (IDENTITY, smalldatetime, money, nvarchar(max), COLLATE,
    // ntext, uniqueidentifier), which each engine must accept.
    run("CREATE TABLE Invoice ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, [Date] datetime "
        "NOT NULL, Due smalldatetime NULL, Paid bit NOT NULL DEFAULT 0, Amount money, Title "
        "nvarchar(100) COLLATE Cyrillic_General_CI_AS NOT NULL, Body nvarchar(max), Code nchar(3), "
        "Memo "
        "ntext, Rate float, Ref uniqueidentifier NULL)");
    run("ALTER TABLE Invoice ADD Created datetime NULL");
    run("INSERT INTO Invoice ([Date], Paid, Amount, Title, Body) VALUES (?, 1, 12.5, N'Счёт', "
        "N'text')",
        values({Variant::fromDate(45355.5)}));
    run("INSERT INTO Invoice ([Date], Title) VALUES (getdate(), N'Второй')");
    // IDENTITY numbers the two rows 1 and 2.
    EXPECT_EQ(scalar("SELECT max(ID) FROM Invoice").toLong(), 2);
    EXPECT_EQ(
        scalar("SELECT convert(varchar(10), [Date], 104) FROM Invoice WHERE ID = 1").toString(),
        "04.03.2024");
    // The title matches an upper-case form that includes ё.
    EXPECT_EQ(scalar("SELECT count(*) FROM Invoice WHERE Title = N'СЧЁТ' AND Paid = 1").toLong(),
              1);
}

// Creates one instance of every test per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, DataServiceTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::test
