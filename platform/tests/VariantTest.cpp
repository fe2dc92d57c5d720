/*
 * Table-driven tests of Variant's conversion rules. They cover rounding and range checks for Long
 * and Integer, text and Boolean conversion, numeric detection and type names, equality across
 * types and with Null, date parsing, and the locale's date text for OLE dates. They also check
 * records and arrays carried inside a Variant. Each case states either the expected value or the
 * number of the kv::Error raised, and errorOf turns a raise into that number.
 */
#include <Error.h>
#include <OleDate.h>
#include <Variant.h>

#include <QLocale>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>

using kv::Variant;

namespace {

/// The number of the kv::Error that fn raises, or 0 when it raises none.
int errorOf(const std::function<void()>& fn)
{
    // Exceptions other than kv::Error propagate and fail the test.
    try {
        fn();
    } catch (const kv::Error& e) {
        return e.number();
    }
    return 0;
}

// An error of 0 means the conversion must succeed and give expected; otherwise expected is
// ignored.
struct LongCase
{
    Variant value;
    std::int32_t expected;
    int error;
};

TEST(VariantTest, ToLongRoundsHalfToEvenAndChecksRange)
{
    // Halves go to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. True gives -1 and Empty gives
    // 0. 2147483647.5 rounds to even, which is 2147483648, one past the Long range, so it
    // overflows, while -2147483648.0 fits exactly. Text that is empty, not a number or beyond the
    // double range is a type mismatch, not an overflow.
    const LongCase cases[] = {
        {Variant(2.5), 2, 0},
        {Variant(3.5), 4, 0},
        {Variant(-2.5), -2, 0},
        {Variant(2.4999), 2, 0},
        {Variant(float(0.5)), 0, 0},
        {Variant("1.5"), 2, 0},
        {Variant(" 42 "), 42, 0},
        {Variant(true), -1, 0},
        {Variant(), 0, 0},
        {Variant(std::int16_t(-7)), -7, 0},
        {Variant(2147483647.0), 2147483647, 0},
        {Variant(2147483647.5), 0, kv::ErrorNumber::Overflow},
        {Variant(-2147483648.0), std::int32_t(-2147483647 - 1), 0},
        {Variant(-2147483649.0), 0, kv::ErrorNumber::Overflow},
        {Variant(1e300), 0, kv::ErrorNumber::Overflow},
        {Variant("abc"), 0, kv::ErrorNumber::TypeMismatch},
        {Variant(""), 0, kv::ErrorNumber::TypeMismatch},
        {Variant("1e400"), 0, kv::ErrorNumber::TypeMismatch},
        {Variant::null(), 0, kv::ErrorNumber::InvalidUseOfNull},
        {Variant::nothing(), 0, kv::ErrorNumber::TypeMismatch},
        {Variant::fromDate(1.5), 2, 0},
    };
    for (const LongCase& c : cases) {
        // Several cases share a type name, so the trace narrows a failure only to its type.
        SCOPED_TRACE(c.value.typeName().toStdString());
        std::int32_t result = 0;
        // result is written only if toLong returns, so a failing case leaves it at 0.
        EXPECT_EQ(errorOf([&] { result = c.value.toLong(); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(result, c.expected);
        }
    }
}

TEST(VariantTest, ToIntegerKeepsSixteenBits)
{
    EXPECT_EQ(Variant(32767.0).toInteger(), 32767);
    // A plain int literal picks the 32-bit constructor; 32768 is one past the 16-bit maximum.
    EXPECT_EQ(errorOf([] { Variant(32768).toInteger(); }), kv::ErrorNumber::Overflow);
    EXPECT_EQ(Variant("-32768").toInteger(), -32768);
}

TEST(VariantTest, TextAndBooleanConversions)
{
    EXPECT_EQ(Variant(true).toString(), "True");
    EXPECT_EQ(Variant(false).toString(), "False");
    EXPECT_EQ(Variant(std::int32_t(-12)).toString(), "-12");
    // Doubles print in their shortest round-tripping form, not with every binary digit.
    EXPECT_EQ(Variant(0.1).toString(), "0.1");
    EXPECT_EQ(Variant().toString(), "");
    EXPECT_EQ(errorOf([] { Variant::null().toString(); }), kv::ErrorNumber::InvalidUseOfNull);

    struct BoolCase
    {
        Variant value;
        bool expected;
        int error;
    };
    // "True" and "False" match in any case and with surrounding spaces. Numeric text converts as a
    // number, so "-3" is true. Any other word is a mismatch.
    const BoolCase cases[] = {
        {Variant("TRUE"), true, 0},
        {Variant("false"), false, 0},
        {Variant(" True "), true, 0},
        {Variant("0"), false, 0},
        {Variant("-3"), true, 0},
        {Variant(0.0), false, 0},
        {Variant(std::int32_t(5)), true, 0},
        {Variant(), false, 0},
        {Variant("yes"), false, kv::ErrorNumber::TypeMismatch},
        {Variant::null(), false, kv::ErrorNumber::InvalidUseOfNull},
    };
    for (const BoolCase& c : cases) {
        bool result = false;
        EXPECT_EQ(errorOf([&] { result = c.value.toBool(); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(result, c.expected);
        }
    }
}

TEST(VariantTest, IsNumericAndTypeName)
{
    struct Case
    {
        Variant value;
        bool numeric;
        const char* typeName;
    };
    // Empty counts as numeric while a Date does not. A live object is named by its class, a null
    // object is "Nothing", and Missing is named "Error".
    const Case cases[] = {
        {Variant(std::int32_t(1)), true, "Long"},
        {Variant(std::int16_t(1)), true, "Integer"},
        {Variant(1.0), true, "Double"},
        {Variant(1.0f), true, "Single"},
        {Variant(" 3 "), true, "String"},
        {Variant("3a"), false, "String"},
        {Variant(""), false, "String"},
        {Variant(true), true, "Boolean"},
        {Variant(), true, "Empty"},
        {Variant::null(), false, "Null"},
        {Variant::fromDate(45000), false, "Date"},
        {Variant::nothing(), false, "Nothing"},
        {Variant(std::make_shared<QObject>()), false, "QObject"},
        {Variant::missing(), false, "Error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.isNumeric(), c.numeric) << c.typeName;
        EXPECT_EQ(c.value.typeName(), c.typeName);
    }
}

TEST(VariantTest, EqualityAcrossTypesAndNull)
{
    EXPECT_TRUE(Variant(std::int32_t(2)) == Variant(2.0));
    EXPECT_TRUE(Variant(std::int16_t(-1)) == Variant(true));
    EXPECT_TRUE(Variant() == Variant(""));
    EXPECT_TRUE(Variant() == Variant(std::int32_t(0)));
    EXPECT_TRUE(Variant("a") == Variant("a"));
    EXPECT_FALSE(Variant("a") == Variant("A"));
    // Text is never converted for comparison with a number, so "2" differs from 2.
    EXPECT_FALSE(Variant("2") == Variant(std::int32_t(2)));
    // Null is unequal even to itself.
    EXPECT_FALSE(Variant::null() == Variant::null());
    EXPECT_FALSE(Variant::null() == Variant());
    auto object = std::make_shared<QObject>();
    // Objects compare by identity: two distinct QObjects differ even though both are default-made.
    EXPECT_TRUE(Variant(object) == Variant(object));
    EXPECT_FALSE(Variant(object) == Variant(std::make_shared<QObject>()));
}

TEST(VariantTest, DatesConvertAndRoundTrip)
{
    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 0), Qt::LocalTime);
    const double ole = kv::toOleDate(noon);
    // 2024-02-29 is day 45351 from the epoch, and noon adds 0.5.
    EXPECT_DOUBLE_EQ(ole, 45351.5);
    EXPECT_EQ(kv::fromOleDate(ole), noon);
    EXPECT_DOUBLE_EQ(Variant("2024-02-29 12:00:00").toDate(), ole);
    // Day-first dotted text parses to midnight, so it gives a whole number.
    EXPECT_DOUBLE_EQ(Variant("29.02.2024").toDate(), 45351.0);
    // Time-only text is a fraction of day 0: six hours is 0.25.
    EXPECT_DOUBLE_EQ(Variant("06:00").toDate(), 0.25);
    EXPECT_DOUBLE_EQ(Variant(std::int32_t(2)).toDate(), 2.0);
    EXPECT_EQ(errorOf([] { Variant("not a date").toDate(); }), kv::ErrorNumber::TypeMismatch);
    // A number too large for the date range is an overflow, whereas unreadable text is a mismatch.
    EXPECT_EQ(errorOf([] { Variant(1e9).toDate(); }), kv::ErrorNumber::Overflow);
}

TEST(VariantTest, DateTextsFromTheEpochToTheLastDay)
{
    // The locale's short date format, widened to a four-digit year, which is how dates are
    // expected to print.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    struct Case
    {
        double ole;
        QDate date; // null: a time of day alone
        const char* time;
    };
    // Day 0 prints only its time, and a midnight date prints only its date. Day 60 is 28 February
    // 1900 and day 61 is 1 March, with no 29 February between them. 86399.6 seconds rounds to the
    // next midnight, so that case shows the next date and no time.
    const Case cases[] = {
        {0.0, {}, "00:00:00"},
        {0.25, {}, "06:00:00"},
        {0.999999, {}, "00:00:00"}, // rounds to the next midnight, still no date
        {1.0, {1899, 12, 31}, nullptr},
        {-1.25, {1899, 12, 29}, "06:00:00"},
        {60.0, {1900, 2, 28}, nullptr},
        {61.5, {1900, 3, 1}, "12:00:00"},
        {45351.5, {2024, 2, 29}, "12:00:00"},
        {45351.0 + 86399.4 / 86400, {2024, 2, 29}, "23:59:59"},
        {45351.0 + 86399.6 / 86400, {2024, 3, 1}, nullptr},
        {-657434.0, {100, 1, 1}, nullptr},
        {2958465.0 + 86399.0 / 86400, {9999, 12, 31}, "23:59:59"},
    };
    for (const Case& c : cases) {
        // A null time pointer gives empty text, so a case with no date expects only the time,
        // possibly empty.
        const QString time = QString::fromLatin1(c.time);
        QString expected = time;
        if (c.date.isValid())
            expected = c.date.toString(format) + (c.time ? QLatin1Char(' ') + time : QString());
        EXPECT_EQ(Variant::fromDate(c.ole).toString(), expected) << c.ole;
    }
}

TEST(VariantTest, RecordsAndArraysTravelInside)
{
    struct Point
    {
        int x, y;
    };
    const Variant record = Variant::fromRecord(Point{3, 4});
    EXPECT_EQ(record.toRecord<Point>().y, 4);
    // toRecord matches the stored type exactly, so asking for a different type is a mismatch.
    EXPECT_EQ(errorOf([&] { record.toRecord<int>(); }), kv::ErrorNumber::TypeMismatch);
    EXPECT_EQ(errorOf([] { Variant(1.0).toRecord<Point>(); }), kv::ErrorNumber::TypeMismatch);

    // The lower bound is kept as given, and items are still read from index 0 of the vector.
    const Variant array(kv::VariantArray{{Variant("a"), Variant(1.0)}, 1});
    EXPECT_EQ(array.toArray().lowerBound, 1);
    EXPECT_EQ(array.toArray().items.at(0).toString(), "a");
    // An array has no scalar value, so numeric conversion is a mismatch.
    EXPECT_EQ(errorOf([&] { array.toLong(); }), kv::ErrorNumber::TypeMismatch);
}

} // namespace
