#pragma once

#include "kv_filterandreport_export.h"

#include <QString>

#include <functional>

namespace kv {

class FlexGrid;

/// Writes what a list grid shows to a file: the header row, then every data row, in the
/// visible columns in their order. Numbers and dates are written as such, the rest as
/// text. A file is written in full or not at all: it is made under a temporary name and
/// takes its own name only when complete.
class KV_FILTERANDREPORT_EXPORT GridExporter
{
public:
    enum class Format { Xlsx, Csv };

    /// Called after each row with the rows done and the total; false cancels.
    using Progress = std::function<bool(int done, int total)>;

    /// True when written; false when cancelled. Raises with the reason when the file
    /// cannot be written.
    static bool write(const FlexGrid& grid, const QString& path, Format format,
                      const Progress& progress = {});
    /// The format a file name asks for: CSV for ".csv", the workbook otherwise.
    static Format formatOf(const QString& path);
};

} // namespace kv
