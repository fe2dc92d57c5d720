#pragma once

#include "kv_visualcontrols_export.h"

#include <functional>
#include <vector>

class QPrinter;

namespace kv {

class FlexGrid;

/// Prints a grid as the user sees it: the visible columns in their order and widths,
/// the rows split across as many pages as the columns and rows need, with the header
/// row repeated on each page.
class KV_VISUALCONTROLS_EXPORT FlexGridPrinter
{
public:
    struct Options
    {
        /// The grid rows to print, in order; empty prints every data row.
        std::vector<int> rows;
        /// Pages fromPage..toPage (1-based) of the whole document; 0 prints every page.
        int fromPage = 0;
        int toPage = 0;
        /// Called before each page with the pages done and the pages to print; false stops.
        std::function<bool(int done, int total)> progress;
        /// Whether a stop aborts the print job; a preview keeps the pages made so far.
        bool abortOnStop = true;
    };

    /// Prints on printer as it is set up (orientation, margins, document name, output).
    /// Returns the number of pages printed, or -1 when progress stopped the printing.
    static int print(const FlexGrid& grid, QPrinter& printer, const Options& options);
    /// Every page, without progress.
    static int print(const FlexGrid& grid, QPrinter& printer);
};

} // namespace kv
