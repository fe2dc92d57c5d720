/*
 * Adapts the security services' host interface to this program: progress and status text go
 * through Common, while the idle-lock timer, showing the main window and the owner of the login
 * window come from the main form registered at start-up. The timer and show calls do nothing while
 * no main form is registered.
 */
#include "ApplicationSecurityHost.h"

#include "Common.h"
#include "Common_p.h"
#include "frmLogin.h"
#include "frmMain.h"

#include <QTimer>

namespace kv {

namespace {

frmMain* mainForm()
{
    return detail::commonState().startup.mainForm;
}

/// The owner of the login window: the main window once it is on the screen.
QWidget* loginOwner()
{
    frmMain* main = mainForm();
    // A main form that exists but is still hidden is not used, so the login window has no owner
    // before the main window appears.
    return main && main->isVisible() ? main : nullptr;
}

} // namespace

void ApplicationSecurityHost::SetProgress(int iPercent, const QString& sStatus)
{
    Common::SetProgress(iPercent, sStatus);
}

void ApplicationSecurityHost::SetStatusPanelValue(int iPanel, const QString& sText)
{
    Common::SetStatusPanelValue(iPanel, sText);
}

void ApplicationSecurityHost::SetLogoutTimerEnabled(bool bEnabled)
{
    frmMain* main = mainForm();
    if (!main)
        return;
    if (bEnabled)
        main->LogoutTimer().start();
    else
        main->LogoutTimer().stop();
}

void ApplicationSecurityHost::ShowMainWindow()
{
    if (frmMain* main = mainForm())
        main->show();
}

void ApplicationSecurityHost::ShowLoginForm(LoginProcedure& procedure)
{
    frmLogin form(procedure, loginOwner());
    Common::ShowModalForm(form);
}

void ApplicationSecurityHost::install()
{
    // The function-local static lives until the process ends, so the pointer handed to setInstance
    // stays valid.
    static ApplicationSecurityHost host;
    SecurityHost::setInstance(&host);
}

} // namespace kv
