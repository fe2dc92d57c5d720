/*
 * Checks the conversion between OLE dates and QDateTime in both directions. It covers whole and
 * fractional days on both sides of the epoch, rounding to whole seconds, and the ends of the
 * supported range. It also checks that values outside that range produce an invalid date, and
 * empty text when they are held in a Variant.
 */
#include <OleDate.h>
#include <Variant.h>

#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(OleDateTest, EpochAndTimeOfDay)
{
    struct Case
    {
        double ole;
        QDateTime expected;
    };
    // For a negative value the whole part counts days back while the fraction's size still gives
    // the time, so -1.25 is 29 December at 06:00 rather than 18:00 on the 28th.
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {1.0, QDateTime(QDate(1899, 12, 31), QTime(0, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {45000.0, QDateTime(QDate(2023, 3, 15), QTime(0, 0))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::fromOleDate(c.ole), c.expected) << c.ole;
        EXPECT_DOUBLE_EQ(kv::toOleDate(c.expected), c.ole);
    }
}

TEST(OleDateTest, RoundsToWholeSeconds)
{
    // 23:59:59.600 rounds up to a whole second, and that rollover carries into the next date.
    const QDateTime almostMidnight(QDate(2020, 5, 1), QTime(23, 59, 59, 600));
    EXPECT_EQ(kv::fromOleDate(kv::toOleDate(almostMidnight)),
              QDateTime(QDate(2020, 5, 2), QTime(0, 0)));
    // Day 10 is 9 January 1900, and 86399.6 seconds rounds to 86400, so the result is midnight
    // starting 10 January.
    const double halfSecondBeforeMidnight = 10.0 + (86399.6 / 86400.0);
    EXPECT_EQ(kv::fromOleDate(halfSecondBeforeMidnight),
              QDateTime(QDate(1900, 1, 10), QTime(0, 0)));
}

TEST(OleDateTest, NoDateOutsideTheRange)
{
    // Covers one day beyond each end, huge magnitudes, infinity and NaN.
    const double values[] = {kv::MinOleDate - 1.0,
                             kv::MaxOleDate + 1.0,
                             9.15918e31,
                             -1e300,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double value : values) {
        EXPECT_FALSE(kv::fromOleDate(value).isValid()) << value;
        // An out-of-range date held in a Variant converts to empty text instead of raising.
        EXPECT_EQ(kv::Variant::fromDate(value).toString(), QString()) << value;
    }
    // The ends themselves are valid: the minimum is the first day of year 100, and the maximum is
    // the last second of 9999.
    EXPECT_EQ(kv::fromOleDate(kv::MinOleDate), QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    EXPECT_EQ(kv::fromOleDate(kv::MaxOleDate), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
}

} // namespace
