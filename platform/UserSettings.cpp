/*
 * Stores per-user strings in one INI file per application through QSettings, with sections and
 * keys escaped so that they cannot form sub-groups. Each call opens its own QSettings on the file.
 * Writes go through finish(), which syncs the file and reports an access failure only once per
 * file, until a write to that file succeeds again. The folder override and the failure handler are
 * process-wide statics.
 */
#include "UserSettings.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

namespace kv {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "kv.settings")

QString& folderOverride()
{
    // Empty means no override is set.
    static QString folder;
    return folder;
}

UserSettings::FailureHandler& failureHandler()
{
    static UserSettings::FailureHandler handler;
    return handler;
}

/// Writes the pending changes; reports the first failure of a file once.
bool finish(QSettings& settings)
{
    settings.sync();
    // Holds the files whose last write failed. It is shared by every write in the process.
    static QSet<QString> failing;
    const QString file = settings.fileName();
    // Only AccessError counts as a failure. A FormatError from a file that could not be parsed is
    // treated as a success here.
    if (settings.status() != QSettings::AccessError) {
        // A success re-arms the report, so the next failure of this file is reported again.
        failing.remove(file);
        return true;
    }
    if (failing.contains(file))
        return false;
    failing.insert(file);
    if (failureHandler())
        failureHandler()(file);
    else
        qCWarning(settingsLog) << "cannot write" << file;
    return false;
}

/// A slash would open a sub-group; names keep it as text.
QString escaped(QString name)
{
    // The % sign is escaped first so that the % of later escapes is not escaped again. "a/b"
    // becomes "a%2Fb", and the literal text "a%2Fb" becomes "a%252Fb", so the two stay distinct.
    return name.replace(QLatin1Char('%'), QLatin1String("%25"))
        .replace(QLatin1Char('/'), QLatin1String("%2F"))
        .replace(QLatin1Char('\\'), QLatin1String("%5C"));
}

QString path(const QString& section, const QString& key)
{
    return escaped(section) + QLatin1Char('/') + escaped(key);
}

QString fileName(QString application)
{
    if (application.trimmed().isEmpty())
        application = QStringLiteral("KV_Application");
    // A blank name falls back to KV_Application.ini. The % signs of escapes turn into _ in file
    // names, so "My/App" becomes "My_2FApp.ini".
    return escaped(application).replace(QLatin1Char('%'), QLatin1Char('_')) + QLatin1String(".ini");
}

} // namespace

QString UserSettings::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/kv-framework");
}

void UserSettings::setFolder(const QString& folder)
{
    folderOverride() = folder;
}

QString UserSettings::filePath(const QString& application)
{
    return QDir(folder()).filePath(fileName(application));
}

QString UserSettings::get(const QString& application, const QString& section, const QString& key,
                          const QString& defaultValue)
{
    QSettings settings(filePath(application), QSettings::IniFormat);
    return settings.value(path(section, key), defaultValue).toString();
}

bool UserSettings::save(const QString& application, const QString& section, const QString& key,
                        const QString& value)
{
    return saveAll(application, section, {{key, value}});
}

bool UserSettings::saveAll(const QString& application, const QString& section,
                           const QList<std::pair<QString, QString>>& values)
{
    // Creates the folder before writing, so the first save into a new folder can write its file.
    QDir().mkpath(folder());
    // QSettings rewrites the whole file through a temporary one (atomic sync is its default)
    // once per instance with pending changes; values already stored leave it untouched.
    QSettings settings(filePath(application), QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    bool changed = false;
    for (const auto& [key, value] : values) {
        const QString name = path(section, key);
        const QVariant stored = settings.value(name);
        // An absent key gives an invalid QVariant. Saving an empty text under a missing key
        // therefore still counts as a change.
        if (stored.isValid() && stored.toString() == value)
            continue;
        settings.setValue(name, value);
        changed = true;
    }
    // When nothing changed, no sync is attempted and true is returned, even if the file could not
    // have been written.
    return !changed || finish(settings);
}

bool UserSettings::remove(const QString& application, const QString& section, const QString& key)
{
    QSettings settings(filePath(application), QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    // Syncs even when the key was absent, so remove always goes through the failure report.
    settings.remove(path(section, key));
    return finish(settings);
}

void UserSettings::setFailureHandler(FailureHandler handler)
{
    failureHandler() = std::move(handler);
}

} // namespace kv
