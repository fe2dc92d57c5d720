/*
 * Checks SqlTranslator, which turns the system's T-SQL into text for SQLite or for PostgreSQL. A
 * table of statements, each with its expected text for both engines, is translated against a
 * catalog of system table and column names that restores their spelling on PostgreSQL. Further
 * tests cover how markers are numbered and bound when TOP moves to LIMIT or when named and @@ list
 * markers repeat. Others check how withColumnChanged rewrites one column of a CREATE TABLE text,
 * how statements splits a script, and the kind, target table and statement count that translate
 * reports.
 */
#include "QStringPrinter.h"

#include <SqlTranslator.h>

#include <gtest/gtest.h>

#include <QStringList>

using kv::IdentifierCatalog;
using kv::SqlDialect;
using kv::SqlMarker;
using kv::SqlTranslator;

namespace {

// Catalog for the table cases. The key is the lower-case name and the value is its spelling, so
// the PostgreSQL text of "select id, login from userinfo" comes out with "ID", "Login" and
// "UserInfo", while the SQLite text keeps the statement's own spelling. Names missing here, such
// as MyCol or HeadTable, keep their case on PostgreSQL and are only quoted.
IdentifierCatalog systemCatalog()
{
    // Table and column names share one list; Orders, Code and State serve the automatic_view and
    // automatic_filter cases.
    const QStringList names = {"UserInfo",
                               "RoleInfo",
                               "UserRoleLink",
                               "Permission",
                               "PermissionParameter",
                               "Session",
                               "SystemEvent",
                               "SystemEventType",
                               "ObjectLock",
                               "VersionControl",
                               "SystemParameter",
                               "EnumValues",
                               "UnstructedStorage",
                               "ID",
                               "Login",
                               "PasswordCRC",
                               "Enabled",
                               "AuditEnabled",
                               "LastPasswordChangeDateTime",
                               "Name",
                               "PermissionsControl",
                               "User",
                               "Role",
                               "TargetName",
                               "TargetType",
                               "AccessType",
                               "Parameter",
                               "Value",
                               "UserID",
                               "LoginDateTime",
                               "LastAliveDateTime",
                               "LogoffDateTime",
                               "ComputerName",
                               "EventType",
                               "Date",
                               "Counter",
                               "Parameters",
                               "Updatetime",
                               "Version",
                               "ClassName",
                               "ObjectID",
                               "DateTime",
                               "Comments",
                               "Type",
                               "ReleaseDate",
                               "Major",
                               "Minor",
                               "Revision",
                               "Status",
                               "UpgradeVersionDefinition",
                               "UpgradeRequired",
                               "Active",
                               "EnumName",
                               "Orders",
                               "Code",
                               "State"};
    IdentifierCatalog catalog;
    // Lower-casing the key makes the lookup independent of how a statement spells a name, so the
    // all-lower-case "userinfo" of catalog_spelling_wins finds "UserInfo".
    for (const QString& name : names)
        catalog.insert(name.toLower(), name);
    return catalog;
}

struct Case
{
    // Becomes the test's parameter name, so it holds only letters, digits and underscores and
    // differs from every other case's name.
    const char* name;
    const char* input;
    // Expected SQLite text: brackets turn into double quotes and markers into numbered ?N, while
    // most other names and all literals and comments stay as written.
    const char* sqlite;
    // Expected PostgreSQL text: every name is double-quoted, markers become $N, and T-SQL types
    // are mapped. int becomes integer, datetime timestamp(3), smalldatetime timestamp(0), bit
    // integer, money numeric(19,4), nvarchar(max) and ntext text, uniqueidentifier uuid, and float
    // double precision. IDENTITY(10, 5) becomes GENERATED BY DEFAULT AS IDENTITY (START WITH 10
    // INCREMENT BY 5), and IDENTITY(1,1) the same without the parenthesis.
    const char* postgres;
    // Number of elements for each @@ list marker, in order of appearance. In automatic_filter, {3}
    // turns @@State into three slots, ?2, ?3 and ?4. @Code keeps slot 1 in both places it appears,
    // and @State, a different marker from @@State, takes slot 5.
    std::vector<int> listSizes = {};
};

// On both engines, TOP n or TOP (n) is removed and LIMIT n is added at the end of the same SELECT,
// with each nested SELECT keeping its own. String literals and comments pass unchanged even when
// they hold [x], ? or @y, and N'' prefixes are dropped. isnull becomes coalesce and LEN(x) becomes
// length(rtrim(x)). A datediff, dateadd or datepart unit is written as a lower-case quoted text, a
// T-SQL COLLATE name becomes KV_NOCASE, iif and choose become CASE expressions, and choose casts
// its index to integer.
const Case
    cases[] =
        {
            {"save_transaction_takes_the_write_lock_at_once", "BEGIN TRANSACTION",
             "BEGIN IMMEDIATE TRANSACTION", "BEGIN TRANSACTION"},
            {"reference_checked_at_commit",
             "CREATE TABLE L (ID int PRIMARY KEY, Head int NOT NULL, CONSTRAINT FK_L FOREIGN KEY "
             "(Head) REFERENCES H (ID) DEFERRABLE INITIALLY DEFERRED)",
             "CREATE TABLE L (ID int PRIMARY KEY, Head int NOT NULL, CONSTRAINT FK_L FOREIGN KEY "
             "(Head) REFERENCES H (ID) DEFERRABLE INITIALLY DEFERRED)",
             R"(CREATE TABLE "L" ("ID" integer PRIMARY KEY, "Head" integer NOT NULL, CONSTRAINT "FK_L" FOREIGN KEY ("Head") REFERENCES "H" ("ID") DEFERRABLE INITIALLY DEFERRED))"},
            {"release_locks", "DELETE FROM ObjectLock WHERE UserID = 5",
             "DELETE FROM ObjectLock WHERE UserID = 5",
             R"(DELETE FROM "ObjectLock" WHERE "UserID" = 5)"},
            {"session_logoff", "UPDATE Session SET LogoffDateTime = getdate() WHERE ID = ?",
             "UPDATE Session SET LogoffDateTime = getdate() WHERE ID = ?1",
             R"(UPDATE "Session" SET "LogoffDateTime" = getdate() WHERE "ID" = $1)"},
            {"session_alive", "UPDATE Session SET LastAliveDateTime = getdate() WHERE ID = ?",
             "UPDATE Session SET LastAliveDateTime = getdate() WHERE ID = ?1",
             R"(UPDATE "Session" SET "LastAliveDateTime" = getdate() WHERE "ID" = $1)"},
            {"login_check",
             "SELECT ID, Enabled, AuditEnabled, datediff(Day,LastPasswordChangeDateTime, "
             "getdate()) PD "
             "FROM UserInfo WHERE Login = ? and PasswordCRC = ?",
             "SELECT ID, Enabled, AuditEnabled, datediff('day',LastPasswordChangeDateTime, "
             "getdate()) "
             "PD "
             "FROM UserInfo WHERE Login = ?1 and PasswordCRC = ?2",
             R"(SELECT "ID", "Enabled", "AuditEnabled", datediff('day',"LastPasswordChangeDateTime", getdate()) "PD" FROM "UserInfo" WHERE "Login" = $1 and "PasswordCRC" = $2)"},
            {"open_sessions",
             "SELECT ID From Session Where  LogoffDateTime is null and "
             "datediff(mi,LastAliveDateTime,getdate())<15 and UserID=?",
             "SELECT ID From Session Where  LogoffDateTime is null and "
             "datediff('mi',LastAliveDateTime,getdate())<15 and UserID=?1",
             R"(SELECT "ID" From "Session" Where  "LogoffDateTime" is null and datediff('mi',"LastAliveDateTime",getdate())<15 and "UserID"=$1)"},
            {"session_insert",
             "INSERT INTO Session (ID, UserID, LoginDateTime, LastAliveDateTime, ComputerName) "
             "VALUES(?, ?, getdate(), getdate(), ?)",
             "INSERT INTO Session (ID, UserID, LoginDateTime, LastAliveDateTime, ComputerName) "
             "VALUES(?1, ?2, getdate(), getdate(), ?3)",
             R"(INSERT INTO "Session" ("ID", "UserID", "LoginDateTime", "LastAliveDateTime", "ComputerName") VALUES($1, $2, getdate(), getdate(), $3))"},
            {"password_change",
             "UPDATE UserInfo SET PasswordCRC = ?, LastPasswordChangeDateTime = getdate() "
             "WHERE Login "
             "= ?",
             "UPDATE UserInfo SET PasswordCRC = ?1, LastPasswordChangeDateTime = getdate() "
             "WHERE Login "
             "= ?2",
             R"(UPDATE "UserInfo" SET "PasswordCRC" = $1, "LastPasswordChangeDateTime" = getdate() WHERE "Login" = $2)"},
            {"full_control",
             "SELECT RoleInfo.PermissionsControl FROM RoleInfo INNER JOIN UserRoleLink ON "
             "RoleInfo.ID "
             "= "
             "UserRoleLink.Role INNER JOIN UserInfo ON UserRoleLink.[User] = UserInfo.ID WHERE "
             "(RoleInfo.Enabled = 1) AND (UserRoleLink.Enabled = 1) AND (UserInfo.Login = ?) "
             "AND "
             "(RoleInfo.PermissionsControl = 1)",
             "SELECT RoleInfo.PermissionsControl FROM RoleInfo INNER JOIN UserRoleLink ON "
             "RoleInfo.ID "
             "= "
             "UserRoleLink.Role INNER JOIN UserInfo ON UserRoleLink.\"User\" = UserInfo.ID "
             "WHERE "
             "(RoleInfo.Enabled = 1) AND (UserRoleLink.Enabled = 1) AND (UserInfo.Login = ?1) "
             "AND "
             "(RoleInfo.PermissionsControl = 1)",
             R"(SELECT "RoleInfo"."PermissionsControl" FROM "RoleInfo" INNER JOIN "UserRoleLink" ON "RoleInfo"."ID" = "UserRoleLink"."Role" INNER JOIN "UserInfo" ON "UserRoleLink"."User" = "UserInfo"."ID" WHERE ("RoleInfo"."Enabled" = 1) AND ("UserRoleLink"."Enabled" = 1) AND ("UserInfo"."Login" = $1) AND ("RoleInfo"."PermissionsControl" = 1))"},
            {"access_rights",
             "SELECT AccessType FROM Permission  INNER JOIN RoleInfo ON Permission.Role = "
             "RoleInfo.ID "
             "INNER JOIN UserRoleLink ON RoleInfo.ID = UserRoleLink.Role INNER JOIN UserInfo "
             "ON "
             "UserInfo.ID = UserRoleLink.[User] WHERE (Permission.Enabled = 1) AND "
             "(RoleInfo.Enabled = "
             "1) "
             "AND (UserRoleLink.Enabled = 1) AND (UserInfo.Login = ?) AND (TargetName=?) AND "
             "(TargetType=?)",
             "SELECT AccessType FROM Permission  INNER JOIN RoleInfo ON Permission.Role = "
             "RoleInfo.ID "
             "INNER JOIN UserRoleLink ON RoleInfo.ID = UserRoleLink.Role INNER JOIN UserInfo "
             "ON "
             "UserInfo.ID = UserRoleLink.\"User\" WHERE (Permission.Enabled = 1) AND "
             "(RoleInfo.Enabled "
             "= "
             "1) AND (UserRoleLink.Enabled = 1) AND (UserInfo.Login = ?1) AND (TargetName=?2) "
             "AND "
             "(TargetType=?3)",
             R"(SELECT "AccessType" FROM "Permission"  INNER JOIN "RoleInfo" ON "Permission"."Role" = "RoleInfo"."ID" INNER JOIN "UserRoleLink" ON "RoleInfo"."ID" = "UserRoleLink"."Role" INNER JOIN "UserInfo" ON "UserInfo"."ID" = "UserRoleLink"."User" WHERE ("Permission"."Enabled" = 1) AND ("RoleInfo"."Enabled" = 1) AND ("UserRoleLink"."Enabled" = 1) AND ("UserInfo"."Login" = $1) AND ("TargetName"=$2) AND ("TargetType"=$3))"},
            {"restriction",
             "SELECT PermissionParameter.Value FROM Permission  INNER JOIN RoleInfo ON "
             "Permission.Role = "
             "RoleInfo.ID INNER JOIN UserRoleLink ON RoleInfo.ID = UserRoleLink.Role INNER "
             "JOIN UserInfo "
             "ON UserInfo.ID = UserRoleLink.[User] left outer join PermissionParameter on "
             "Permission.Parameter=PermissionParameter.ID  WHERE (Permission.Enabled = 1) AND "
             "(RoleInfo.Enabled = 1) AND (UserRoleLink.Enabled = 1) AND (UserInfo.Login = ?) "
             "AND "
             "(TargetName=?) AND (TargetType=?) AND (AccessType=?)",
             "SELECT PermissionParameter.Value FROM Permission  INNER JOIN RoleInfo ON "
             "Permission.Role = "
             "RoleInfo.ID INNER JOIN UserRoleLink ON RoleInfo.ID = UserRoleLink.Role INNER "
             "JOIN UserInfo "
             "ON UserInfo.ID = UserRoleLink.\"User\" left outer join PermissionParameter on "
             "Permission.Parameter=PermissionParameter.ID  WHERE (Permission.Enabled = 1) AND "
             "(RoleInfo.Enabled = 1) AND (UserRoleLink.Enabled = 1) AND (UserInfo.Login = ?1) "
             "AND "
             "(TargetName=?2) AND (TargetType=?3) AND (AccessType=?4)",
             R"(SELECT "PermissionParameter"."Value" FROM "Permission"  INNER JOIN "RoleInfo" ON "Permission"."Role" = "RoleInfo"."ID" INNER JOIN "UserRoleLink" ON "RoleInfo"."ID" = "UserRoleLink"."Role" INNER JOIN "UserInfo" ON "UserInfo"."ID" = "UserRoleLink"."User" left outer join "PermissionParameter" on "Permission"."Parameter"="PermissionParameter"."ID"  WHERE ("Permission"."Enabled" = 1) AND ("RoleInfo"."Enabled" = 1) AND ("UserRoleLink"."Enabled" = 1) AND ("UserInfo"."Login" = $1) AND ("TargetName"=$2) AND ("TargetType"=$3) AND ("AccessType"=$4))"},
            {"lock",
             "INSERT INTO ObjectLock ([ClassName], [ObjectID], [DateTime], [UserID], "
             "[Comments], "
             "[Type]) "
             "VALUES('Order', 12, getdate(), 3, 'it''s [mine] ?', 1)",
             "INSERT INTO ObjectLock (\"ClassName\", \"ObjectID\", \"DateTime\", \"UserID\", "
             "\"Comments\", \"Type\") VALUES('Order', 12, getdate(), 3, 'it''s [mine] ?', 1)",
             R"(INSERT INTO "ObjectLock" ("ClassName", "ObjectID", "DateTime", "UserID", "Comments", "Type") VALUES('Order', 12, getdate(), 3, 'it''s [mine] ?', 1))"},
            {"unlock",
             "DELETE FROM ObjectLock WHERE ClassName = 'Order' and ObjectID = 12 and Type = 1",
             "DELETE FROM ObjectLock WHERE ClassName = 'Order' and ObjectID = 12 and Type = 1",
             R"(DELETE FROM "ObjectLock" WHERE "ClassName" = 'Order' and "ObjectID" = 12 and "Type" = 1)"},
            {"event",
             "INSERT INTO SystemEvent([EventType], [Date], [User], [Counter], [Parameters], "
             "[Updatetime], [Version]) SELECT (Select ID From SystemEventType Where "
             "Name='EditObject') "
             "EventType, getdate() [Date], (select ID From UserInfo Where Login = 'admin') "
             "[User], 1 "
             "[Counter], 'EditObject, ObjectID = 15' Parameters,getdate() Updatedate, ? "
             "Version",
             "INSERT INTO SystemEvent(\"EventType\", \"Date\", \"User\", \"Counter\", "
             "\"Parameters\", "
             "\"Updatetime\", \"Version\") SELECT (Select ID From SystemEventType Where "
             "Name='EditObject') EventType, getdate() \"Date\", (select ID From UserInfo Where "
             "Login = "
             "'admin') \"User\", 1 \"Counter\", 'EditObject, ObjectID = 15' "
             "Parameters,getdate() "
             "Updatedate, ?1 Version",
             R"(INSERT INTO "SystemEvent"("EventType", "Date", "User", "Counter", "Parameters", "Updatetime", "Version") SELECT (Select "ID" From "SystemEventType" Where "Name"='EditObject') "EventType", getdate() "Date", (select "ID" From "UserInfo" Where "Login" = 'admin') "User", 1 "Counter", 'EditObject, ObjectID = 15' "Parameters",getdate() "Updatedate", $1 "Version")"},
            {"version",
             "SELECT ID, ReleaseDate, Major, Minor, Revision, Status, (Select top 1 "
             "UpgradeVersionDefinition FROM VersionControl Where not UpgradeVersionDefinition "
             "is null "
             "and "
             "rtrim(ltrim(UpgradeVersionDefinition)) <> '' Order by  Major, Minor, Revision "
             "desc)  "
             "UpgradeVersionDefinition,  (SELECT count(UpgradeRequired) FROM VersionControl "
             "WHERE "
             "Major*1000000 + Minor*1000 + Revision > 1004000 and UpgradeRequired=1) "
             "[UpgradeRequired], "
             "Active FROM VersionControl WHERE Active=1",
             "SELECT ID, ReleaseDate, Major, Minor, Revision, Status, (Select "
             "UpgradeVersionDefinition "
             "FROM VersionControl Where not UpgradeVersionDefinition is null and "
             "rtrim(ltrim(UpgradeVersionDefinition)) <> '' Order by  Major, Minor, Revision "
             "desc LIMIT "
             "1)  UpgradeVersionDefinition,  (SELECT count(UpgradeRequired) FROM "
             "VersionControl WHERE "
             "Major*1000000 + Minor*1000 + Revision > 1004000 and UpgradeRequired=1) "
             "\"UpgradeRequired\", Active FROM VersionControl WHERE Active=1",
             R"(SELECT "ID", "ReleaseDate", "Major", "Minor", "Revision", "Status", (Select "UpgradeVersionDefinition" FROM "VersionControl" Where not "UpgradeVersionDefinition" is null and rtrim(ltrim("UpgradeVersionDefinition")) <> '' Order by  "Major", "Minor", "Revision" desc LIMIT 1)  "UpgradeVersionDefinition",  (SELECT count("UpgradeRequired") FROM "VersionControl" WHERE "Major"*1000000 + "Minor"*1000 + "Revision" > 1004000 and "UpgradeRequired"=1) "UpgradeRequired", "Active" FROM "VersionControl" WHERE "Active"=1)"},
            {"table_check", "SELECT count(*) FROM EnumValues", "SELECT count(*) FROM EnumValues",
             R"(SELECT count(*) FROM "EnumValues")"},
            {"automatic_view",
             "SELECT Top 0 [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] "
             "As "
             "[State]\r\n FROM Orders HeadTable \r\nLeft Outer Join [EnumValues] [State] On "
             "[State].ID "
             "= "
             "[HeadTable].[State] And [State].[EnumName] = 'OrderState' Where  ORDER BY "
             "[Number]",
             "SELECT \"HeadTable\".\"ID\", \"HeadTable\".\"Code\" As \"Number\", "
             "\"State\".\"Value\" "
             "As "
             "\"State\"\r\n FROM Orders HeadTable \r\nLeft Outer Join \"EnumValues\" \"State\" "
             "On "
             "\"State\".ID = \"HeadTable\".\"State\" And \"State\".\"EnumName\" = 'OrderState' "
             "Where  "
             "ORDER BY \"Number\" LIMIT 0",
             "SELECT \"HeadTable\".\"ID\", \"HeadTable\".\"Code\" As \"Number\", "
             "\"State\".\"Value\" "
             "As "
             "\"State\"\r\n FROM \"Orders\" \"HeadTable\" \r\nLeft Outer Join \"EnumValues\" "
             "\"State\" "
             "On "
             "\"State\".\"ID\" = \"HeadTable\".\"State\" And \"State\".\"EnumName\" = "
             "'OrderState' "
             "Where  "
             "ORDER BY \"Number\" LIMIT 0"},
            {"automatic_filter",
             "SELECT * FROM Orders HeadTable Where ((HeadTable.[Code] like '%' + @Code+ '%') "
             "or (@Code "
             "is "
             "null)) And (([HeadTable].[State] in (@@State)) or (@State is null))",
             "SELECT * FROM Orders HeadTable Where ((HeadTable.\"Code\" like '%' || ?1|| '%') "
             "or (?1 "
             "is "
             "null)) And ((\"HeadTable\".\"State\" in (?2, ?3, ?4)) or (?5 is null))",
             R"(SELECT * FROM "Orders" "HeadTable" Where (("HeadTable"."Code" ~* kv_likeregex('%' || $1|| '%') COLLATE "und-x-icu") or ($1 is null)) And (("HeadTable"."State" in ($2, $3, $4)) or ($5 is null)))",
             {3}},
            {"filter_wrapper",
             "SELECT Top 20 * FROM (SELECT ID, Name As Value FROM RoleInfo ) T WHERE Value "
             "like ? "
             "ORDER "
             "BY Value",
             "SELECT * FROM (SELECT ID, Name As Value FROM RoleInfo ) T WHERE Value like ?1 "
             "ORDER BY "
             "Value LIMIT 20",
             R"(SELECT * FROM (SELECT "ID", "Name" As "Value" FROM "RoleInfo" ) "T" WHERE "Value" ~* kv_likeregex($1) COLLATE "und-x-icu" ORDER BY "Value" LIMIT 20)"},
            {"distinct_top", "SELECT DISTINCT TOP (5) Name FROM RoleInfo ORDER BY Name;",
             "SELECT DISTINCT Name FROM RoleInfo ORDER BY Name LIMIT 5;",
             R"(SELECT DISTINCT "Name" FROM "RoleInfo" ORDER BY "Name" LIMIT 5;)"},
            {"nested_tops",
             "SELECT TOP 2 ID FROM UserInfo WHERE ID IN (SELECT TOP 1 [User] FROM UserRoleLink "
             "WHERE "
             "Role IN (SELECT TOP 3 ID FROM RoleInfo))",
             "SELECT ID FROM UserInfo WHERE ID IN (SELECT \"User\" FROM UserRoleLink WHERE "
             "Role IN "
             "(SELECT ID FROM RoleInfo LIMIT 3) LIMIT 1) LIMIT 2",
             R"(SELECT "ID" FROM "UserInfo" WHERE "ID" IN (SELECT "User" FROM "UserRoleLink" WHERE "Role" IN (SELECT "ID" FROM "RoleInfo" LIMIT 3) LIMIT 1) LIMIT 2)"},
            {"functions",
             "SELECT isnull(Status, N'none') S, LEN(Login + 'x') L FROM UserInfo WHERE Login = "
             "N'O''Brien'",
             "SELECT coalesce(Status, 'none') S, length(rtrim(Login || 'x')) L FROM UserInfo "
             "WHERE "
             "Login "
             "= 'O''Brien'",
             R"(SELECT coalesce("Status", 'none') "S", length(rtrim(CAST("Login" || 'x' AS text))) "L" FROM "UserInfo" WHERE "Login" = 'O''Brien')"},
            {"numbers_stay_numbers", "SELECT Major + 1, 'a' + 'b' FROM VersionControl",
             "SELECT Major + 1, 'a' || 'b' FROM VersionControl",
             R"(SELECT "Major" + 1, 'a' || 'b' FROM "VersionControl")"},
            {"literals_and_comments",
             "SELECT '[x] ? @y TOP 1' AS t -- ? [z] @@w\nFROM UserInfo /* ? @v */ WHERE Login "
             "= ?",
             "SELECT '[x] ? @y TOP 1' AS t -- ? [z] @@w\nFROM UserInfo /* ? @v */ WHERE Login "
             "= ?1",
             "SELECT '[x] ? @y TOP 1' AS \"t\" -- ? [z] @@w\nFROM \"UserInfo\" /* ? @v */ "
             "WHERE "
             "\"Login\" = $1"},
            {"unknown_names_keep_case", "SELECT x.MyCol FROM [my table] x WHERE x.[a]]b] = 1",
             "SELECT x.MyCol FROM \"my table\" x WHERE x.\"a]b\" = 1",
             R"(SELECT "x"."MyCol" FROM "my table" "x" WHERE "x"."a]b" = 1)"},
            {"catalog_spelling_wins", "select id, login from userinfo",
             "select id, login from userinfo", R"(select "ID", "Login" from "UserInfo")"},
            {"tsql_types_in_create_table",
             "CREATE TABLE IF NOT EXISTS [Doc] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, "
             "[DateTime] datetime NULL, Day smalldatetime, Flag bit NOT NULL DEFAULT 0, "
             "Amount money, Title nvarchar(100) COLLATE Cyrillic_General_CI_AS, Body "
             "nvarchar(max), "
             "Code nchar(3), Memo ntext, Rate float, Guid uniqueidentifier, Price "
             "numeric(19, 4), CONSTRAINT [FK_Doc] FOREIGN KEY (Flag) REFERENCES [T] ([ID]))",
             "CREATE TABLE IF NOT EXISTS \"Doc\" (\"ID\" integer  NOT NULL PRIMARY KEY, "
             "\"DateTime\" datetime NULL, Day smalldatetime, Flag bit NOT NULL DEFAULT 0, "
             "Amount money, Title nvarchar(100) COLLATE KV_NOCASE, Body nvarchar, "
             "Code nchar(3), Memo ntext, Rate float, Guid uniqueidentifier, Price "
             "numeric(19,4), CONSTRAINT \"FK_Doc\" FOREIGN KEY (Flag) REFERENCES \"T\" "
             "(\"ID\"))",
             R"(CREATE TABLE IF NOT EXISTS "Doc" ("ID" integer GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY, "DateTime" timestamp(3) NULL, "Day" timestamp(0), "Flag" integer NOT NULL DEFAULT 0, "Amount" numeric(19,4), "Title" varchar(100) COLLATE "KV_NOCASE", "Body" text, "Code" char(3), "Memo" text, "Rate" double precision, "Guid" uuid, "Price" numeric(19,4), CONSTRAINT "FK_Doc" FOREIGN KEY ("Flag") REFERENCES "T" ("ID")))"},
            {"tsql_types_in_alter_table",
             "ALTER TABLE Doc ADD Created datetime NULL, Seq int IDENTITY(10, 5)",
             "ALTER TABLE Doc ADD Created datetime NULL, Seq integer ",
             R"(ALTER TABLE "Doc" ADD "Created" timestamp(3) NULL, "Seq" integer GENERATED BY DEFAULT AS IDENTITY (START WITH 10 INCREMENT BY 5))"},
            {"tsql_date_functions",
             "SELECT dateadd(Month, 1, OrderDate), datepart(dw, OrderDate), year(OrderDate), "
             "charindex(N'б', Name) FROM T",
             "SELECT dateadd('month', 1, OrderDate), datepart('dw', OrderDate), "
             "year(OrderDate), charindex('б', Name) FROM T",
             R"(SELECT dateadd('month', 1, "OrderDate"), datepart('dw', "OrderDate"), year("OrderDate"), charindex('б', "Name") FROM "T")"},
            {"tsql_convert_and_cast",
             "SELECT convert(varchar(10), d, 104), convert(datetime, s, 104), "
             "convert(datetime, s), convert(int, x), convert(nvarchar(20), x), "
             "cast(x as int), cast(s AS datetime), cast(x as nvarchar(max)) FROM T",
             "SELECT kv_datetext(10, d, 104), kv_textdate(s, 104), kv_textdate(s, 0), "
             "CAST(x AS int), CAST(x AS nvarchar(20)), cast(x as int), kv_textdate(s , 0), "
             "cast(x as nvarchar) FROM T",
             R"(SELECT kv_datetext(10, "d", 104), kv_textdate("s", 104), kv_textdate("s", 0), CAST(trunc(CAST("x" AS numeric)) AS integer), CAST("x" AS varchar(20)), cast(trunc(CAST("x" AS numeric)) as integer), cast("s" AS timestamp(3)), cast("x" as text) FROM "T")"},
            {"tsql_string_functions",
             "SELECT left(Name, 2) + right(Name, 1), char(65), nchar(1046), replace(Name, 'a', "
             "'b'), "
             "CAST(x AS char(3)) FROM T LEFT JOIN U ON 1 = 1",
             "SELECT kv_left(Name, 2) || kv_right(Name, 1), char(65), nchar(1046), replace(Name, "
             "'a', 'b'), CAST(x AS char(3)) FROM T LEFT JOIN U ON 1 = 1",
             R"(SELECT left("Name", 2) || right("Name", 1), kv_char(65), kv_nchar(1046), kv_replace("Name", 'a', 'b'), CAST("x" AS char(3)) FROM "T" LEFT JOIN "U" ON 1 = 1)"},
            {"tsql_iif_and_choose", "SELECT iif(a > 1, 'x', 'y'), choose(i, 'a', 'b') FROM T",
             "SELECT (CASE WHEN a > 1 THEN  'x' ELSE  'y' END), (CASE CAST( i AS integer) WHEN 1 "
             "THEN  'a' WHEN 2 THEN  'b' END) FROM T",
             R"(SELECT (CASE WHEN "a" > 1 THEN  'x' ELSE  'y' END), (CASE CAST( "i" AS integer) WHEN 1 THEN  'a' WHEN 2 THEN  'b' END) FROM "T")"},
            {"like_with_escape_and_not",
             "SELECT 1 FROM T WHERE a LIKE 'x!_%' ESCAPE '!' AND b NOT LIKE [c] + '%'",
             "SELECT 1 FROM T WHERE a LIKE 'x!_%' ESCAPE '!' AND b NOT LIKE \"c\" || '%'",
             R"(SELECT 1 FROM "T" WHERE "a" ~* kv_likeregex('x!_%', '!') COLLATE "und-x-icu" AND "b" !~* kv_likeregex("c" || '%') COLLATE "und-x-icu")"},
            {"plus_joins_texts_on_sqlite",
             "SELECT a + b + c, -a + b, CASE WHEN a = 1 THEN b END + (SELECT c), a + 1 FROM T",
             "SELECT kv_add(kv_add(a , b) , c), kv_add(-a , b), kv_add(CASE WHEN a = 1 THEN b END "
             ", (SELECT "
             "c)), a + 1 FROM T",
             R"(SELECT "a" + "b" + "c", -"a" + "b", CASE WHEN "a" = 1 THEN "b" END + (SELECT "c"), "a" + 1 FROM "T")"},
            {"alter_column",
             "ALTER TABLE [Doc] ALTER COLUMN [At] datetime NOT NULL; CREATE TABLE L (N int "
             "REFERENCES Doc (ID) ON DELETE CASCADE ON UPDATE NO ACTION)",
             "ALTER TABLE \"Doc\" ALTER COLUMN \"At\" datetime NOT NULL; CREATE TABLE L (N int "
             "REFERENCES Doc (ID) ON DELETE CASCADE ON UPDATE NO ACTION)",
             R"(ALTER TABLE "Doc" ALTER COLUMN "At" TYPE timestamp(3) USING kv_textdate("At", 0), ALTER COLUMN "At" SET NOT NULL; CREATE TABLE "L" ("N" integer REFERENCES "Doc" ("ID") ON DELETE CASCADE ON UPDATE NO ACTION))"},
            {"avg_of_whole_numbers_is_whole",
             "SELECT avg(a), avg(DISTINCT a), avg(a) OVER (PARTITION BY b ORDER BY c) FROM T",
             "SELECT kv_avg(a), kv_avg(DISTINCT a), kv_avg(a) OVER (PARTITION BY b ORDER BY c) "
             "FROM T",
             R"(SELECT kv_avgresult(avg("a"), min("a")), kv_avgresult(avg(DISTINCT "a"), min(DISTINCT "a")), kv_avgresult(avg("a") OVER (PARTITION BY "b" ORDER BY "c"), min("a") OVER (PARTITION BY "b" ORDER BY "c")) FROM "T")"},
};

