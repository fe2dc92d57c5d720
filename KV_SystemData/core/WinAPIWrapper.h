#pragma once

#include "kv_systemdata_export.h"

#include <QString>

#include <cstdint>

class QWidget;

namespace kv {

/// The few operating-system services the framework needs. Global class: every member is
/// static. Positions and sizes are in twips.
class KV_SYSTEMDATA_EXPORT WinAPIWrapper
{
public:
    /// Makes frmChaild a child window of frmParent. Inside a window area it becomes one of
    /// its sub-windows, shown with the place, size and window state it had.
    static void SetParentWindow(QWidget& frmChaild, QWidget& frmParent);
    /// Milliseconds of the monotonic clock, as a 32-bit counter holds them.
    static std::int32_t GetTickCount();
    /// Places the window (its sub-window frame when it has one); bAllwaysOnTop keeps a
    /// top-level window above the others, otherwise it is raised.
    static void SetWindowPosition(QWidget& hwnd, int x, int y, int cx, int cy,
                                  bool bAllwaysOnTop = false);
    /// The mouse cursor on the screen.
    static void GetCursorPosition(int& x, int& y);
    /// Starts the program of the command line with its arguments split as a shell would
    /// split them, but without a shell; does not wait. Raises when it cannot start.
    static void StartProcess(const QString& sCommand);
    /// Opens sIEParameters (an address or file) with the desktop's web browser.
    static void StartProcessInternetExplorer(const QString& sIEParameters);
};

} // namespace kv
