#pragma once

#include "SecurityHost.h"
#include "kv_systemdata_export.h"

namespace kv {

/// The host the program's start-up installs: progress on the splash window, the main
/// window's status bar, idle-lock timer and visibility, and the login window frmLogin
/// shown modally through the dialogs service.
class KV_SYSTEMDATA_EXPORT ApplicationSecurityHost : public SecurityHost
{
public:
    void SetProgress(int iPercent, const QString& sStatus) override;
    void SetStatusPanelValue(int iPanel, const QString& sText) override;
    void SetLogoutTimerEnabled(bool bEnabled) override;
    void ShowMainWindow() override;
    void ShowLoginForm(LoginProcedure& procedure) override;

    /// Makes the one process-wide instance the security services' host.
    static void install();
};

} // namespace kv
