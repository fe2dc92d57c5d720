// Conversions of the engines' types and texts: ADO type codes, dates, connection strings.

#include "QStringPrinter.h"

#include <AdoTypeMapping.h>
#include <ConnectionString.h>
#include <Error.h>
#include <OleDate.h>
#include <Recordset.h>
#include <SqlDateText.h>

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

#include <limits>

namespace kv {
namespace {

// Each declared type text maps to an ADO type and size. Case and spaces inside the parentheses do
// not matter. Unbounded text gets the int maximum as its size. Numeric and decimal report 19
// whatever their precision. An unknown type such as blob gives type 0 and size 0.
TEST(AdoTypeMapping, DeclaredTypes)
{
    struct Case
    {
        const char* declared;
        int type;
        int size;
    };
    const int unlimited = std::numeric_limits<int>::max();
    const Case cases[] = {
        {"varchar(50)", AdoType::VarChar, 50},
        {"VARCHAR ( 7 )", AdoType::VarChar, 7},
        {"nvarchar(20)", AdoType::VarWChar, 20},
        {"varchar(max)", AdoType::LongVarChar, unlimited},
        {"character varying(9)", AdoType::VarChar, 9},
        {"char(3)", AdoType::Char, 3},
        {"int", AdoType::Integer, 4},
        {"integer", AdoType::Integer, 4},
        {"smallint", AdoType::SmallInt, 2},
        {"bigint", AdoType::BigInt, 8},
        {"real", AdoType::Double, 8},
        {"float", AdoType::Double, 8},
        {"double precision", AdoType::Double, 8},
        {"numeric(10,2)", AdoType::Numeric, 19},
        {"decimal", AdoType::Numeric, 19},
        {"date", AdoType::DBTimeStamp, 16},
        {"datetime", AdoType::DBTimeStamp, 16},
        {"timestamp(3)", AdoType::DBTimeStamp, 16},
        {"bit", AdoType::Boolean, 2},
        {"boolean", AdoType::Boolean, 2},
        {"text", AdoType::LongVarChar, unlimited},
        {"blob", 0, 0},
    };
    for (const Case& c : cases) {
        const ColumnType type = AdoTypeMapping::fromDeclaredType(QString::fromLatin1(c.declared));
        EXPECT_EQ(type.type, c.type) << c.declared;
        EXPECT_EQ(type.size, c.size) << c.declared;
    }
}

TEST(AdoTypeMapping, ComputedBigIntegersReadAsIntegers)
{
    // The third argument alone decides between Integer and BigInt for the same first argument. A
    // second argument of 54 gives size 50, four less, and with the third argument true, 25 reads
    // as VarChar.
    EXPECT_EQ(AdoTypeMapping::fromPostgres(20, -1, true).type, AdoType::Integer);
    EXPECT_EQ(AdoTypeMapping::fromPostgres(20, -1, false).type, AdoType::BigInt);
    EXPECT_EQ(AdoTypeMapping::fromPostgres(1043, 54, false).size, 50);
    EXPECT_EQ(AdoTypeMapping::fromPostgres(25, -1, true).type, AdoType::VarChar);
}

TEST(SqlDateText, ReadsAndWritesLocalDateTimes)
{
    struct Case
    {
        const char* text;
        QDateTime expected;
    };
    // Fractions of a second round to the nearest second, so .600 gives 16 seconds, and
    // 23:59:59.900 rolls over into 1 March. A date alone means midnight. The "+01" offset is
    // dropped and the clock time kept as local.
    const Case cases[] = {
        {"2024-02-29 13:14:15", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15))},
        {"2024-02-29T13:14:15.600", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 16))},
        {"2024-02-29 13:14", QDateTime(QDate(2024, 2, 29), QTime(13, 14))},
        {"2024-02-29", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"1899-12-29 06:00:00", QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {"2024-02-29 23:59:59.900", QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
        {"2024-12-31 10:00:00+01", QDateTime(QDate(2024, 12, 31), QTime(10, 0))},
    };
    for (const Case& c : cases) {
        const auto ole = SqlDateText::parseOleDate(c.text, qsizetype(strlen(c.text)));
        ASSERT_TRUE(ole) << c.text;
        EXPECT_DOUBLE_EQ(*ole, toOleDate(c.expected)) << c.text;
    }
    // Rejects empty text, 30 February, a two-digit year, hour 25 and words.
    for (const char* bad : {"", "2024-02-30", "24-01-01", "2024-01-01 25:00", "yesterday"})
        EXPECT_FALSE(SqlDateText::parse(bad, qsizetype(strlen(bad)))) << bad;
    EXPECT_EQ(
        *SqlDateText::fromOleDate(toOleDate(QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15)))),
        "2024-02-29 13:14:15");
    // -1.25 is one day before the OLE zero day plus a quarter day, which is 06:00 on 29 December
    // 1899.
    EXPECT_EQ(*SqlDateText::fromOleDate(-1.25), "1899-12-29 06:00:00");
    // The ends of the range, and beyond them an overflow instead of a wrapped day count.
    EXPECT_EQ(*SqlDateText::fromOleDate(MinOleDate), "0100-01-01 00:00:00");
    EXPECT_EQ(*SqlDateText::fromOleDate(2958465.0 + 86399.0 / 86400), "9999-12-31 23:59:59");
    // Anything outside MinOleDate to MaxOleDate, and NaN, gives an empty result rather than a
    // wrapped date.
    for (double absurd : {MinOleDate - 1, MaxOleDate + 1, 1e300, -1e300, std::nan("")})
        EXPECT_FALSE(SqlDateText::fromOleDate(absurd)) << absurd;
}

TEST(ConnectionString, FormsAndRedaction)
{
    // Surrounding spaces are trimmed, sqlite: is followed by the path, and both postgres and
    // postgresql schemes select PostgreSQL. redacted masks the password in the user part and in
    // the query but keeps every other parameter.
    EXPECT_EQ(ConnectionString::parse(" sqlite:/a/b.sqlite ").path(), "/a/b.sqlite");
    EXPECT_EQ(ConnectionString::parse("postgres://u@h/db").dialect(), SqlDialect::PostgreSQL);
    EXPECT_EQ(
        ConnectionString::parse("postgresql://u:pw@h:1/db?password=x&sslmode=require").redacted(),
        "postgresql://u:*****@h:1/db?password=*****&sslmode=require");
    // Empty text, sqlite: without a path, an unsupported scheme and a bare path without a scheme
    // all throw Error.
    for (const char* bad : {"", "sqlite:", "mysql://u@h/db", "/plain/path.sqlite"})
        EXPECT_THROW(ConnectionString::parse(bad), Error) << bad;
}

} // namespace
} // namespace kv
