#include "FormManager.h"

#include "Common.h"

#include <Dialogs.h>

namespace kv {

namespace {

QString currentDescription()
{
    try {
        throw;
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}

} // namespace

void FormManager::ShowModalForm(QWidget& frm)
{
    try {
        Dialogs::instance().exec(frm);
    } catch (...) {
        Common::SaveLastError(currentDescription(),
                              QStringLiteral("GlobalFunctions::prv_ShowModalForm"));
        Common::RaiseError();
    }
}

void FormManager::ShowNonModalFormAsModal(QWidget& frm)
{
    // The dialogs service runs a local event loop, so timers and other windows keep being
    // served while the window is up.
    try {
        Dialogs::instance().exec(frm);
    } catch (...) {
        try {
            ShowModalForm(frm);
        } catch (...) {
        }
    }
    Common::ClearErrorCollection();
}

} // namespace kv