// Each test instance gets one element of cases as its parameter.
class SqlTranslatorTest : public ::testing::TestWithParam<Case>
{};

// Both dialects translate the same input with the same catalog, and text renders each result with
// the case's list sizes.
TEST_P(SqlTranslatorTest, TranslatesForEachEngine)
{
    const Case& c = GetParam();
    const IdentifierCatalog catalog = systemCatalog();
    // On SQLite, ]] inside a bracketed name becomes one ], so [a]]b] reads "a]b", and BEGIN
    // TRANSACTION becomes BEGIN IMMEDIATE so the write lock is taken at once. + next to a text
    // literal becomes ||, + with a numeric literal stays, and + between other operands becomes
    // nested kv_add calls, so a + b + c becomes kv_add(kv_add(a , b) , c). avg becomes kv_avg, and
    // left and right become kv_left and kv_right. convert to text with a style becomes
    // kv_datetext, and convert or cast to datetime becomes kv_textdate, using style 0 when none is
    // given. IDENTITY(...) is removed and its column's int becomes integer.
    EXPECT_EQ(SqlTranslator::translate(c.input, SqlDialect::SQLite, catalog).text(c.listSizes),
              QString::fromUtf8(c.sqlite));
    // On PostgreSQL, LIKE becomes ~* kv_likeregex(pattern) COLLATE "und-x-icu", with the ESCAPE
    // character as a second argument, and NOT LIKE becomes !~*. + between texts becomes || and
    // otherwise stays. A conversion to int truncates through numeric, and avg becomes
    // kv_avgresult(avg(x), min(x)) with the same OVER clause on both. ALTER COLUMN splits into a
    // TYPE change USING kv_textdate and a SET NOT NULL, and char, nchar and replace gain a kv_
    // prefix.
    EXPECT_EQ(SqlTranslator::translate(c.input, SqlDialect::PostgreSQL, catalog).text(c.listSizes),
              QString::fromUtf8(c.postgres));
}

