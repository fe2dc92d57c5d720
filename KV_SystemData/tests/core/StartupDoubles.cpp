#include "StartupDoubles.h"

#include <Error.h>
#include <FormManager.h>

#include <QCloseEvent>

namespace kv::testing {

TestStartForm::TestStartForm()
{
    resize(312, 213);
}

void TestStartForm::closeEvent(QCloseEvent* event)
{
    ++unloads;
    tree.Release();
    event->accept();
}

void RecordingApplication::BeforeRun(bool& flag)
{
    prv_Record(QStringLiteral("BeforeRun"));
    // The test's silent field decides whether the silent start is requested.
    flag = silent;
}

void RecordingApplication::AfterRun()
{
    prv_Record(QStringLiteral("AfterRun"));
}

void RecordingApplication::SilentRun()
{
    prv_Record(QStringLiteral("SilentRun"));
    if (onSilentRun)
        onSilentRun();
}

void RecordingApplication::prv_Record(const QString& hook)
{
    // The hook is recorded before the error is thrown, so hooks also lists the hook that failed.
    hooks.append(hook);
    if (failIn == hook)
        throw Error(ErrorNumber::SystemError, hook + QStringLiteral(" failed"));
}

void KeyedWindow::closeEvent(QCloseEvent* event)
{
    if (refuse) {
        // Ignoring the event keeps the window open while refuse is set.
        event->ignore();
        return;
    }
    if (unregisterOnClose)
        FormManager::UnRegisterFormInstance(*this);
    event->accept();
}

} // namespace kv::testing
