/*
 * Gives Qt versions of window and process calls named after Win32 ones. It reparents a form into
 * an MDI area or another widget, gives a 32-bit tick count, places a form's frame in twips and
 * reads the cursor position in twips. It also starts a detached process or opens a URL, raising
 * SystemError when nothing can be started.
 */
#include "WinAPIWrapper.h"

#include "FormFrame.h"

#include <Clock.h>
#include <Error.h>
#include <Twips.h>

#include <QCursor>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QUrl>
#include <QWidget>

namespace kv {

namespace {

/// The window keeps the place, size and state it was given while it stood alone.
void prv_AddSubWindow(QMdiArea& area, QWidget& window)
{
    // The place and state are captured before the state is cleared and the widget is wrapped.
    const QRect geometry = window.geometry();
    const Qt::WindowStates state = window.windowState();
    // Cleared so that addSubWindow wraps a normal widget. The captured state is reapplied to the
    // sub-window afterwards.
    window.setWindowState(Qt::WindowNoState);
    QMdiSubWindow* sub = area.addSubWindow(&window);
    sub->setGeometry(geometry);
    sub->show();
    // Shown first, so that the sub-window restores to that place.
    if (state.testFlag(Qt::WindowMaximized))
        sub->showMaximized();
    else if (state.testFlag(Qt::WindowMinimized))
        sub->showMinimized();
}

[[noreturn]] void raiseCannotStart(const QString& command)
{
    throw Error(ErrorNumber::SystemError, QStringLiteral("Can't start the process: ") + command);
}

} // namespace

void WinAPIWrapper::SetParentWindow(QWidget& frmChaild, QWidget& frmParent)
{
    if (auto* area = qobject_cast<QMdiArea*>(&frmParent)) {
        prv_AddSubWindow(*area, frmChaild);
        return;
    }
    // setParent hides a widget, so its visibility is noted and restored.
    const bool visible = frmChaild.isVisible();
    // Qt::Widget makes it a child inside frmParent rather than a top-level window.
    frmChaild.setParent(&frmParent, Qt::Widget);
    if (visible)
        frmChaild.show();
}

std::int32_t WinAPIWrapper::GetTickCount()
{
    // The monotonic milliseconds are cut to 32 bits and read as signed, so the count wraps.
    // Example: 2^31 ms reads as -2147483648.
    return std::int32_t(std::uint32_t(Clock::instance().monotonicMs()));
}

void WinAPIWrapper::SetWindowPosition(QWidget& hwnd, int x, int y, int cx, int cy,
                                      bool bAllwaysOnTop)
{
    // Twips are converted to pixels and applied to the widget that FormFrame::frameOf returns for
    // hwnd.
    QWidget& frame = FormFrame::frameOf(hwnd);
    frame.setGeometry(twipsToPixelsX(x), twipsToPixelsY(y), twipsToPixelsX(cx), twipsToPixelsY(cy));
    // Only a top-level window without the hint gets it. A false bAllwaysOnTop never clears a hint
    // set earlier.
    if (bAllwaysOnTop && frame.isWindow() &&
        !frame.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // Changing the flags hides a window.
        const bool visible = frame.isVisible();
        frame.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (visible)
            frame.show();
    }
    // Raised on every call, whatever bAllwaysOnTop is.
    frame.raise();
}

void WinAPIWrapper::GetCursorPosition(int& x, int& y)
{
    const QPoint position = QCursor::pos();
    x = int(pixelsToTwipsX(position.x()));
    y = int(pixelsToTwipsY(position.y()));
}

void WinAPIWrapper::StartProcess(const QString& sCommand)
{
    // splitCommand honours quotes, so a quoted path with spaces stays one argument. A blank
    // command gives no arguments and raises.
    QStringList arguments = QProcess::splitCommand(sCommand);
    if (arguments.isEmpty())
        raiseCannotStart(sCommand);
    const QString program = arguments.takeFirst();
    // The process runs detached and is not waited on; the caller gets no exit code.
    if (!QProcess::startDetached(program, arguments))
        raiseCannotStart(sCommand);
}

void WinAPIWrapper::StartProcessInternetExplorer(const QString& sIEParameters)
{
    // fromUserInput turns input without a scheme, such as a bare host name or a local path, into a
    // full URL before it is opened.
    const QUrl url = QUrl::fromUserInput(sIEParameters.trimmed());
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        raiseCannotStart(sIEParameters);
}

} // namespace kv
