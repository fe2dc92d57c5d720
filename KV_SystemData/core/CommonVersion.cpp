/*
 * Compares the program's version with the latest version recorded in the database. When the
 * database is newer, it appends " (out of date)" to the main window's caption, and when that
 * version demands an upgrade it raises an error.
 */
#include "Common.h"

#include "SecurityDb.h"
#include "VersionControl.h"

#include <ErrorTrap.h>

#include <QWidget>

namespace kv {

namespace {

/// Marks the main window of a program older than the database.
void prv_MarkOutOfDate()
{
    // Nothing is marked when no main window has been published.
    if (!Common::CheckSystemReference(QStringLiteral("MainForm")))
        return;
    auto* mainForm =
        qobject_cast<QWidget*>(Common::SystemReference(QStringLiteral("MainForm")).get());
    if (mainForm)
        mainForm->setWindowTitle(mainForm->windowTitle() + QStringLiteral(" (out of date)"));
}

} // namespace

void Common::CheckVersionUpgrade(const QObject& oEXEApplication)
{
    trap(QStringLiteral("Common::CheckVersionUpgrade"), [&] {
        const std::int32_t program = VersionControl::VersionNumber(oEXEApplication);
        const TVersionInfo info =
            VersionControl().GetLastVersionInfo(Variant(program)).toRecord<TVersionInfo>();
        // A database version equal to or older than the program's leaves everything as it is.
        if (info.number() <= program)
            return;
        prv_MarkOutOfDate();
        // Only the exact text "True" demands an upgrade. The raised message ends with the core
        // Version, a line break and the upgrade definition.
        if (info.UpgradeRequired != QLatin1String("True"))
            return;
        SecurityDb::raiseError(
            SystemString(QStringLiteral("ErrorMessageCurrentSystemVersionIsOutOfDate")) +
            SystemValue(QStringLiteral("Version")) + QStringLiteral("\r\n") +
            info.UpgradeVersionDefinition);
    });
}

} // namespace kv
