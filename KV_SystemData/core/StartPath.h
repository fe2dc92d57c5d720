#pragma once

#include "kv_systemdata_export.h"

#include <QString>

namespace kv {

/// The default start path: the folder whose metadata/System.xml is the framework metadata.
class KV_SYSTEMDATA_EXPORT StartPath
{
public:
    /// For a program in programFolder: that folder when System.xml sits beside the program
    /// (a build tree), else the installed shared folder (share/kv beside bin/) when it
    /// holds System.xml, else the program's folder.
    static QString forProgram(const QString& programFolder);
};

} // namespace kv
