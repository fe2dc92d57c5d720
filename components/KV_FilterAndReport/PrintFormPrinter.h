#pragma once

#include "kv_filterandreport_export.h"

#include <IPrintForm.h>

#include <QObject>

#include <memory>

class QTextDocument;

namespace kv {

/// The print-form component (ProgID "KV_FilterAndReport.PrintForm"; the class cannot
/// carry the name of its own member PrintForm).
///
/// A print form of the metadata names an HTML template (TemplateName, a file under the
/// application's folder "printforms/") and a Query whose marker @ID is the printed
/// object's identifier. The template is filled as PrintFormTemplate describes, with the
/// extra fields PrintFormCaption (the form's ReportCaption), PrintDate and ObjectID.
class KV_FILTERANDREPORT_EXPORT PrintFormPrinter : public QObject, public IPrintForm
{
    Q_OBJECT

public:
    explicit PrintFormPrinter(QObject* parent = nullptr);
    ~PrintFormPrinter() override;

    void PrintForm(const QString& sPrintFormName, const Variant& vObjectID,
                   bool bPreviewBefore) override;

    /// The filled HTML of the form for the object. Raises for an unknown form, a template
    /// outside "printforms/" or missing, a failing query, an unknown field.
    QString FilledHtml(const QString& sPrintFormName, const Variant& vObjectID) const;
    /// The filled form as a document; printing lays it out on the printer's pages.
    std::unique_ptr<QTextDocument> Document(const QString& sPrintFormName,
                                            const Variant& vObjectID) const;
};

} // namespace kv
