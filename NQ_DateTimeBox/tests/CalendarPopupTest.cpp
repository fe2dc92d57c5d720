/*
 * Tests the calendar pop-up of a DateTimeBox hosted in a shown window, with a fake clock built
 * first in each test. The calendar is opened by clicking the box's button, pressing Space or
 * calling openPopup. The tests check its placement against showBelowOwner, its locale, how a day
 * is applied with the time of day kept, cancelling by Escape or an outside click, and the rule of
 * one pop-up per process. Each test ends with settle, so the pop-up that finish deleted later is
 * really gone before the next test builds its own.
 */
#include "BoxTestSupport.h"

#include <CalendarPopup.h>
#include <ClockPicker.h>
#include <FakeClock.h>
#include <Variant.h>

#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QLocale>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::BoxHost;
using testing::ole;

CalendarPopup* openedCalendar(DateTimeBox* box)
{
    // The click goes to the centre of the drop-down button. The cast gives null when whatever
    // opened is not a calendar, so callers ASSERT on it.
    testing::click(box, box->buttonRect().center());
    return qobject_cast<CalendarPopup*>(box->popup());
}

QTableView* dayTable(CalendarPopup* popup)
{
    // The first table view inside the calendar widget is its grid of days.
    return popup->calendar()->findChild<QTableView*>();
}

/// Lets the closed pop-up go.
void settle()
{
    QApplication::processEvents();
    // Deferred deletions posted by finish are not run by processEvents outside an event loop, so
    // they are flushed explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CalendarPopupTest, OpensBelowTheBoxOnItsDayInTheUserLocale)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15, 10, 20, 30)));
    CalendarPopup* popup = openedCalendar(box);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(box->IsAdditionalFormShow());
    EXPECT_EQ(DateTimePopup::current(), popup);
    EXPECT_EQ(popup->calendar()->selectedDate(), QDate(2026, 4, 15));
    EXPECT_EQ(popup->calendar()->firstDayOfWeek(), QLocale().firstDayOfWeek());
    const QRect boxArea(box->mapToGlobal(QPoint(0, 0)), box->size());
    // These follow showBelowOwner: the right edges match and the top is two rows below the box's
    // bottom row.
    EXPECT_EQ(popup->frameGeometry().right(), boxArea.right());
    EXPECT_EQ(popup->frameGeometry().top(), boxArea.bottom() + 2);
    // Right moves the selection to 16 April; Space applies it while 10:20:30 stays.
    QTest::keyClick(dayTable(popup), Qt::Key_Right);
    QTest::keyClick(dayTable(popup), Qt::Key_Space);
    EXPECT_DOUBLE_EQ(box->engine().storedValue(), ole(2026, 4, 16, 10, 20, 30));
    settle();
}

TEST(CalendarPopupTest, FollowsTheApplicationsLanguageRatherThanTheMachines)
{
    struct Case
    {
        QLocale::Language language;
        QLocale::Territory territory;
        Qt::DayOfWeek firstDay;
        const char* april;
    };
    const Case cases[] = {
        {QLocale::Russian, QLocale::Russia, Qt::Monday, "апрель"},
        {QLocale::English, QLocale::UnitedStates, Qt::Sunday, "April"},
    };
    // The scope guard restores the default locale even when an ASSERT leaves the loop early.
    const auto restore = qScopeGuard([saved = QLocale()] { QLocale::setDefault(saved); });
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.language, c.territory));
        testing::FakeClock clock;
        BoxHost host;
        host.box->setVariantValue(Variant::fromDate(ole(2026, 4, 15, 10, 20, 30)));
        CalendarPopup* popup = openedCalendar(host.box);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->calendar()->locale().language(), c.language);
        EXPECT_EQ(popup->calendar()->firstDayOfWeek(), c.firstDay) << c.april;
        // The month the title shows is named in that language.
        bool named = false;
        // Every child with a text property is checked, so the test does not depend on which
        // calendar child shows the month name.
        for (const QWidget* child : popup->calendar()->findChildren<QWidget*>()) {
            const QVariant text = child->property("text");
            named =
                named || text.toString().contains(QString::fromUtf8(c.april), Qt::CaseInsensitive);
        }
        EXPECT_TRUE(named) << c.april;
        // close() goes through closeEvent to finish; settle then destroys the pop-up before the
        // next case builds its host.
        popup->close();
        settle();
    }
}

