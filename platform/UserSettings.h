#pragma once

#include "platform_export.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace kv {

/// Per-user settings: one INI file per application name, a group per section.
///
/// A file is rewritten whole under a temporary name and takes its own name only when
/// complete, so a write that fails (a full disk, a read-only folder) leaves the settings
/// saved before as they were. Writes return false then, and the failure handler hears of
/// the first failure of a file (again only after a write to it succeeded).
class PLATFORM_EXPORT UserSettings
{
public:
    /// Told the path of a file that could not be written.
    using FailureHandler = std::function<void(const QString& path)>;

    /// The text stored under application, section and key, or defaultValue when absent.
    static QString get(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue = {});
    /// Writes the value unless it is already stored: a file is rewritten only on a change.
    static bool save(const QString& application, const QString& section, const QString& key,
                     const QString& value);
    /// Stores several keys of one section with a single write of the file, and none when
    /// every value is already stored.
    static bool saveAll(const QString& application, const QString& section,
                        const QList<std::pair<QString, QString>>& values);
    static bool remove(const QString& application, const QString& section, const QString& key);

    /// The folder that holds the files: the user's configuration folder unless set
    /// (tests point it at a temporary folder).
    static QString folder();
    static void setFolder(const QString& folder);
    /// The file of one application.
    static QString filePath(const QString& application);

    /// The runtime core shows the user a notice; without a handler a warning is logged.
    static void setFailureHandler(FailureHandler handler);
};

} // namespace kv
