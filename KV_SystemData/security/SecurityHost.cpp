/*
 * Keeps the window host the security services call: a pointer installed from outside, with a
 * built-in default behind it. instance returns the installed host, or else the static default,
 * whose methods do nothing, show "MainForm", or raise.
 */
#include "SecurityHost.h"

#include "Common.h"

#include <Error.h>

#include <QWidget>

namespace kv {

namespace {

SecurityHost*& installed()
{
    // A function-local static, so the pointer is null until a host is installed.
    static SecurityHost* host = nullptr;
    return host;
}

} // namespace

SecurityHost::~SecurityHost() = default;

void SecurityHost::SetProgress(int, const QString&) {}

void SecurityHost::SetStatusPanelValue(int, const QString&) {}

void SecurityHost::SetLogoutTimerEnabled(bool) {}

void SecurityHost::ShowMainWindow()
{
    if (!Common::CheckSystemReference(QStringLiteral("MainForm")))
        return;
    if (auto* mainForm =
            qobject_cast<QWidget*>(Common::SystemReference(QStringLiteral("MainForm")).get()))
        mainForm->show();
}

void SecurityHost::ShowLoginForm(LoginProcedure&)
{
    throw Error(ErrorNumber::SystemError, QStringLiteral("No login window is installed."));
}

SecurityHost& SecurityHost::instance()
{
    static SecurityHost defaultHost;
    SecurityHost* host = installed();
    return host ? *host : defaultHost;
}

void SecurityHost::setInstance(SecurityHost* host)
{
    installed() = host;
}

} // namespace kv
