/*
 * Reads and sets the geometry of framework windows in twips. Each call works on the frame, which
 * is the QMdiSubWindow around an attached window and otherwise the widget itself. Getters convert
 * the pixels they read into twips through the toTwips helpers, and setters convert twips into
 * pixels before calling setGeometry. The background origin and size come from the main window's
 * background window, and only when that window is loaded.
 */
#include "FormFrame.h"

#include "Common_p.h"
#include "frmBackGround.h"
#include "frmMain.h"

#include <Twips.h>

#include <QMdiSubWindow>
#include <QWidget>

namespace kv {

namespace {

// Null when there is no main window or its background is not loaded yet; callers then report an
// empty origin or size.
frmBackGround* background()
{
    frmMain* mainForm = detail::commonState().startup.mainForm;
    return mainForm ? mainForm->backGroundIfLoaded() : nullptr;
}

QPoint toTwips(const QPoint& pixels)
{
    // Each converted value is truncated to int, so fractions of a twip are dropped.
    return QPoint(int(pixelsToTwipsX(pixels.x())), int(pixelsToTwipsY(pixels.y())));
}

QSize toTwips(const QSize& pixels)
{
    return QSize(int(pixelsToTwipsX(pixels.width())), int(pixelsToTwipsY(pixels.height())));
}

} // namespace

QWidget& FormFrame::frameOf(QWidget& form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form.parentWidget()))
        return *sub;
    return form;
}

bool FormFrame::isAttached(const QWidget& form)
{
    return qobject_cast<QMdiSubWindow*>(form.parentWidget()) != nullptr;
}

int FormFrame::windowState(QWidget& form)
{
    // Minimised is tested first, so a state carrying both flags reads as 1.
    const Qt::WindowStates state = frameOf(form).windowState();
    if (state.testFlag(Qt::WindowMinimized))
        return 1;
    return state.testFlag(Qt::WindowMaximized) ? 2 : 0;
}

void FormFrame::setWindowState(QWidget& form, int state)
{
    QWidget& frame = frameOf(form);
    // Only the minimised and maximised flags are cleared, so other flags such as full screen
    // survive; a state other than 1 or 2 leaves the frame normal.
    Qt::WindowStates states = frame.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == 1)
        states |= Qt::WindowMinimized;
    else if (state == 2)
        states |= Qt::WindowMaximized;
    frame.setWindowState(states);
}

QPoint FormFrame::position(QWidget& form)
{
    // A window's frame is the platform's: its place is that of its inside.
    QWidget& frame = frameOf(form);
    return toTwips(frame.isWindow() ? frame.geometry().topLeft() : frame.pos());
}

QSize FormFrame::size(QWidget& form)
{
    return toTwips(frameOf(form).size());
}

QSize FormFrame::scaleSize(const QWidget& form)
{
    // Uses the form itself and not its frame, so the sub-window's title bar and border are left
    // out.
    return toTwips(form.size());
}

void FormFrame::move(QWidget& form, int left, int top)
{
    QWidget& frame = frameOf(form);
    // The current pixel size is kept; for a top-level window, geometry() places the inside, so
    // left and top exclude the platform frame.
    frame.setGeometry(QRect(QPoint(twipsToPixelsX(left), twipsToPixelsY(top)), frame.size()));
}

void FormFrame::move(QWidget& form, int left, int top, int width, int height)
{
    frameOf(form).setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width),
                              twipsToPixelsY(height));
}

QPoint FormFrame::backgroundOrigin(QWidget& form)
{
    frmBackGround* area = background();
    // An attached window's position is already relative to the viewport, so its origin is (0, 0);
    // a detached window gets the viewport's screen position.
    if (!area || isAttached(form))
        return {};
    return toTwips(area->viewport()->mapToGlobal(QPoint(0, 0)));
}

QSize FormFrame::backgroundSize()
{
    frmBackGround* area = background();
    return area ? toTwips(area->viewport()->size()) : QSize();
}

} // namespace kv
