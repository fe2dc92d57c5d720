#include <OleDate.h>

#include <gtest/gtest.h>

namespace {

TEST(OleDateTest, EpochAndTimeOfDay)
{
    struct Case
    {
        double ole;
        QDateTime expected;
    };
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
    const QDateTime almostMidnight(QDate(2020, 5, 1), QTime(23, 59, 59, 600));
    EXPECT_EQ(kv::fromOleDate(kv::toOleDate(almostMidnight)),
              QDateTime(QDate(2020, 5, 2), QTime(0, 0)));
    const double halfSecondBeforeMidnight = 10.0 + (86399.6 / 86400.0);
    EXPECT_EQ(kv::fromOleDate(halfSecondBeforeMidnight),
              QDateTime(QDate(1900, 1, 10), QTime(0, 0)));
}

} // namespace
