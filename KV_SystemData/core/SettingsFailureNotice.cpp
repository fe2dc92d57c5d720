#include "SettingsFailureNotice.h"

#include "Common.h"
#include "SystemText.h"

#include <Dialogs.h>
#include <UserSettings.h>

#include <QDir>

namespace kv {

namespace {

// Runs once during static initialisation of this library. The variable exists only to trigger the
// call.
[[maybe_unused]] const bool installed = [] {
    UserSettings::setFailureHandler(&SettingsFailureNotice::show);
    return true;
}();

} // namespace

// The localised text "ErrorMessageSettingsNotSaved" is used, or the built-in sentence when it is
// blank. The file path is appended in native separators, and the box is titled with the
// application title.
void SettingsFailureNotice::show(const QString& path)
{
    const QString text =
        SystemText::get(QStringLiteral("ErrorMessageSettingsNotSaved"),
                        QStringLiteral("Your settings could not be saved, as their file cannot "
                                       "be written (the disk may be full). The settings saved "
                                       "before are kept."));
    Dialogs::instance().messageBox(
        text + QStringLiteral(" <") + QDir::toNativeSeparators(path) + u'>',
        Common::SystemValue(QStringLiteral("ApplicationTitle")), vbOKOnly | vbExclamation);
}

} // namespace kv
