/*
 * Tests FormManager's ways of showing a window. The first tests use CoreFixture's scripted
 * dialogs, which record each window's title and can be made to throw. The last uses real Qt
 * windows to see which window is modal while ShowNonModalFormAsModal waits.
 */
#include "CoreFixture.h"

#include <FormManager.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

using kv::Common;
using kv::Error;
using kv::FormManager;

namespace {

class FormManagerTest : public kv::testing::CoreFixture
{
protected:
    // Makes the next window shown through the scripted dialogs throw, as a display failure.
    void failNextWindow()
    {
        dialogs.queueWindow(
            [](QWidget&) -> int { throw Error(5, QStringLiteral("Form already displayed")); });
    }

    QDialog window;
};

// A failure is raised with the window's own text under the qualified prv_ShowModalForm source, as
// the only record.
TEST_F(FormManagerTest, ShowModalFormRaisesAFailureUnderItsOwnSource)
{
    window.setWindowTitle(QStringLiteral("Modal"));
    FormManager::ShowModalForm(window);
    EXPECT_EQ(dialogs.windows(), QStringList({"Modal"}));

    failNextWindow();
    const Error e = errorOf([this] { FormManager::ShowModalForm(window); });
    EXPECT_EQ(e.description(), "Form already displayed");
    EXPECT_EQ(e.source(), "GlobalFunctions::prv_ShowModalForm");
    EXPECT_EQ(sources(), QStringList({"GlobalFunctions::prv_ShowModalForm"}));
}

// Each run starts with a pending error in the collection. With no failure one window is shown;
// with one or two failures a second window is shown, and there is no third try. The call never
// throws and leaves the collection empty.
TEST_F(FormManagerTest, ShowNonModalFormAsModalFallsBackAndEmptiesTheCollection)
{
    const struct
    {
        int failures;
        int shown;
    } cases[] = {{0, 1}, {1, 2}, {2, 2}};
    for (const auto& c : cases) {
        const qsizetype before = dialogs.windows().size();
        errorOf([] { Common::RaiseError(QStringLiteral("pending"), QStringLiteral("A::b")); });
        for (int i = 0; i < c.failures; ++i)
            failNextWindow();
        EXPECT_NO_THROW(FormManager::ShowNonModalFormAsModal(window));
        EXPECT_EQ(dialogs.windows().size() - before, c.shown) << c.failures;
        EXPECT_EQ(Common::ErrorCount(), 0) << c.failures;
    }
}

TEST_F(FormManagerTest, ShowNonModalFormAsModalLeavesOtherWindowsWorkingUnlessOneIsModal)
{
    // Real windows: what matters is which window blocks the others while the caller waits.
    kv::Dialogs::setInstance(nullptr);
    for (const bool modalOpen : {false, true}) {
        QDialog blocker;
        if (modalOpen)
            blocker.open();
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(0);
        QWidget* modalDuringWait = nullptr;
        // After 20 ms, notes the modal widget during the wait and closes the window, which ends
        // the wait.
        QTimer::singleShot(20, [&] {
            modalDuringWait = QApplication::activeModalWidget();
            window.close();
        });
        FormManager::ShowNonModalFormAsModal(window);
        blocker.close();
        // Without a modal window nothing blocks the others; with one, the window goes
        // modal on top of it so that it can be reached.
        EXPECT_EQ(modalDuringWait, modalOpen ? &window : nullptr) << modalOpen;
        EXPECT_GT(ticks, 0) << "timers fire during the wait";
        EXPECT_FALSE(window.isVisible());
    }
    kv::Dialogs::setInstance(&dialogs);
}

} // namespace
