/*
 * Tests the clock pop-up of a time-mode box. OpenClock opens it through Space on a focused box and
 * closes and flushes it when the case ends. Points on the face are picked by angle clockwise from
 * twelve at 0.8 of the radius, so minute m lies at m × 6 degrees and three o'clock at 90 degrees.
 * A left press there sets minute 15, and a right press sets hour 3 within the current half of the
 * day. The cases check the working time, AM/PM, carrying across twelve, the button row, live mode
 * and the keys.
 */
#include "BoxTestSupport.h"

#include <ClockPicker.h>
#include <FakeClock.h>
#include <Variant.h>

#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

using testing::BoxHost;
using testing::ole;

/// A time box with its clock open on the given time.
struct OpenClock
{
    explicit OpenClock(double value)
    {
        // Time mode must be set before Space, or Space would open the calendar instead.
        host.box->setMode(dtb::mdTime);
        host.box->setVariantValue(Variant::fromDate(value));
        // The box needs focus, and the events processed, before the Space key reaches it.
        host.box->setFocus();
        QApplication::processEvents();
        QTest::keyClick(host.box, Qt::Key_Space);
        // Null when the pop-up is not a clock; each test ASSERTs on it.
        picker = qobject_cast<ClockPicker*>(host.box->popup());
    }

    ~OpenClock()
    {
        // The pop-up is closed only if still open, since OK, Escape or Return may already have
        // finished it.
        if (host.box->popup())
            host.box->closePopup();
        // The deferred deletion is flushed while the host and its box still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// A point on the face at degrees clockwise from twelve.
    QPoint at(double degrees) const { return picker->pointAt(degrees, 0.8 * picker->radius()); }

    BoxHost host;
    ClockPicker* picker = nullptr;
};

bool hasRedPixels(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strongly red pixels mark the second hand that live mode draws.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    }
    return false;
}

TEST(ClockPickerTest, OpensOnTheBoxTimeWithItsTimer)
{
    testing::FakeClock clock;
    OpenClock open(ole(2026, 4, 15, 14, 25, 40));
    ClockPicker* picker = open.picker;
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(open.host.box->IsAdditionalFormShow());
    EXPECT_EQ(picker->workingTime().hour, 14);
    EXPECT_EQ(picker->workingTime().minute, 25);
    EXPECT_FALSE(picker->isAm());
    EXPECT_TRUE(picker->isTimerActive());
    // The title shows the working time as hours:minutes:seconds.
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("14:25:40"));
    // Geometry from the inner height: caption a fifth, the clock below it.
    const int h = picker->contentsRect().height();
    EXPECT_EQ(picker->captionRect().height(), 2 * h / 10);
    EXPECT_EQ(picker->radius(), (h - h / 10 - 2 * h / 10) / 2);
    // A point 3 pixels above the OK button's corner still lies in the caption, so the button
    // starts at least 3 pixels inside it.
    EXPECT_TRUE(picker->captionRect().contains(picker->buttonRect(ClockPicker::OkButton).topLeft() -
                                               QPoint(0, 3)));
}

TEST(ClockPickerTest, PressAtThreeOClockSetsMinuteOrHour)
{
    testing::FakeClock clock;
    const struct
    {
        int startHour;
        Qt::MouseButton button;
        int hour;
        int minute;
    } cases[] = {
        {10, Qt::LeftButton, 10, 15},
        {10, Qt::RightButton, 3, 40},
        {20, Qt::RightButton, 15, 40},
    };
    for (const auto& c : cases) {
        OpenClock open(ole(2026, 4, 15, c.startHour, 40, 0));
        ASSERT_NE(open.picker, nullptr);
        testing::press(open.picker, open.at(90), c.button);
        testing::release(open.picker, open.at(90), c.button);
        EXPECT_EQ(open.picker->workingTime().hour, c.hour) << c.startHour << " " << c.button;
        EXPECT_EQ(open.picker->workingTime().minute, c.minute);
        // Release ends the drag that the press began.
        EXPECT_EQ(open.picker->dragMode(), ClockPicker::NoDrag);
    }
}

