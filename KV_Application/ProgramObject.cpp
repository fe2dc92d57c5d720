/*
 * Describes the running program from its file path and from the build's version numbers.
 * PrevInstance is decided once, in the constructor, by trying a per-user lock file that this
 * object then holds for its whole lifetime. The file-scope pointer makes the most recently
 * constructed object the one that instance() returns.
 */
#include "ProgramObject.h"

#include <KvVersion.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QStandardPaths>

namespace kv {

namespace {

ProgramObject* current = nullptr;

/// One lock file per user and program name: the runtime folder is per user; the
/// temporary folder, shared by all users, gets the user's name in the file name.
QString instanceLockPath(const QString& exeName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString name = exeName + QStringLiteral(".instance.lock");
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
        // For example, program "kv" with no runtime folder and USER unset gives
        // "user-kv.instance.lock" in the temporary folder.
        name = qEnvironmentVariable("USER", QStringLiteral("user")) + u'-' + name;
    }
    return QDir(folder).filePath(name);
}

} // namespace

ProgramObject::ProgramObject(const QString& programFilePath, QObject* parent)
    : QObject(parent)
{
    const QFileInfo program(programFilePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                      : programFilePath);
    m_path = program.absolutePath();
    m_exeName = program.completeBaseName();
    m_title = m_exeName;
    m_instanceLock = std::make_unique<QLockFile>(instanceLockPath(m_exeName));
    // With a stale time of 0 the lock's age alone never frees it, so a long-running first copy
    // still counts as running.
    m_instanceLock->setStaleLockTime(0);
    // tryLock(0) does not wait: if the lock cannot be taken at once, another copy holds it.
    m_prevInstance = !m_instanceLock->tryLock(0);
    current = this;
}

ProgramObject::~ProgramObject()
{
    // Only the registered object clears the pointer, so destroying an older object leaves a newer
    // one in place.
    if (current == this)
        current = nullptr;
}

int ProgramObject::Major() const
{
    return KV_VERSION_MAJOR;
}

int ProgramObject::Minor() const
{
    return KV_VERSION_MINOR;
}

int ProgramObject::Revision() const
{
    return KV_VERSION_PATCH;
}

void ProgramObject::setTitle(const QString& title)
{
    m_title = title;
}

ProgramObject* ProgramObject::instance()
{
    return current;
}

} // namespace kv
