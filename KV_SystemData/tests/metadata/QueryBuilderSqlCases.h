/*
 * Describes the query-builder cases as plain data, so that the tests of each database engine can
 * share them. QueryBuilderSeed creates and fills the tables the class views read.
 * queryBuilderParameters turns a case's short parameter text into the Variant the builder takes.
 * QueryBuilderSqlCases lists each case together with the statement and the result it must produce.
 * The seed statements must run in array order, because each table is created before rows are
 * inserted into it. All three are inline, so several test sources can include this header and
 * index the same data.
 */
#pragma once

// Class-view statements of the query builder that every database engine of the data
// service must run, with the rows they must return.
//
// How to run a case:
//   1. Create the system tables with their seed rows, then run QueryBuilderSeed.
//   2. Load the metadata of data/querybuilder afresh (start/metadata/System.xml with its
//      CRC written, app/metadata/Information.xml) and the enumerations (LoadEnums), so
//      that no case sees another case's generated filter.
//   3. Read the class view, set BasedClass; when buildFilter is set call
//      Common::BuildFilterAutomatically and read the view again, as the list control does.
//   4. Common::BuildQueryByClassView (or the data service's GetClassViewRecordset) with
//      queryBuilderParameters(parameters), the filter conditions when given and
//      maxRowCount: the text equals expectedSql; the engine returns expectedColumns (in
//      this order, names as written) and expectedRowCount rows.

#include <CollectionW.h>
#include <MetaDataRecords.h>
#include <Variant.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace kv::testing {

/// Tables and rows the cases read, in SQL that SQLite and PostgreSQL both run unchanged
/// (double-quoted names keep their case). The enumeration "Boolean" (0 No, 1 Yes) and the
/// user "Administrator" come with the system tables.
inline constexpr const char* QueryBuilderSeed[] = {
    R"(CREATE TABLE "Customer" ("ID" integer PRIMARY KEY, "Name" varchar(100) NOT NULL,
        "City" varchar(100) NULL))",
    R"(CREATE TABLE "Carrier" ("ID" integer PRIMARY KEY, "Title" varchar(100) NOT NULL))",
    R"(CREATE TABLE "SalesOrders" ("ID" integer PRIMARY KEY, "Code" varchar(20) NOT NULL,
        "State" integer NULL, "Paid" integer NULL, "Customer" integer NULL,
        "DeliveryCity" integer NULL, "Carrier" integer NULL, "Amount" double precision NULL,
        "OrderDate" date NULL, "Note" varchar(100) NULL, "Scan" varchar(255) NULL,
        "Tags" varchar(100) NULL))",
    R"(CREATE TABLE "SalesOrderLines" ("ID" integer PRIMARY KEY, "SalesOrder" integer NOT NULL,
        "Product" varchar(100) NOT NULL, "Quantity" integer NOT NULL))",
    R"(CREATE TABLE "Invoices" ("InvoiceID" integer PRIMARY KEY, "Total" double precision NULL,
        "Issued" timestamp NULL, "DueTime" time NULL, "Approved" integer NULL,
        "Updatetime" timestamp NULL, "User" integer NULL))",
    R"(CREATE TABLE "tblAuthor" ("ID" integer PRIMARY KEY, "FullName" varchar(100) NOT NULL))",
    R"(CREATE TABLE "tblBook" ("ID" integer PRIMARY KEY, "Title" varchar(100) NOT NULL,
        "Author" integer NULL))",
    R"(INSERT INTO "EnumValues" ("EnumName", "ID", "Value") VALUES
        ('OrderState', 1, 'New'), ('OrderState', 2, 'Shipped'), ('OrderState', 3, 'Closed'))",
    R"(INSERT INTO "Customer" ("ID", "Name", "City") VALUES
        (1, 'Alpha', 'Riga'), (2, 'Beta', 'Tartu'), (3, 'Gamma', NULL))",
    R"(INSERT INTO "Carrier" ("ID", "Title") VALUES (1, 'Post'))",
    R"(INSERT INTO "SalesOrders" ("ID", "Code", "State", "Paid", "Customer", "DeliveryCity",
        "Carrier", "Amount", "OrderDate", "Note", "Scan", "Tags") VALUES
        (1, 'A-001', 1, 1, 1, 1, 1, 100.5, '2024-01-10', 'urgent', NULL, NULL),
        (2, 'A-002', 2, 0, 2, 2, NULL, 250, '2024-02-01', NULL, NULL, '1,2'),
        (3, 'B-001', 3, 0, 1, 3, NULL, 0, '2024-03-05', NULL, NULL, NULL),
        (4, 'B-002', 1, NULL, NULL, NULL, NULL, 75, NULL, NULL, NULL, NULL))",
    R"(INSERT INTO "tblAuthor" ("ID", "FullName") VALUES (1, 'Tolstoy'), (2, 'Chekhov'))",
    R"(INSERT INTO "tblBook" ("ID", "Title", "Author") VALUES
        (1, 'War and Peace', 1), (2, 'The Seagull', 2), (3, 'Anonymous', NULL))",
    R"(INSERT INTO "SalesOrderLines" ("ID", "SalesOrder", "Product", "Quantity") VALUES
        (1, 1, 'Bolt', 10), (2, 1, 'Nut', 20), (3, 2, 'Gear', 1))",
    R"(INSERT INTO "Invoices" ("InvoiceID", "Total", "Issued", "DueTime", "Approved",
        "Updatetime", "User") VALUES
        (1, 100, '2024-01-11 10:00:00', '12:00:00', 1, '2024-01-11 10:05:00', 1),
        (2, 250, '2024-02-02 09:30:00', '18:00:00', 0, NULL, NULL))",
};

