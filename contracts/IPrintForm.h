#pragma once

#include <Variant.h>

#include <QString>

namespace kv {

/// ProgID of the print-form component; Common::CreateObjectSmart gives a QObject that is
/// an IPrintForm.
inline constexpr char PrintFormProgId[] = "KV_FilterAndReport.PrintForm";

/// Prints one object through a print form of the metadata (TPrintForm: an HTML template
/// under the application's folder "printforms/" filled with the object's values and the
/// rows of the form's Query).
class IPrintForm
{
public:
    virtual ~IPrintForm() = default;

    /// Prints the object vObjectID with the print form sPrintFormName. bPreviewBefore
    /// shows a print preview first (printed from there or closed); otherwise the print
    /// dialog, shown through the Dialogs service, chooses the printer or a PDF file.
    /// A cancelled dialog prints nothing and is not an error; an unknown form, a missing
    /// template or a failing query raises.
    virtual void PrintForm(const QString& sPrintFormName, const Variant& vObjectID,
                           bool bPreviewBefore) = 0;
};

} // namespace kv
