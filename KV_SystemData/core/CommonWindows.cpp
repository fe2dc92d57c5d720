/*
 * Drives the framework's splash window and main-window status panels. The splash is created on
 * first use and kept in StartupState as a QPointer. ShowSplash sets it up and shows it,
 * SetProgress updates it while it exists, and UnloadSplash deletes it. SaveLastMouseMoveTime
 * records the monotonic time of the last user activity.
 */
#include "Common.h"

#include "Common_p.h"
#include "FormManager.h"
#include "frmMain.h"
#include "frmSplash.h"

#include <Clock.h>
#include <ErrorTrap.h>
#include <Twips.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace kv {

namespace {

detail::StartupState& startup()
{
    return detail::commonState().startup;
}

frmSplash& prv_LoadSplash()
{
    if (!startup().splash)
        startup().splash = new frmSplash();
    return *startup().splash;
}

void centerOnScreen(QWidget& window)
{
    // Without a primary screen the window keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

void Common::ShowSplash(const QString& sMessage, const QString& sStatus, const Variant& Modal)
{
    trap(QStringLiteral("Common::ShowSplash"), [&] {
        frmSplash& splash = prv_LoadSplash();
        // A missing Modal shows a splash with progress that does not block. Modal equal to 1 shows
        // a modal about box that is unloaded once it closes. Any other value shows a splash
        // without progress that does not block.
        const bool aboutBox = !Modal.isMissing() && Modal.toLong() == 1;
        splash.setAboutBox(aboutBox);
        splash.setMessage(sMessage);
        splash.setStatus(sStatus);
        splash.setProgressVisible(Modal.isMissing());
        splash.SetProgress(10, sStatus);
        centerOnScreen(splash);
        if (aboutBox) {
            ShowModalForm(splash);
            UnloadSplash();
            return;
        }
        splash.show();
        splash.raise();
        // Pending events are processed, but user input is excluded, so the splash paints before
        // start-up work resumes without reacting to clicks.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void Common::SetProgress(int iPersent, const QString& sStatus)
{
    trap(QStringLiteral("Common::SetProgress"), [&] {
        if (frmSplash* splash = startup().splash)
            splash->SetProgress(std::min(iPersent, 100), sStatus);
    });
}

void Common::UnloadSplash()
{
    trap(QStringLiteral("Common::UnloadSplash"), [] {
        frmSplash* splash = startup().splash;
        if (!splash)
            return;
        splash->hide();
        // After the delete the QPointer is null, so the next ShowSplash creates a new window.
        delete splash;
    });
}

void Common::SetStatusPanelValue(int vPanNumber, const Variant& vText, const Variant& vToolTipText)
{
    try {
        if (frmMain* mainForm = startup().mainForm)
            mainForm->setStatusPanel(vPanNumber, vText, vToolTipText);
    } catch (...) {
    }
    // Errors are swallowed and the collection is emptied even on success, so updating a status
    // panel never leaves records behind.
    ClearErrorCollection();
}

void Common::SaveLastMouseMoveTime()
{
    startup().lastActivityMs = Clock::instance().monotonicMs();
}

} // namespace kv