TEST(ClockPickerTest, DraggingTheMinuteHandPastTwelveCarriesTheHour)
{
    testing::FakeClock clock;
    const struct
    {
        const char* name;
        int hour;
        int minute;
        std::vector<int> minutes; // pointer positions, the first is the press
        int endHour;
        int endMinute;
        bool endAm;
    } cases[] = {
        {"forward", 10, 55, {55, 56, 57, 58, 59, 0, 1}, 11, 1, true},
        {"backward", 10, 5, {5, 4, 3, 2, 1, 0, 59}, 9, 59, true},
        {"into the afternoon", 11, 58, {58, 59, 0}, 12, 0, false},
        {"past midnight", 23, 58, {58, 59, 0, 1}, 0, 1, true},
        {"back before midnight", 0, 1, {1, 0, 59}, 23, 59, false},
        {"quick jump keeps direction", 10, 57, {57, 58, 2}, 11, 2, true},
    };
    for (const auto& c : cases) {
        OpenClock open(ole(2026, 4, 15, c.hour, c.minute, 0));
        ASSERT_NE(open.picker, nullptr);
        // Example: minute 55 is pressed at 330 degrees.
        testing::press(open.picker, open.at(c.minutes.front() * 6));
        for (size_t i = 1; i < c.minutes.size(); ++i)
            testing::moveTo(open.picker, open.at(c.minutes[i] * 6));
        testing::release(open.picker, open.at(c.minutes.back() * 6));
        EXPECT_EQ(open.picker->workingTime().hour, c.endHour) << c.name;
        EXPECT_EQ(open.picker->workingTime().minute, c.endMinute) << c.name;
        EXPECT_EQ(open.picker->isAm(), c.endAm) << c.name;
    }
}

TEST(ClockPickerTest, DraggingTheHourHandAcrossTwelveSwitchesTheHalfOfTheDay)
{
    testing::FakeClock clock;
    OpenClock open(ole(2026, 4, 15, 10, 30, 0));
    ClockPicker* picker = open.picker;
    ASSERT_NE(picker, nullptr);
    // 330 degrees is eleven on the hour scale, so 10 becomes 11.
    testing::press(picker, open.at(330), Qt::RightButton);
    EXPECT_EQ(picker->workingTime().hour, 11);
    // Crossing twelve forward from 11 AM gives 12 PM; then 30 degrees, one o'clock, gives 13.
    testing::moveTo(picker, open.at(5), Qt::RightButton);
    EXPECT_EQ(picker->workingTime().hour, 12);
    EXPECT_FALSE(picker->isAm());
    testing::moveTo(picker, open.at(30), Qt::RightButton);
    EXPECT_EQ(picker->workingTime().hour, 13);
    testing::moveTo(picker, open.at(5), Qt::RightButton);
    // Crossing back over twelve returns to 11 and AM.
    testing::moveTo(picker, open.at(330), Qt::RightButton);
    EXPECT_EQ(picker->workingTime().hour, 11);
    EXPECT_TRUE(picker->isAm());
    testing::release(picker, open.at(330), Qt::RightButton);
    EXPECT_EQ(picker->workingTime().minute, 30) << "the hour hand leaves the minutes";
}

TEST(ClockPickerTest, HalfOfDayButtonAndHotButtonLook)
{
    testing::FakeClock clock;
    OpenClock open(ole(2026, 4, 15, 9, 0, 0));
    ClockPicker* picker = open.picker;
    ASSERT_NE(picker, nullptr);
    const QPoint half = picker->buttonRect(ClockPicker::HalfButton).center();
    const QImage before = picker->face();
    // Hovering with no button held makes the half-of-day button hot, and the drawn face changes.
    testing::moveTo(picker, half, Qt::NoButton);
    EXPECT_EQ(picker->hotButton(), ClockPicker::HalfButton);
    EXPECT_FALSE(picker->isHotPressed());
    EXPECT_NE(picker->face(), before) << "the hot button gets an edge";
    testing::press(picker, half);
    EXPECT_TRUE(picker->isHotPressed());
    testing::release(picker, half);
    // Clicking the half-of-day button moves 9 into the other half of the day, 21.
    EXPECT_EQ(picker->workingTime().hour, 21);
    EXPECT_FALSE(picker->isAm());

    // Once the pointer has left the button column the timer clears the hot button.
    QCursor::setPos(picker->mapToGlobal(picker->centre()));
    picker->tick();
    EXPECT_EQ(picker->hotButton(), ClockPicker::NoButton);
}

