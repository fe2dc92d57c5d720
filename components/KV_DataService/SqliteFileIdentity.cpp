/*
 * Reads a path's device and inode through POSIX stat; any stat failure, such as a missing file,
 * gives none.
 */
#include "SqliteFileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace kv {

std::optional<SqliteFileIdentity> SqliteFileIdentity::of(const QString& path)
{
    struct stat status = {};
    // QFile::encodeName turns the path into the local 8-bit encoding that stat expects.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return SqliteFileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace kv
