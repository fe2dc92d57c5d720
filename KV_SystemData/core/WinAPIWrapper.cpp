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

[[noreturn]] void raiseCannotStart(const QString& command)
{
    throw Error(ErrorNumber::SystemError, QStringLiteral("Can't start the process: ") + command);
}

} // namespace

void WinAPIWrapper::SetParentWindow(QWidget& frmChaild, QWidget& frmParent)
{
    if (auto* area = qobject_cast<QMdiArea*>(&frmParent)) {
        const QPoint position = frmChaild.pos();
        QMdiSubWindow* sub = area->addSubWindow(&frmChaild);
        sub->move(position);
        return;
    }
    const bool visible = frmChaild.isVisible();
    frmChaild.setParent(&frmParent, Qt::Widget);
    if (visible)
        frmChaild.show();
}

std::int32_t WinAPIWrapper::GetTickCount()
{
    return std::int32_t(std::uint32_t(Clock::instance().monotonicMs()));
}

void WinAPIWrapper::SetWindowPosition(QWidget& hwnd, int x, int y, int cx, int cy,
                                      bool bAllwaysOnTop)
{
    QWidget& frame = FormFrame::frameOf(hwnd);
    frame.setGeometry(twipsToPixelsX(x), twipsToPixelsY(y), twipsToPixelsX(cx), twipsToPixelsY(cy));
    if (bAllwaysOnTop && frame.isWindow() &&
        !frame.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // Changing the flags hides a window.
        const bool visible = frame.isVisible();
        frame.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (visible)
            frame.show();
    }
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
    QStringList arguments = QProcess::splitCommand(sCommand);
    if (arguments.isEmpty())
        raiseCannotStart(sCommand);
    const QString program = arguments.takeFirst();
    if (!QProcess::startDetached(program, arguments))
        raiseCannotStart(sCommand);
}

void WinAPIWrapper::StartProcessInternetExplorer(const QString& sIEParameters)
{
    const QUrl url = QUrl::fromUserInput(sIEParameters.trimmed());
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        raiseCannotStart(sIEParameters);
}

} // namespace kv
