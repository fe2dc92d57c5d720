/*
 * Runs the printing of a grid from a preview window. run shows a print preview that paints through
 * paint with abortOnStop off. takeOverPrintButton reroutes the preview's Print action to
 * printWithDialog. printWithDialog turns the dialog's choice of all pages, a page range or the
 * selection into FlexGridPrinter options. paint then runs FlexGridPrinter::print under a modal
 * progress window whose Cancel the progress callback reports. The one QPrinter the job owns
 * carries its settings from the preview to the dialog and the output.
 */
#include "GridPrintJob.h"
#include "FlexGrid.h"

#include <Dialogs.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>

namespace kv {

GridPrintJob::GridPrintJob(const FlexGrid& grid, const QString& title, const Texts& texts,
                           QWidget* parent)
    : m_grid(grid)
    , m_title(title)
    , m_texts(texts)
    , m_parent(parent)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // Landscape is only the starting setting; the preview and the dialog can change it on the same
    // printer.
    m_printer->setPageOrientation(QPageLayout::Landscape);
    // 300 twips = 15 points on every side.
    m_printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Point);
    // The print dialog offers "<document name>.pdf" as the file to print to.
    m_printer->setDocName(title);
}

GridPrintJob::~GridPrintJob() = default;

QPrinter& GridPrintJob::printer()
{
    return *m_printer;
}

void GridPrintJob::run()
{
    // The preview works on m_printer itself, so orientation or margins changed there stay in
    // effect for printWithDialog.
    QPrintPreviewDialog preview(m_printer.get(), m_parent);
    preview.setObjectName(QStringLiteral("ListPrintPreview"));
    preview.setWindowTitle(m_title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [this, &preview](QPrinter* printer) {
                         FlexGridPrinter::Options options;
                         // A cancelled preview keeps the pages made so far, and no output file is
                         // removed.
                         options.abortOnStop = false;
                         paint(*printer, options, &preview);
                     });
    takeOverPrintButton(preview);
    // Blocks until the preview closes.
    Dialogs::instance().exec(preview);
}

void GridPrintJob::takeOverPrintButton(QPrintPreviewDialog& preview)
{
    // The preview's own Print button prints everything at once with no way to stop it:
    // it leads to this job's dialog instead, which offers the selection too.
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : preview.findChildren<QAction*>()) {
        if (action->text() != print)
            continue;
        action->setObjectName(QStringLiteral("actPrint"));
        // Drops every existing handler of triggered, so the preview's built-in printing no longer
        // runs.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QObject::connect(action, &QAction::triggered, &preview, [this, &preview] {
            // The preview closes only when pages were printed; a cancelled dialog or job leaves it
            // open.
            if (printWithDialog(&preview))
                preview.accept();
        });
    }
}

std::vector<int> GridPrintJob::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_grid.selectionModel()->selectedRows())
        rows.push_back(index.row() + m_grid.fixedRows());
    // Sorted, so the selection prints in grid order and not in the order it was selected.
    std::sort(rows.begin(), rows.end());
    const int current = m_grid.row();
    // With no selection, the current data row counts as the selection.
    if (rows.empty() && current >= m_grid.fixedRows() && current < m_grid.rows())
        rows.push_back(current);
    // The empty row for new objects is nothing to print.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int row) {
                                  // Only the grid's last row is dropped, and only when column 1 is
                                  // empty, as in FlexGridPrinter's own choice of rows.
                                  return row == m_grid.rows() - 1 &&
                                         m_grid.textMatrix(row, 1).isEmpty();
                              }),
               rows.end());
    return rows;
}

bool GridPrintJob::printWithDialog(QWidget* parent)
{
    QPrintDialog dialog(m_printer.get(), parent ? parent : m_parent);
    dialog.setWindowTitle(m_title);
    const std::vector<int> selection = selectedRows();
    QAbstractPrintDialog::PrintDialogOptions offered =
        dialog.options() | QAbstractPrintDialog::PrintPageRange;
    // The Selection choice is offered only when there is at least one row to print.
    offered.setFlag(QAbstractPrintDialog::PrintSelection, !selection.empty());
    dialog.setOptions(offered);
    if (Dialogs::instance().exec(dialog) != QDialog::Accepted)
        return false;
    FlexGridPrinter::Options options;
    // All pages falls to default: empty options mean every data row and every page.
    switch (m_printer->printRange()) {
    case QPrinter::Selection:
        options.rows = selection;
        break;
    case QPrinter::PageRange:
        options.fromPage = m_printer->fromPage();
        options.toPage = m_printer->toPage();
        break;
    default:
        break;
    }
    // Pages are printed on the job's printer, with the progress window over the given parent.
    return paint(*m_printer, options, parent);
}

bool GridPrintJob::paint(QPrinter& printer, FlexGridPrinter::Options options, QWidget* parent)
{
    QProgressDialog progress(parent ? parent : m_parent);
    progress.setObjectName(QStringLiteral("PrintProgress"));
    progress.setWindowTitle(m_title);
    progress.setWindowModality(Qt::ApplicationModal);
    // Shown at once: its Cancel must be within reach from the first page on.
    progress.setMinimumDuration(0);
    // Without these two settings, the last callback, with done equal to total, could hide or reset
    // the window. A reset would also clear wasCanceled.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Captures the progress window by reference; it is used only during the print call below.
    options.progress = [&](int done, int total) {
        // The maximum is at least 1 so the range is never empty. The label counts from 1: done 2
        // of 5 shows page 3 of 5, and the final call stays capped at 5 of 5.
        progress.setMaximum(std::max(1, total));
        progress.setLabelText(m_texts.progressCaption + QStringLiteral(": ") + m_texts.page +
                              QLatin1Char(' ') + QString::number(std::min(done + 1, total)) +
                              QLatin1Char(' ') + m_texts.of + QLatin1Char(' ') +
                              QString::number(total));
        progress.setValue(done);
        // Once Cancel has been pressed, false is returned, and FlexGridPrinter stops before its
        // next page.
        return !progress.wasCanceled();
    };
    const int pages = FlexGridPrinter::print(m_grid, printer, options);
    progress.close();
    if (pages >= 0)
        return true;
    // Half a file is no use to anyone.
    if (options.abortOnStop && printer.outputFormat() == QPrinter::PdfFormat &&
        !printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
    return false;
}

} // namespace kv