// One case: which class view to build, with what input, and what must come back. Every pointer
// field refers to a string literal and every other field is a plain value, which keeps the struct
// a literal type and lets the case table be constexpr.
struct QueryBuilderSqlCase
{
    /// What the case shows.
    const char* title;
    // Name of the view in the loaded metadata. Several cases share a view and differ only in
    // parameters, filter or limit: SalesOrderList backs eight cases, SalesOrderSearch four, and
    // SalesOrderLineList and CustomerLookup two each.
    const char* classViewName;
    /// The class the view lists (BasedClass).
    const char* basedClass;
    /// BuildFilterAutomatically runs before the statement is built.
    bool buildFilter;
    /// See queryBuilderParameters.
    const char* parameters;
    /// nullptr when no filter conditions are given.
    const char* filterConditions;
    // In these cases, -1 adds no Top clause. 2 yields "SELECT Top 2 " and two of the four seed
    // orders. 0 yields "Top 0", which still checks the column names while expecting no rows. 10 on
    // CityList exceeds its three groups, so all three come back.
    int maxRowCount;
    // Compared as exact text, so the \r\n breaks and runs of spaces are part of the expectation.
    // In generated filters a set parameter appears twice: as @@State inside the IN list and as
    // @State in the null test. A text parameter is wrapped in nested replace calls that bracket
    // '[', '%' and '_', so Code=_-00% matches only that literal text and finds none of the seed
    // codes. A Null parameter gets no condition: Code=NULL;Customer=NULL produces no Where at all.
    // InvoiceList has no ORDER BY part.
    const char* expectedSql;
    /// Column names joined by "|".
    const char* expectedColumns;
    // Counts traced through the seed rows: Code=A;State=1,2 keeps A-001 and A-002, so 2. Paid=0
    // keeps orders 2 and 3, while order 4 with a Null Paid falls out, so 2. Customer=2;Amount=250
    // keeps order 2 only, so 1. MinAmount=50 keeps amounts 100.5, 250 and 75, so 3; adding
    // MaxAmount=100 leaves only 75, so 1. Parameter #1 returns the lines Bolt and Nut, so 2; #3
    // returns none.
    int expectedRowCount;
};

/// The parameters a case describes:
///   ""                 Empty (no parameters);
///   "{}"               an empty collection;
///   "A=x;B=12;C=NULL"  a collection of TClassAttribute records keyed by name whose Value is
///                      a Long for a whole number, Null for NULL and text otherwise (a list
///                      of IDs such as "1,2" stays text);
///   "#5"               an array of one positional Long.
inline Variant queryBuilderParameters(const QString& description)
{
    // An empty description means no parameters at all, which differs from "{}", an empty
    // collection.
    if (description.isEmpty())
        return Variant();
    // The rest is read with toInt, which yields 0 for text that is not a whole number, so "#x"
    // becomes one positional 0. The detail-list cases use this form for the ? in their statement.
    if (description.startsWith(u'#'))
        return VariantArray{{Variant(std::int32_t(description.mid(1).toInt()))}};
    // Created before the "{}" check, so both remaining forms return the same kind of collection.
    auto parameters = std::make_shared<CollectionW>();
    // Must match exactly; " {}" or "{ }" falls through to the pair parsing below.
    if (description == QLatin1String("{}"))
        return Variant(std::shared_ptr<QObject>(parameters));
    // Split keeps empty parts, so a trailing ';' adds one more record with an empty name and empty
    // text.
    for (const QString& pair : description.split(u';')) {
        // The name is everything before the first '=' and the text is everything after it. So
        // "A=x=y" gives name A and text x=y, and a pair without '=' gives empty text.
        const QString name = pair.section(u'=', 0, 0);
        const QString text = pair.section(u'=', 1);
        // A fresh record for each pair, so all fields other than Name and Value keep their
        // defaults.
        TClassAttribute attribute;
        attribute.Name = name;
        bool whole = false;
        // toInt fails on "1,2", "100.5" and on empty text, which therefore stay text; "250" and
        // "-3" become whole numbers.
        const int number = text.toInt(&whole);
        // NULL is tested first and must match case exactly, so "null" stays text. For example,
        // MinAmount=50 gives Long 50, State=1,2 gives the text 1,2, and MaxAmount=NULL gives Null.
        attribute.Value = text == QLatin1String("NULL") ? Variant::null()
                          : whole                       ? Variant(std::int32_t(number))
                                                        : Variant(text);
        // Each record is added under its own name as key, the same value that is stored in its
        // Name.
        parameters->Add(Variant::fromRecord(attribute), name);
    }
    // Handed back as a QObject pointer inside a Variant, the same form used for "{}".
    return Variant(std::shared_ptr<QObject>(parameters));
}

