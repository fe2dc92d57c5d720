#pragma once

#include "kv_filterandreport_export.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kv {

class FlexGrid;

/// Writes what a list grid shows to a file: the header row, then every data row, in the
/// visible columns in their order. Numbers and dates are written as such, the rest as
/// text. A file is written in full or not at all: it is made under a temporary name and
/// takes its own name only when complete.
///
/// Workbook: numbers show the decimals of their column (the grid format's, else as many
/// as the column's values have); dates before 1 January 1900, which a spreadsheet cannot
/// number, are written as "yyyy-mm-dd" text; a text longer than a cell holds (32,767
/// characters) is cut, ends in "…", and its cell is reported. CSV: a text a spreadsheet
/// would run as a formula (starting with =, +, -, @, tab or carriage return, and not a
/// plain number) is written with a leading apostrophe.
class KV_FILTERANDREPORT_EXPORT GridExporter
{
public:
    enum class Format { Xlsx, Csv };

    /// Called after each row with the rows done and the total; false cancels.
    using Progress = std::function<bool(int done, int total)>;

    /// True when written; false when cancelled. Raises with the file's name and the
    /// reason when it cannot be written. cutCells receives the references ("C12") of the
    /// workbook cells whose text was cut.
    static bool write(const FlexGrid& grid, const QString& path, Format format,
                      const Progress& progress = {}, QStringList* cutCells = nullptr);
    /// The format a file name asks for: CSV for ".csv", the workbook otherwise.
    static Format formatOf(const QString& path);
};

} // namespace kv
