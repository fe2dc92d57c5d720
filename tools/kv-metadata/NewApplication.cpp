/*
 * Copies every file under the resource folder ":/template" into the target folder at the same
 * relative path. In XML files only, the trimmed, escaped application name replaces each "@NAME@".
 * create rejects an empty name or a non-empty folder before writing anything, then stops at the
 * first file that fails and returns its message.
 */
#include "NewApplication.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString TemplateRoot = QStringLiteral(":/template");
const QByteArray NamePlaceholder = QByteArrayLiteral("@NAME@");

// An unreadable template yields an empty array, not an error.
QByteArray readTemplate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

/// The name goes into XML attribute values, so its markup characters are escaped.
QByteArray contentOf(const QString& path, const QString& name)
{
    QByteArray content = readTemplate(path);
    if (path.endsWith(QLatin1String(".xml")))
        content.replace(NamePlaceholder, name.toHtmlEscaped().toUtf8());
    return content;
}

// Empty on success. QSaveFile writes to a temporary file and replaces the target only on commit.
QString writeFile(const QString& target, const QByteArray& content)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("cannot create the folder of ") + target;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QStringLiteral("cannot write ") + target + QStringLiteral(": ") + file.errorString();
    return {};
}

} // namespace

QString NewApplication::create(const QString& folder, const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("the application needs a name (--name NAME)");
    const QDir target(folder);
    if (target.exists() && !target.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return folder + QStringLiteral(" is not empty: give a new or an empty folder");
    QDirIterator files(TemplateRoot, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // Drops the root and its slash: ":/template/metadata/Information.xml" becomes
        // "metadata/Information.xml".
        const QString relative = source.mid(TemplateRoot.size() + 1);
        const QString error =
            writeFile(target.filePath(relative), contentOf(source, name.trimmed()));
        if (!error.isEmpty())
            return error;
    }
    return {};
}
