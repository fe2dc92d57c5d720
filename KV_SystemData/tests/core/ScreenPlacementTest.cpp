#include <ScreenPlacement.h>

#include <gtest/gtest.h>

namespace {

using kv::ScreenPlacement;

TEST(ScreenPlacementTest, APlaceOffTheScreensOrTooSmallIsMendedOthersStay)
{
    // Two screens side by side, the taskbar taking the bottom 40 pixels of each.
    const QList<QRect> screens{QRect(0, 0, 1280, 760), QRect(1280, 0, 1920, 1040)};
    const QSize minimum(640, 480);
    constexpr int titleBar = 30;
    const struct
    {
        const char* name;
        QRect place;
        QRect expected;
    } cases[] = {
        {"inside the first screen", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"on the second screen", QRect(1400, 200, 900, 700), QRect(1400, 200, 900, 700)},
        {"title bar above the screen", QRect(100, 0, 800, 600), QRect(100, 30, 800, 600)},
        // On no screen: the first one, as near to the stored place as it fits.
        {"far off to the right", QRect(20000, 100, 800, 600), QRect(480, 100, 800, 600)},
        {"left of every screen", QRect(-5000, -5000, 800, 600), QRect(0, 30, 800, 600)},
        {"too small to work in", QRect(0, 0, 333, 333), QRect(0, 30, 640, 480)},
        {"bigger than its screen", QRect(10, 40, 1500, 2000), QRect(0, 30, 1280, 730)},
        {"hanging over the bottom", QRect(200, 500, 800, 600), QRect(200, 160, 800, 600)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenPlacement::usable(c.place, screens, minimum, titleBar), c.expected)
            << c.name;
    EXPECT_EQ(ScreenPlacement::usable(QRect(5, 5, 10, 10), {}, minimum, titleBar),
              QRect(5, 5, 10, 10));
}

} // namespace

namespace {

TEST(ScreenPlacementTest, AWindowWithoutAStoredPlaceTakesMostOfTheScreen)
{
    const QSize minimum(776, 572);
    // 1400 x 900 with a taskbar of 40 pixels: the window opened at 760 x 580 before.
    const QRect place = ScreenPlacement::firstPlace(QRect(0, 0, 1400, 860), minimum);
    EXPECT_EQ(place, QRect(70, 43, 1260, 774));
    // A small screen is filled up to the design size, never beyond the screen.
    EXPECT_EQ(ScreenPlacement::firstPlace(QRect(0, 0, 800, 600), minimum), QRect(12, 14, 776, 572));
    EXPECT_EQ(ScreenPlacement::firstPlace(QRect(100, 0, 640, 480), minimum),
              QRect(100, 0, 640, 480));
}

} // namespace