TEST(CalendarPopupTest, ClickOnDayAppliesItAndKeepsTheTimeOfDay)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15, 10, 20, 30)));
    QSignalSpy unloads(box, &DateTimeBox::UnloadAdditionForm);
    QSignalSpy changes(box, &DateTimeBox::Change);
    CalendarPopup* popup = openedCalendar(box);
    ASSERT_NE(popup, nullptr);
    QTableView* table = dayTable(popup);
    ASSERT_NE(table, nullptr);
    // The current index is the cell of the selected day, 15 April, and the cell to its right must
    // hold 16, which the ASSERT confirms before the click.
    const QModelIndex today = table->currentIndex();
    const QModelIndex next = today.sibling(today.row(), today.column() + 1);
    ASSERT_EQ(next.data().toString(), QStringLiteral("16"));
    testing::click(table->viewport(), table->visualRect(next).center());

    EXPECT_DOUBLE_EQ(box->engine().storedValue(), ole(2026, 4, 16, 10, 20, 30));
    EXPECT_FALSE(box->isNull());
    EXPECT_FALSE(box->IsAdditionalFormShow());
    // Exactly one unload: finish sets m_finished, so the later destructor does not report the
    // close again.
    EXPECT_EQ(unloads.count(), 1);
    // The check is at least one, since Change may fire more than once for a single apply.
    EXPECT_GE(changes.count(), 1);
    settle();
    EXPECT_EQ(box->popup(), nullptr);
    EXPECT_EQ(DateTimePopup::current(), nullptr);
}

TEST(CalendarPopupTest, EscapeKeepsTheValue)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15, 10, 20, 30)));
    QSignalSpy unloads(box, &DateTimeBox::UnloadAdditionForm);
    CalendarPopup* popup = openedCalendar(box);
    ASSERT_NE(popup, nullptr);
    QTableView* table = dayTable(popup);
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(popup->calendar()->selectedDate(), QDate(2026, 4, 16)) << "arrows only move";
    auto* yearButton = popup->calendar()->findChild<QWidget*>("qt_calendar_yearbutton");
    auto* yearEditor = popup->calendar()->findChild<QAbstractSpinBox*>();
    ASSERT_TRUE(yearButton && yearEditor);
    QTest::mouseClick(yearButton, Qt::LeftButton);
    ASSERT_TRUE(yearEditor->isVisible());
    // The first Escape is taken by the year editor and closes only that editor.
    QTest::keyClick(yearEditor, Qt::Key_Escape);
    EXPECT_TRUE(box->IsAdditionalFormShow()) << "Escape in the year editor ends only that";
    // The second Escape reaches the calendar and cancels, so the value is still 15 April.
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(box->engine().storedValue(), ole(2026, 4, 15, 10, 20, 30));
    EXPECT_FALSE(box->IsAdditionalFormShow());
    EXPECT_EQ(unloads.count(), 1);
    settle();

    // A click elsewhere takes the focus away and cancels as well. The window system routes
    // it to the pop-up's window, which holds the mouse grab.
    CalendarPopup* again = openedCalendar(box);
    ASSERT_NE(again, nullptr);
    // (-20,-20) in the pop-up's coordinates lies outside its rect and away from the box's button.
    // The press therefore closes the pop-up without setting WA_NoMouseReplay.
    QTest::mouseClick(again->windowHandle(), Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(box->IsAdditionalFormShow());
    EXPECT_EQ(unloads.count(), 2);
    EXPECT_DOUBLE_EQ(box->engine().storedValue(), ole(2026, 4, 15, 10, 20, 30));
    settle();
}

