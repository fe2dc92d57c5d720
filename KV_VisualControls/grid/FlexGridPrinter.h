#pragma once

#include "kv_visualcontrols_export.h"

class QPrinter;

namespace kv {

class FlexGrid;

/// Prints a grid as the user sees it: the visible columns in their order and widths,
/// every row, split across as many pages as the columns and rows need, with the header
/// row repeated on each page.
class KV_VISUALCONTROLS_EXPORT FlexGridPrinter
{
public:
    /// Prints on printer as it is set up (orientation, margins, document name, output).
    /// Returns the number of pages printed.
    static int print(const FlexGrid& grid, QPrinter& printer);
};

} // namespace kv
