#pragma once

#include "kv_systemdata_export.h"

class QWidget;

namespace kv {

/// Shows, registers and places the framework's windows. Global class: every member is
/// static and shares one process-wide state.
class KV_SYSTEMDATA_EXPORT FormManager
{
public:
    /// Shows frm modally; a failure is saved as the last error with the source
    /// "GlobalFunctions::prv_ShowModalForm" and raised.
    static void ShowModalForm(QWidget& frm);
    /// Shows frm so that it behaves modally while timers and other windows keep running;
    /// falls back to ShowModalForm, never raises, and empties the error collection
    /// afterwards.
    static void ShowNonModalFormAsModal(QWidget& frm);
};

} // namespace kv
