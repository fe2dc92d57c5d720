#pragma once

#include "platform_export.h"

#include <QString>

namespace kv {

/// Per-user settings: one INI file per application name, a group per section.
class PLATFORM_EXPORT UserSettings
{
public:
    /// The text stored under application, section and key, or defaultValue when absent.
    static QString get(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue = {});
    static void save(const QString& application, const QString& section, const QString& key,
                     const QString& value);
    static void remove(const QString& application, const QString& section, const QString& key);

    /// The folder that holds the files: the user's configuration folder unless set
    /// (tests point it at a temporary folder).
    static QString folder();
    static void setFolder(const QString& folder);
    /// The file of one application.
    static QString filePath(const QString& application);
};

} // namespace kv
