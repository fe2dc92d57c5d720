#pragma once

#include "kv_filterandreport_export.h"

#include <QObject>

namespace kv {

/// Reports of the lists (ProgID "KV_FilterAndReport.Report").
class KV_FILTERANDREPORT_EXPORT Report : public QObject
{
    Q_OBJECT

public:
    explicit Report(QObject* parent = nullptr);
    ~Report() override;

    /// Asks for a file name (an Excel workbook or CSV text), writes the grid's header and
    /// rows there with progress the user can cancel, and opens the file with the
    /// desktop's program for it. Nothing is written when the user cancels; a failed write
    /// raises with the file name and reason and leaves no file behind.
    Q_INVOKABLE void ExportGroupViewToExcel(QObject* grid);
};

} // namespace kv
