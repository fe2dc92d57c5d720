#include "UserSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kv {

namespace {

QString& folderOverride()
{
    static QString folder;
    return folder;
}

/// A slash would open a sub-group; names keep it as text.
QString escaped(QString name)
{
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

void UserSettings::save(const QString& application, const QString& section, const QString& key,
                        const QString& value)
{
    saveAll(application, section, {{key, value}});
}

void UserSettings::saveAll(const QString& application, const QString& section,
                           const QList<std::pair<QString, QString>>& values)
{
    QDir().mkpath(folder());
    // QSettings rewrites and syncs the whole file once per instance with pending changes;
    // values already stored leave it untouched.
    QSettings settings(filePath(application), QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        const QString name = path(section, key);
        const QVariant stored = settings.value(name);
        if (stored.isValid() && stored.toString() == value)
            continue;
        settings.setValue(name, value);
    }
}

void UserSettings::remove(const QString& application, const QString& section, const QString& key)
{
    QSettings settings(filePath(application), QSettings::IniFormat);
    settings.remove(path(section, key));
}

} // namespace kv
