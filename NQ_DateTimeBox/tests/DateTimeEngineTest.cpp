#include "DateTimeEngine.h"

#include <FakeClock.h>
#include <OleDate.h>

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(DateTimeEngineTest, StartsEmptyAtCreationMoment)
{
    testing::FakeClock clock(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    DateTimeEngine engine;
    EXPECT_TRUE(engine.isNull());
    EXPECT_TRUE(engine.Value().isNull());
    EXPECT_EQ(engine.text(), QStringLiteral("15/01/2026"));
}

} // namespace
} // namespace kv