TEST(ClockPickerTest, LiveClockFollowsTheTimeUntilThePressOnTheFace)
{
    testing::FakeClock clock(QDateTime(QDate(2026, 4, 15), QTime(16, 45, 10)));
    OpenClock open(ole(2026, 4, 15, 9, 0, 0));
    ClockPicker* picker = open.picker;
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(hasRedPixels(picker->face()));
    // In live mode the working time follows the fake clock's 16:45:10.
    testing::click(picker, picker->buttonRect(ClockPicker::LiveButton).center());
    ASSERT_TRUE(picker->isLive());
    EXPECT_EQ(picker->workingTime().hour, 16);
    EXPECT_EQ(picker->workingTime().second, 10);
    EXPECT_FALSE(picker->isAm());
    EXPECT_TRUE(hasRedPixels(picker->face())) << "a red second hand";

    clock.setNow(QDateTime(QDate(2026, 4, 15), QTime(16, 45, 11)));
    // After the clock moves one second, the test expects no update until the LiveUpdateTicks-th
    // tick.
    for (int i = 1; i < ClockPicker::LiveUpdateTicks; ++i)
        picker->tick();
    EXPECT_EQ(picker->workingTime().second, 10);
    picker->tick();
    EXPECT_EQ(picker->workingTime().second, 11);

    // A click on the face leaves live mode and sets minute 15 from three o'clock.
    testing::click(picker, open.at(90));
    EXPECT_FALSE(picker->isLive());
    EXPECT_EQ(picker->workingTime().minute, 15);
    EXPECT_FALSE(hasRedPixels(picker->face()));
}

TEST(ClockPickerTest, OkOnAnEmptyBoxKeepsItsDateAndTakesTheTime)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setMode(dtb::mdTime);
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15, 8, 0, 0)));
    box->setValue(QVariant());
    QSignalSpy unloads(box, &DateTimeBox::UnloadAdditionForm);
    testing::click(box, box->buttonRect().center());
    auto* picker = qobject_cast<ClockPicker*>(box->popup());
    ASSERT_NE(picker, nullptr);
    // The hour is 8 because an empty box still holds its stored value.
    EXPECT_EQ(picker->workingTime().hour, 8) << "taken from the stored value of an empty box";
    testing::click(picker, picker->pointAt(90, 0.8 * picker->radius()));
    testing::click(picker, picker->buttonRect(ClockPicker::OkButton).center());
    EXPECT_FALSE(box->isNull());
    // The stored date 15 April stays and the time becomes 08:15:00.
    EXPECT_DOUBLE_EQ(box->engine().storedValue(), ole(2026, 4, 15, 8, 15, 0));
    EXPECT_FALSE(box->IsAdditionalFormShow());
    EXPECT_EQ(unloads.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ClockPickerTest, KeysApplyCancelOrTakeTheCurrentTime)
{
    testing::FakeClock clock(QDateTime(QDate(2026, 1, 1), QTime(7, 6, 5)));
    const struct
    {
        Qt::Key key;
        bool closes;
        double value;
    } cases[] = {
        {Qt::Key_Escape, true, ole(2026, 4, 15, 10, 20, 30)},
        {Qt::Key_Return, true, ole(2026, 4, 15, 10, 15, 30)},
        {Qt::Key_Space, false, ole(2026, 4, 15, 10, 20, 30)},
    };
    for (const auto& c : cases) {
        OpenClock open(ole(2026, 4, 15, 10, 20, 30));
        ASSERT_NE(open.picker, nullptr);
        // The pointer is guarded because Escape and Return finish the pop-up and schedule its
        // deletion.
        QPointer<ClockPicker> picker = open.picker;
        testing::click(picker, open.at(90)); // minute 15 in the working time
        QTest::keyClick(picker, c.key);
        EXPECT_EQ(open.host.box->IsAdditionalFormShow(), !c.closes) << c.key;
        EXPECT_DOUBLE_EQ(open.host.box->engine().storedValue(), c.value) << c.key;
        // The cases that closed the pop-up stop here, with no picker left to inspect.
        if (c.closes)
            continue;
        // Space put the fake clock's 07:06:05 into the working time.
        EXPECT_EQ(picker->workingTime().hour, 7);
        EXPECT_EQ(picker->workingTime().second, 5);
    }
}

} // namespace
} // namespace kv