// Nineteen cases, grouped by view. The CustomerLookup and CityList statements read [Customer]
// directly, without the HeadTable alias. Given filter conditions wrap the whole statement as
// SELECT * FROM (...) T WHERE ... and move the ordering outside, onto Value. City=Riga keeps only
// Alpha, and Value like 'A%' over the non-null cities also keeps only Alpha. BookList keeps the
// book without an author through its outer join, so 3 rows. CustomerName=Alp matches Alpha's
// orders 1 and 3, but order 3 has Amount 0 and is dropped, so 1. CityList groups Riga, Tartu and
// NULL into 3 rows.
inline constexpr QueryBuilderSqlCase QueryBuilderSqlCases[] = {
    {"fully automatic list: enumeration, Boolean and reference joins", "SalesOrderList",
     "SalesOrder", false, "", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity]    ORDER BY [HeadTable].[Code]",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 4},
    {"generated filter: text and enumeration set, a Null parameter left out", "SalesOrderList",
     "SalesOrder", true, "Code=A;State=1,2;Paid=NULL", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity] Where (([HeadTable].[Code] like '%' + replace(replace(replace("
     "@Code, '[', '[[]'), '%', '[%]'), '_', '[_]') + '%') or (@Code is null)) And "
     "(([HeadTable].[State] in (@@State)) or (@State is null))   ORDER BY "
     "[HeadTable].[Code]",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 2},
    {"generated filter: text with LIKE wildcards finds the text itself", "SalesOrderList",
     "SalesOrder", true, "Code=_-00%", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity] Where (([HeadTable].[Code] like '%' + replace(replace(replace("
     "@Code, '[', '[[]'), '%', '[%]'), '_', '[_]') + '%') or (@Code is null))   ORDER BY "
     "[HeadTable].[Code]",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 0},
    {"generated filter: Boolean set of one value", "SalesOrderList", "SalesOrder", true, "Paid=0",
     nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity] Where (([HeadTable].[Paid] in (@@Paid)) or (@Paid is null))   "
     "ORDER BY [HeadTable].[Code]",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 2},
    {"generated filter: reference and number", "SalesOrderList", "SalesOrder", true,
     "Customer=2;Amount=250", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity] Where (([HeadTable].[Customer] = @Customer) or (@Customer is "
     "null)) And (([HeadTable].[Amount] = @Amount) or (@Amount is null))   ORDER BY "
     "[HeadTable].[Code]",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 1},
    {"generated filter: only Null parameters", "SalesOrderList", "SalesOrder", true,
     "Code=NULL;Customer=NULL", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity]    ORDER BY [HeadTable].[Code]",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 4},
    {"row limit", "SalesOrderList", "SalesOrder", false, "", nullptr, 2,
     "SELECT Top 2  [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity]    ORDER BY [HeadTable].[Code]",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 2},
    {"structure only", "SalesOrderList", "SalesOrder", false, "", nullptr, 0,
     "SELECT Top 0  [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity]    ORDER BY [HeadTable].[Code]",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 0},
    {"custom conditions with a missing parameter bound as NULL", "SalesOrderSearch", "SalesOrder",
     false, "MinAmount=50", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity] Where [HeadTable].[Amount] >= @MinAmount And "
     "(([HeadTable].[Amount] <= @MaxAmount) or (@MaxAmount is null)) And [HeadTable].[Amount] > 0  "
     " ORDER BY [HeadTable].[Amount] desc",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 3},
    {"custom conditions with a Null parameter", "SalesOrderSearch", "SalesOrder", false,
     "MinAmount=50;MaxAmount=NULL", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity] Where [HeadTable].[Amount] >= @MinAmount And "
     "(([HeadTable].[Amount] <= @MaxAmount) or (@MaxAmount is null)) And [HeadTable].[Amount] > 0  "
     " ORDER BY [HeadTable].[Amount] desc",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 3},
    {"custom conditions with both bounds", "SalesOrderSearch", "SalesOrder", false,
     "MinAmount=50;MaxAmount=100", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity] Where [HeadTable].[Amount] >= @MinAmount And "
     "(([HeadTable].[Amount] <= @MaxAmount) or (@MaxAmount is null)) And [HeadTable].[Amount] > 0  "
     " ORDER BY [HeadTable].[Amount] desc",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 1},
    {"custom condition on the joined master", "SalesOrderSearch", "SalesOrder", false,
     "CustomerName=Alp", nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
     "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
     "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
     "[HeadTable].[OrderDate] As [Order date]\r\n"
     "  FROM SalesOrders HeadTable \r\n"
     "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
     "[State].[EnumName] = 'OrderState' \r\n"
     "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
     "[Paid].[EnumName] = 'Boolean' \r\n"
     "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
     "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
     "[HeadTable].[DeliveryCity] Where [Customer].[Name] like '%' + @CustomerName + '%' And "
     "[HeadTable].[Amount] > 0   ORDER BY [HeadTable].[Amount] desc",
     "ID|Number|State|Paid|Customer|Delivery city|Carrier|Amount|Order date", 1},
    {"detail list bound to its head object", "SalesOrderLineList", "SalesOrderLine", false, "#1",
     nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Product] As [Product], [HeadTable].[Quantity] As "
     "[Quantity]\r\n"
     "  FROM SalesOrderLines HeadTable  Where [HeadTable].[SalesOrder] = ?   ORDER BY "
     "[HeadTable].[Product]",
     "ID|Product|Quantity", 2},
    {"detail list of a head without details", "SalesOrderLineList", "SalesOrderLine", false, "#3",
     nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Product] As [Product], [HeadTable].[Quantity] As "
     "[Quantity]\r\n"
     "  FROM SalesOrderLines HeadTable  Where [HeadTable].[SalesOrder] = ?   ORDER BY "
     "[HeadTable].[Product]",
     "ID|Product|Quantity", 0},
    {"reference to a master kept in a table of another name", "BookList", "Book", false, "",
     nullptr, -1,
     "SELECT [HeadTable].[ID], [HeadTable].[Title] As [Title], [Author].[FullName] As [Written "
     "by]\r\n"
     "  FROM tblBook HeadTable \r\n"
     "Left Outer Join [tblAuthor] [Author] On [Author].[ID] = [HeadTable].[Author]    ORDER BY "
     "[HeadTable].[Title]",
     "ID|Title|Written by", 3},
    {"time and user stamps", "InvoiceList", "Invoice", false, "", nullptr, -1,
     "SELECT [HeadTable].[InvoiceID], [HeadTable].[Total] As [Total], [HeadTable].[Issued] As "
     "[Issued], [HeadTable].[DueTime] As [Due time], [Approved].[Value] As "
     "[Approved],[HeadTable].[Updatetime] As [Update time],[UserStamp].[Login] As [Updated by]\r\n"
     "  FROM Invoices HeadTable \r\n"
     "Left Outer Join [EnumValues] [Approved] On [Approved].[ID] = [HeadTable].[Approved] And "
     "[Approved].[EnumName] = 'Boolean' Left Outer Join [UserInfo] [UserStamp] On [UserStamp].[ID] "
     "= [HeadTable].[User]    ",
     "InvoiceID|Total|Issued|Due time|Approved|Update time|Updated by", 2},
    {"own WHERE part and a named condition", "CustomerLookup", "Customer", false, "City=Riga",
     nullptr, -1,
     "SELECT [Customer].[ID] As [ID], [Customer].[Name] As [Value], [Customer].[City] As [City] "
     "FROM [Customer] Where [Customer].[City] is not null And [Customer].[City] = @City   ORDER BY "
     "[Customer].[Name]",
     "ID|Value|City", 1},
    {"filter conditions wrap the statement", "CustomerLookup", "Customer", false, "",
     "Value like 'A%'", -1,
     "SELECT * FROM (SELECT [Customer].[ID] As [ID], [Customer].[Name] As [Value], "
     "[Customer].[City] As [City] FROM [Customer] Where [Customer].[City] is not null   ) T WHERE "
     "Value like 'A%' ORDER BY Value",
     "ID|Value|City", 1},
    {"blank WHERE part, grouping, lower-case select limited", "CityList", "Customer", false, "",
     nullptr, 10,
     "SELECT Top 10  [Customer].[City] As [Value], count(*) As [Customers] FROM [Customer]  GROUP "
     "BY [Customer].[City] HAVING count(*) > 0 ORDER BY [Customer].[City]",
     "Value|Customers", 3},
};

} // namespace kv::testing
