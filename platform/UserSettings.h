#pragma once

#include "platform_export.h"

#include <QList>
#include <QString>

#include <utility>

namespace kv {

/// Per-user settings: one INI file per application name, a group per section.
class PLATFORM_EXPORT UserSettings
{
public:
    /// The text stored under application, section and key, or defaultValue when absent.
    static QString get(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue = {});
    /// Writes the value unless it is already stored: a file is rewritten only on a change.
    static void save(const QString& application, const QString& section, const QString& key,
                     const QString& value);
    /// Stores several keys of one section with a single write of the file, and none when
    /// every value is already stored.
    static void saveAll(const QString& application, const QString& section,
                        const QList<std::pair<QString, QString>>& values);
    static void remove(const QString& application, const QString& section, const QString& key);

    /// The folder that holds the files: the user's configuration folder unless set
    /// (tests point it at a temporary folder).
    static QString folder();
    static void setFolder(const QString& folder);
    /// The file of one application.
    static QString filePath(const QString& application);
};

} // namespace kv