TEST(CalendarPopupTest, ButtonClosesItsOpenPopupWithoutOpeningItAgain)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    box->setVariantValue(Variant::fromDate(ole(2026, 4, 15)));
    // The calendar and the clock both rely on DateTimePopup::mousePressEvent for this behaviour.
    for (int mode : {dtb::mdDate, dtb::mdTime}) {
        box->setMode(mode);
        box->openPopup();
        QWidget* popup = box->popup();
        ASSERT_NE(popup, nullptr);
        // The button's centre is mapped into the pop-up's coordinates because the pop-up's window
        // receives the press. There WA_NoMouseReplay keeps the press from reaching the button and
        // opening the pop-up again.
        const QPoint button = popup->mapFromGlobal(box->mapToGlobal(box->buttonRect().center()));
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, button);
        settle();
        EXPECT_FALSE(box->IsAdditionalFormShow()) << mode;
        EXPECT_EQ(box->popup(), nullptr) << mode;
    }
}

TEST(CalendarPopupTest, EmptyBoxOpenedWithSpaceShowsTodayAndEnterTakesIt)
{
    testing::FakeClock clock(QDateTime(QDate(2026, 2, 3), QTime(11, 0)));
    BoxHost host;
    DateTimeBox* box = host.box;
    // A value is stored and then cleared, so the empty box still holds 06:05:04 as its time of
    // day.
    box->setVariantValue(Variant::fromDate(ole(2020, 7, 7, 6, 5, 4)));
    box->setValue(QVariant());
    box->setFocus();
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_Space);
    auto* popup = qobject_cast<CalendarPopup*>(box->popup());
    ASSERT_NE(popup, nullptr);
    // With the box empty, the calendar opens on the fake clock's date, 3 February.
    EXPECT_EQ(popup->calendar()->selectedDate(), QDate(2026, 2, 3));
    QTest::keyClick(dayTable(popup), Qt::Key_Return);
    EXPECT_FALSE(box->isNull());
    // The date comes from the calendar and the time of day from the stored value: 2026-02-03
    // 06:05:04.
    EXPECT_DOUBLE_EQ(box->engine().storedValue(), ole(2026, 2, 3, 6, 5, 4))
        << "the stored time of day stays";
    settle();
}

TEST(CalendarPopupTest, BoxNearTheScreenBottomOpensAbove)
{
    testing::FakeClock clock;
    BoxHost host;
    DateTimeBox* box = host.box;
    const QRect screen = box->screen()->availableGeometry();
    // Only 40 pixels are left below the window's top, which is too little for the calendar under
    // the box.
    host.window->move(screen.left() + 50, screen.bottom() - 40);
    QApplication::processEvents();
    CalendarPopup* popup = openedCalendar(box);
    ASSERT_NE(popup, nullptr);
    const QRect boxArea(box->mapToGlobal(QPoint(0, 0)), box->size());
    // From showBelowOwner, top = box.top() − 1 − height, so the frame's bottom row is box.top() −
    // 2.
    EXPECT_EQ(popup->frameGeometry().bottom(), boxArea.top() - 2);
    popup->cancel();
    settle();
}

TEST(CalendarPopupTest, OnePopupAtATimeAndNoneOutlivesItsBox)
{
    testing::FakeClock clock;
    BoxHost first;
    BoxHost second;
    second.box->setMode(dtb::mdTime);
    QSignalSpy firstUnloads(first.box, &DateTimeBox::UnloadAdditionForm);
    first.box->openPopup();
    ASSERT_TRUE(first.box->IsAdditionalFormShow());
    // The second pop-up's constructor cancels the first, which gives the first box exactly one
    // unload.
    second.box->openPopup();
    EXPECT_FALSE(first.box->IsAdditionalFormShow());
    EXPECT_EQ(firstUnloads.count(), 1);
    ASSERT_NE(qobject_cast<ClockPicker*>(second.box->popup()), nullptr);

    QSignalSpy secondUnloads(second.box, &DateTimeBox::UnloadAdditionForm);
    QPointer<QWidget> popup = second.box->popup();
    // Deleting a box whose pop-up is open must still report one unload and leave no pop-up behind
    // once deletions are flushed.
    delete second.box;
    EXPECT_EQ(secondUnloads.count(), 1);
    settle();
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(DateTimePopup::current(), nullptr);

    // Mode 5 is outside the modes that open a pop-up, so openPopup leaves the box without one.
    first.box->setMode(5);
    first.box->openPopup();
    EXPECT_FALSE(first.box->IsAdditionalFormShow()) << "an unknown mode opens nothing";
}

} // namespace
} // namespace kv
