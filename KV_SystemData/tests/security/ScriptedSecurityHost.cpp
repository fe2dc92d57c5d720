/*
 * Implements the scripted test host. It installs itself as the current SecurityHost for its
 * lifetime and records each progress, status-panel, logout-timer and main-window call in public
 * lists. Each login window it is asked to show takes the next queued script, which drives the
 * LoginProcedure's OK and Cancel handlers. When no script is left, the window is cancelled.
 */
#include "ScriptedSecurityHost.h"

namespace kv::testing {

ScriptedSecurityHost::ScriptedSecurityHost()
{
    SecurityHost::setInstance(this);
}

ScriptedSecurityHost::~ScriptedSecurityHost()
{
    // Clears the instance so later code does not reach this host once it is destroyed.
    SecurityHost::setInstance(nullptr);
}

// The new password is passed as both the entry and its confirmation, so the two always match.
void ScriptedSecurityHost::pressOk(LoginProcedure& procedure, const QString& password,
                                   const QString& newPassword)
{
    // The new password typed twice, the same.
    procedure.cmdOK_Click(procedure.prv_DetectUserName(), procedure.UserNameLockedOnLoad(),
                          password, newPassword, newPassword);
}

void ScriptedSecurityHost::typeAndPressOk(LoginProcedure& procedure, const QString& userName,
                                          const QString& password)
{
    // False tells the procedure the name box was not locked.
    procedure.cmdOK_Click(userName, false, password);
}

ScriptedSecurityHost::WindowScript ScriptedSecurityHost::okThenCancel(const QString& password,
                                                                      const QString& newPassword)
{
    // Arguments are captured by value because the script runs later, when the window shows. Cancel
    // follows only a failed OK, so a rejected login still ends this showing.
    return [password, newPassword](LoginProcedure& procedure) {
        pressOk(procedure, password, newPassword);
        if (!procedure.OperationSucceeded())
            procedure.cmdCancel_Click();
    };
}

ScriptedSecurityHost::WindowScript ScriptedSecurityHost::typeOkThenCancel(const QString& userName,
                                                                          const QString& password)
{
    return [userName, password](LoginProcedure& procedure) {
        typeAndPressOk(procedure, userName, password);
        if (!procedure.OperationSucceeded())
            procedure.cmdCancel_Click();
    };
}

void ScriptedSecurityHost::SetProgress(int iPercent, const QString& sStatus)
{
    progress.append({iPercent, sStatus});
}

void ScriptedSecurityHost::SetStatusPanelValue(int iPanel, const QString& sText)
{
    statusPanels.append({iPanel, sText});
}

void ScriptedSecurityHost::SetLogoutTimerEnabled(bool bEnabled)
{
    logoutTimer.append(bEnabled);
}

void ScriptedSecurityHost::ShowMainWindow()
{
    ++mainWindowShown;
}

void ScriptedSecurityHost::ShowLoginForm(LoginProcedure& procedure)
{
    // The mode is recorded before any script runs, so every showing is counted, cancelled ones
    // included.
    loginWindows.append(procedure.ChangePasswordMode());
    if (m_windows.empty()) {
        procedure.cmdCancel_Click();
        return;
    }
    // The script is popped before it runs, so a window shown while it runs takes the next script.
    WindowScript script = std::move(m_windows.front());
    m_windows.pop_front();
    script(procedure);
}

} // namespace kv::testing
