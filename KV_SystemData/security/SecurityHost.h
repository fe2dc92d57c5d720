#pragma once

#include "kv_systemdata_export.h"

#include <QString>

namespace kv {

class LoginProcedure;

/// What the security services need of the windows around them: the splash window, the
/// main window (status bar, idle-lock timer, visibility) and the login window. The program
/// installs its own host when it builds those windows; the default one shows the main
/// window published as "MainForm", ignores the rest, and has no login window to show.
class KV_SYSTEMDATA_EXPORT SecurityHost
{
public:
    virtual ~SecurityHost();

    /// Start-up progress on the splash window.
    virtual void SetProgress(int iPercent, const QString& sStatus);
    /// Text of a panel of the main window's status bar (1-based).
    virtual void SetStatusPanelValue(int iPanel, const QString& sText);
    /// Stops or restarts the main window's idle-lock timer.
    virtual void SetLogoutTimerEnabled(bool bEnabled);
    virtual void ShowMainWindow();
    /// Shows the login window, acting through procedure, modally; returns once it is
    /// hidden. The default raises, as it has no window to show.
    virtual void ShowLoginForm(LoginProcedure& procedure);

    static SecurityHost& instance();
    /// Installs host (not owned); nullptr restores the default.
    static void setInstance(SecurityHost* host);
};

} // namespace kv
