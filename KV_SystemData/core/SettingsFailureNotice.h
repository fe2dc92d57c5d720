#pragma once

#include "kv_systemdata_export.h"

#include <QString>

namespace kv {

/// Tells the user that the per-user settings file could not be written (a full disk, a
/// folder closed to writing) and that the settings saved before are kept. Installed as
/// the settings' failure handler when the runtime core loads; the program goes on.
class KV_SYSTEMDATA_EXPORT SettingsFailureNotice
{
public:
    static void show(const QString& path);
};

} // namespace kv
