#pragma once

#include "platform_export.h"

#include <QString>

class QWidget;

namespace kv {

/// Buttons, icon and default button of a message box, combined with "|".
enum MsgBoxStyle {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512
};

/// The button a message box was answered with.
enum MsgBoxResult {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7
};

/// Everything that waits for the user: message boxes and modal windows. The program
/// shows real windows; tests install a scripted double that answers from a queue.
class PLATFORM_EXPORT Dialogs
{
public:
    virtual ~Dialogs();

    virtual MsgBoxResult messageBox(const QString& text, const QString& title, int style);
    /// Shows window modally and returns when it is hidden or closed: a QDialog's
    /// result, otherwise 0.
    virtual int exec(QWidget& window);
    /// Shows window modeless and returns when it is hidden or closed, while every other
    /// window keeps working: a QDialog's result, otherwise 0. Raises when a modal window
    /// is up, since that would leave window out of reach.
    virtual int wait(QWidget& window);

    static Dialogs& instance();
    /// Installs dialogs (not owned); nullptr restores the real windows.
    static void setInstance(Dialogs* dialogs);
};

} // namespace kv
