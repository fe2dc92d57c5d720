/*
 * Exports the grid of a list to an Excel workbook or a CSV file for the Report component.
 * ExportGroupViewToExcel runs the steps in order: askFileName picks the path and format, and
 * exportWithProgress hands the grid to GridExporter with a cancelable progress callback that also
 * gathers the cells whose text was cut. reportCutCells then names those cells in one message, and
 * the file is opened with the desktop's program. Captions for the file name and dialog titles come
 * from listCaption, which prefers the class view caption of an enclosing GroupView over the
 * nearest window title.
 */
#include "Report.h"
#include "GridExporter.h"

#include <FlexGrid.h>
#include <GroupView.h>

#include <Common.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <MetaData.h>
#include <MetaDataRecords.h>
#include <MousePointerHelper.h>
#include <ObjectFactory.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QUrl>

namespace kv {

namespace {

// Ties the ProgID to a factory that makes a new Report on each call.
const ProgIdRegistration registration{QStringLiteral("KV_FilterAndReport.Report"),
                                      [] { return std::make_shared<Report>(); }};

QString text(const char* key)
{
    return Common::SystemString(QLatin1String(key));
}

/// The caption of the class view a GroupView around the grid shows, if any.
QString classViewCaption(const FlexGrid& grid)
{
    // Walks from the grid outward; the first GroupView with a class view name decides, and one
    // without a name is passed over.
    for (const QWidget* widget = &grid; widget; widget = widget->parentWidget()) {
        const auto* groupView = qobject_cast<const GroupView*>(widget);
        if (!groupView || groupView->ClassViewName().isEmpty())
            continue;
        if (!Common::CheckSystemReference(QStringLiteral("MetaData")))
            return {};
        try {
            auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
            return metaData ? metaData->GetClassViewProperties(groupView->ClassViewName())
                                  .Caption.trimmed()
                            : QString();
        } catch (const Error&) {
            // A metadata failure only costs the caption: the collected error is cleared, and
            // listCaption falls back to the window title.
            Common::ClearErrorCollection();
            return {};
        }
    }
    return {};
}

/// The caption of the list that shows the grid: its class view's, else the title of the
/// nearest window around it (the list window inside the main window, not the main window).
QString listCaption(const FlexGrid& grid)
{
    if (const QString caption = classViewCaption(grid); !caption.isEmpty())
        return caption;
    for (const QWidget* widget = &grid; widget; widget = widget->parentWidget()) {
        if (!widget->windowTitle().trimmed().isEmpty())
            return widget->windowTitle().trimmed();
    }
    return {};
}

/// A file name from the list's caption, without characters file systems refuse.
QString suggestedName(const FlexGrid& grid)
{
    QString name = listCaption(grid);
    // Path separators, reserved characters and control codes each become "_", so "Orders: 2/3"
    // gives "Orders_ 2_3"; an empty caption gives "List".
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(unsafe, QStringLiteral("_"));
    return name.isEmpty() ? QStringLiteral("List") : name;
}

/// The chosen file, or empty when the user cancelled.
QString askFileName(FlexGrid& grid)
{
    const QString excel = text("ReportExportFilterExcel") + QStringLiteral(" (*.xlsx)");
    const QString csv = text("ReportExportFilterCsv") + QStringLiteral(" (*.csv)");
    QFileDialog dialog(grid.window(), text("ListFormExportToExcelActionMenuName"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({excel, csv});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(suggestedName(grid) + QStringLiteral(".xlsx"));
    // Keeps the default suffix in step with the chosen filter, so a name typed without an
    // extension gets the matching one.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        dialog.setDefaultSuffix(filter == csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    });
    if (Dialogs::instance().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    const QString suffix =
        dialog.selectedNameFilter() == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    // A typed extension is kept as typed; only a bare name gets the suffix of the selected filter,
    // e.g. "report" with the CSV filter becomes "report.csv".
    if (QFileInfo(path).suffix().isEmpty())
        path += suffix;
    return path;
}

bool exportWithProgress(FlexGrid& grid, const QString& path, QStringList& cutCells)
{
    // Qt's own Cancel button, in the application's language.
    QProgressDialog progress(grid.window());
    progress.setWindowTitle(listCaption(grid));
    progress.setLabelText(text("ReportExportProgress"));
    // A maximum of at least 1 keeps the range from being 0..0 for a grid with no rows, since Qt
    // shows such a range as a busy indicator.
    progress.setRange(0, std::max(1, grid.rows()));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only when the export runs longer than 700 ms; with auto-close off it does
    // not hide itself on reaching the maximum before write returns.
    progress.setMinimumDuration(700);
    progress.setAutoClose(false);
    const auto step = [&](int done, int total) {
        // Only every 200th row and the last one update the dialog and process events, so repaints
        // do not slow a large export; returning false passes the user's cancel to the writer.
        if (done % 200 != 0 && done != total)
            return true;
        progress.setMaximum(std::max(1, total));
        progress.setValue(done);
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    return GridExporter::write(grid, path, GridExporter::formatOf(path), step, &cutCells);
}

/// Says once which cells lost the end of their text.
void reportCutCells(const FlexGrid& grid, const QStringList& cutCells)
{
    if (cutCells.isEmpty())
        return;
    Dialogs::instance().messageBox(text("ReportExportCellsCut") +
                                       cutCells.join(QStringLiteral(", ")),
                                   listCaption(grid), vbExclamation);
}

} // namespace

Report::Report(QObject* parent)
    : QObject(parent)
{}

Report::~Report() = default;

void Report::ExportGroupViewToExcel(QObject* grid)
{
    trap(QStringLiteral("Report::ExportGroupViewToExcel"), [&] {
        auto* flexGrid = qobject_cast<FlexGrid*>(grid);
        if (!flexGrid)
            throw Error(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
        const QString path = askFileName(*flexGrid);
        if (path.isEmpty())
            return;
        QStringList cutCells;
        {
            // The busy pointer scope ends before the cut-cells message and the opening of the
            // file, so the pointer is normal again for both.
            MousePointerHelper::Scope pointer;
            try {
                // A false result ends the export quietly, with no message and no file opened.
                if (!exportWithProgress(*flexGrid, path, cutCells))
                    return;
            } catch (const Error& e) {
                // The writer's error keeps its number but gains the localized prefix and is raised
                // as a critical user error for trap to report.
                throw Error(e.number(), text("ReportExportWriteError") + e.description(), {},
                            UserCritical);
            }
        }
        reportCutCells(*flexGrid, cutCells);
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
}

} // namespace kv