// The lambda names each instance after the case's name field, so a failure reads as
// StatementsOfTheSystem/SqlTranslatorTest.TranslatesForEachEngine/<name>.
INSTANTIATE_TEST_SUITE_P(StatementsOfTheSystem, SqlTranslatorTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// TOP (?) becomes a trailing LIMIT, so the first marker of the input is the second of the output.
// markers stay in input order, and each position is the zero-based output slot, so the TOP
// marker's value goes to ?2 and the ID marker's value goes to ?1.
TEST(SqlTranslatorMarkers, MovedLimitMarkerKeepsItsValue)
{
    const auto sql = SqlTranslator::translate("SELECT TOP (?) Name FROM RoleInfo WHERE ID > ?",
                                              SqlDialect::SQLite);
    EXPECT_EQ(sql.text(), "SELECT Name FROM RoleInfo WHERE ID > ?1 LIMIT ?2");
    ASSERT_EQ(sql.markers.size(), 2u);
    EXPECT_EQ(sql.markers[0].position, 1);
    EXPECT_EQ(sql.markers[1].position, 0);
}

// @a and @A share slot $1, because names match without regard to case. Each @@b occurrence gets
// the same slots $2 and $3, its two elements coming from the sizes {2, 2}, and the positional ?
// takes the next slot, $4.
TEST(SqlTranslatorMarkers, NamedMarkersShareTheirSlots)
{
    const auto sql = SqlTranslator::translate(
        "SELECT 1 WHERE @a = 1 OR @A IS NULL OR x IN (@@b) OR y IN (@@b) OR ? = 2",
        SqlDialect::PostgreSQL);
    EXPECT_EQ(
        sql.text({2, 2}),
        R"(SELECT 1 WHERE $1 = 1 OR $1 IS NULL OR "x" IN ($2, $3) OR "y" IN ($2, $3) OR $4 = 2)");
    // There is one placeholder per output slot, while markers holds every occurrence in the
    // statement, and markers[4], the fifth, is the positional ?. Slot $2 points to marker 2, the
    // first @@b, and slot $3 is element 1 of that list.
    const auto placeholders = sql.placeholders({2, 2});
    ASSERT_EQ(placeholders.size(), 4u);
    EXPECT_EQ(placeholders[1].marker, 2);
    EXPECT_EQ(placeholders[2].element, 1);
    EXPECT_EQ(sql.markers[4].kind, SqlMarker::Kind::Positional);
}

// withColumnChanged rebuilds one column's definition in a CREATE TABLE text and returns nothing
// when the name is not a column. Table and column match without regard to case, and the column
// keeps its own spelling, brackets included. The type is replaced, and NULL or NOT NULL is
// dropped, with NOT NULL appended after the other clauses when the last value is true. DEFAULT and
// CHECK stay, a given collation replaces COLLATE KV_NOCASE, and the primary key column ID stays
// integer even though bigint is asked for.
TEST(SqlTranslatorStatements, ColumnChangeRedefinesOneColumnOfATable)
{
    const QString create = QStringLiteral(
        "CREATE TABLE \"T\" (\"ID\" integer NOT NULL PRIMARY KEY, \"At\" nvarchar(20) NULL "
        "DEFAULT NULL, [Flag] int NOT NULL DEFAULT 0 CHECK (Flag IN (0, 1)), Name nvarchar(10) "
        "COLLATE KV_NOCASE, CONSTRAINT U UNIQUE (Name))");
    const struct
    {
        kv::ColumnChange change;
        // Text expected somewhere in the result: the rebuilt column up to its comma.
        const char* column;
    } cases[] = {
        {{"t", "at", "datetime", "DATETIME", {}, true}, R"("At" datetime DEFAULT NULL NOT NULL,)"},
        {{"T", "Flag", "bit", "BIT", {}, false}, "[Flag] bit DEFAULT 0 CHECK (Flag IN (0, 1)),"},
        {{"T", "ID", "bigint", "BIGINT", {}, true}, R"("ID" integer PRIMARY KEY NOT NULL,)"},
        {{"T", "Name", "nvarchar(20)", "NVARCHAR", "BINARY", false},
         "Name nvarchar(20) COLLATE BINARY,"},
    };
    for (const auto& c : cases) {
        const auto changed = SqlTranslator::withColumnChanged(create, c.change);
        ASSERT_TRUE(changed.has_value()) << c.column;
        EXPECT_TRUE(changed->contains(QString::fromUtf8(c.column))) << changed->toStdString();
        // The table constraint after the columns is kept as written.
        EXPECT_TRUE(changed->endsWith(QStringLiteral("CONSTRAINT U UNIQUE (Name))")));
    }
    // U names a table constraint, not a column, so no text is returned.
    EXPECT_FALSE(
        SqlTranslator::withColumnChanged(create, {"T", "U", "int", "INT", {}, false}).has_value());
    EXPECT_FALSE(SqlTranslator::withColumnChanged(create, {"T", "Missing", "int", "INT", {}, false})
                     .has_value());
    // statements splits at semicolons outside literals and comments, so the ';' in 'a;b' and in
    // '-- x;' stays in place. The comment starts the second statement, no statement keeps its
    // closing semicolon, and the empty statement between ';;' is dropped.
    EXPECT_EQ(SqlTranslator::statements(QStringLiteral("ALTER TABLE T ALTER COLUMN a int; -- x;\n"
                                                       "INSERT INTO T VALUES ('a;b', (1));;")),
              (QStringList{QStringLiteral("ALTER TABLE T ALTER COLUMN a int"),
                           QStringLiteral(" -- x;\nINSERT INTO T VALUES ('a;b', (1))")}));
}

// translate also reports the statement kind, the target table of an INSERT, UPDATE or DELETE, and
// whether a second statement follows the first. A [dbo]. schema and the brackets are removed from
// the target, and DELETE without FROM still finds it, while SELECT and CREATE report no table. A
// semicolon followed only by a comment, or one inside a literal or a comment, does not count as a
// second statement.
TEST(SqlTranslatorStatements, KindTargetAndSecondStatement)
{
    struct Row
    {
        const char* sql;
        kv::SqlStatementKind kind;
        const char* table;
        bool several;
    };
    const Row rows[] = {
        {"SELECT 1;", kv::SqlStatementKind::Select, "", false},
        {"insert into [dbo].[ObjectLock] (ID) values (1)", kv::SqlStatementKind::Insert,
         "ObjectLock", false},
        {"DELETE UserInfo WHERE ID = 1", kv::SqlStatementKind::Delete, "UserInfo", false},
        {" update Session set ID = 1; DELETE FROM x", kv::SqlStatementKind::Update, "Session",
         true},
        {"create table t (a int) ; -- done", kv::SqlStatementKind::Schema, "", false},
        {"SELECT ';' -- ; x\n", kv::SqlStatementKind::Select, "", false},
    };
    for (const Row& row : rows) {
        const auto sql = SqlTranslator::translate(row.sql, SqlDialect::SQLite);
        EXPECT_EQ(sql.kind, row.kind) << row.sql;
        EXPECT_EQ(sql.targetTable, row.table) << row.sql;
        EXPECT_EQ(sql.hasSeveralStatements, row.several) << row.sql;
    }
}

} // namespace
