#pragma once

#include <LoginProcedure.h>
#include <SecurityHost.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>

namespace kv::testing {

/// Stands in for the windows around the security services: records what they are told
/// and plays the user at the login window from a queue of scripts. Installs itself for
/// its lifetime.
class ScriptedSecurityHost : public SecurityHost
{
public:
    /// What the user does in one showing of the login window.
    using WindowScript = std::function<void(LoginProcedure&)>;

    ScriptedSecurityHost();
    ~ScriptedSecurityHost() override;

    void queueWindow(WindowScript script) { m_windows.push_back(std::move(script)); }

    /// Presses OK with the name the window starts with, as it starts (locked or not).
    static void pressOk(LoginProcedure& procedure, const QString& password,
                        const QString& newPassword = QString());
    /// Types a name into the unlocked box and presses OK.
    static void typeAndPressOk(LoginProcedure& procedure, const QString& userName,
                               const QString& password);
    /// OK with password; Cancel unless that was accepted.
    static WindowScript okThenCancel(const QString& password,
                                     const QString& newPassword = QString());
    static WindowScript typeOkThenCancel(const QString& userName, const QString& password);

    void SetProgress(int iPercent, const QString& sStatus) override;
    void SetStatusPanelValue(int iPanel, const QString& sText) override;
    void SetLogoutTimerEnabled(bool bEnabled) override;
    void ShowMainWindow() override;
    void ShowLoginForm(LoginProcedure& procedure) override;

    QList<std::pair<int, QString>> progress;
    QList<std::pair<int, QString>> statusPanels;
    QList<bool> logoutTimer;
    int mainWindowShown = 0;
    /// Change mode of each login window shown, in order.
    QList<bool> loginWindows;

private:
    std::deque<WindowScript> m_windows;
};

} // namespace kv::testing
