#pragma once

#include "FlexGridPrinter.h"
#include "kv_visualcontrols_export.h"

#include <QString>

#include <memory>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace kv {

class FlexGrid;

/// Printing a grid the way a long list needs it: a preview first; its Print button opens
/// the print dialog, which offers all pages, a page range or the selected rows; pages are
/// made under a progress window whose Cancel stops them (a cancelled file is removed).
/// Every window shows the list's title, which is also the document's and default file's
/// name.
class KV_VISUALCONTROLS_EXPORT GridPrintJob
{
public:
    struct Texts
    {
        QString progressCaption;
        QString page;
        QString of;
    };

    GridPrintJob(const FlexGrid& grid, const QString& title, const Texts& texts, QWidget* parent);
    ~GridPrintJob();

    /// Shows the preview; returns when it is closed (after printing or not).
    void run();
    /// The print dialog and then the pages; false when the dialog or the pages were
    /// cancelled.
    bool printWithDialog(QWidget* parent);
    QPrinter& printer();

private:
    /// The pages with the progress window; false when cancelled.
    bool paint(QPrinter& printer, FlexGridPrinter::Options options, QWidget* parent);
    std::vector<int> selectedRows() const;
    void takeOverPrintButton(QPrintPreviewDialog& preview);

    const FlexGrid& m_grid;
    QString m_title;
    Texts m_texts;
    QWidget* m_parent;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace kv
