/*
 * Creates the start form and hands it, with the program object, a new Application and the
 * command-line text, to Common::RunApplication. The form is kept in s_startForm only when the
 * start-up reports running and the program has not ended. On any other outcome a caught error is
 * shown first, a form left without a parent is deleted, and ProgramEnd::End is called unless it
 * already ran.
 */
#include "modMain.h"

#include "Application.h"
#include "ProgramEnd.h"
#include "ProgramObject.h"
#include "frmStartForm.h"

#include <Common.h>
#include <ErrorTrap.h>

#include <QApplication>

namespace kv {

QPointer<QWidget> modMain::s_startForm;

bool modMain::Main(ProgramObject& program, const QString& commandLine)
{
    QWidget* startForm = new frmStartForm;
    // The QPointer becomes null if the form is destroyed during start-up, so the cleanup below
    // never deletes it twice.
    QPointer<QWidget> created = startForm;
    bool running = false;
    try {
        const auto application = std::make_shared<Application>();
        running = Common::RunApplication(startForm, &program, application, commandLine);
    } catch (...) {
        Common::ShowError(Variant(currentError().description()),
                          Variant(QStringLiteral("Main::Main")));
    }
    if (running && !ProgramEnd::HasEnded()) {
        s_startForm = startForm;
        return true;
    }
    // A start form nobody took over goes with the failed start.
    if (created && !created->parent())
        delete created;
    if (!ProgramEnd::HasEnded())
        ProgramEnd::End();
    return false;
}

QString modMain::CommandLine(const QStringList& arguments)
{
    return arguments.mid(1).join(u' ');
}

QWidget* modMain::StartForm()
{
    return s_startForm;
}

bool modMain::HasVisibleWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) { return window->isVisible(); });
}

} // namespace kv
