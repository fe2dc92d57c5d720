/*
 * Chooses the start folder. It is the program's folder when that folder holds metadata/System.xml;
 * else the folder reached by KV_SHARED_DATA_FROM_PROGRAM when it holds System.xml; else the
 * program's folder again.
 */
#include "StartPath.h"

#include <KvInstallLayout.h>

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {

bool holdsSystemXml(const QString& folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/metadata/System.xml"));
}

} // namespace

QString StartPath::forProgram(const QString& programFolder)
{
    if (holdsSystemXml(programFolder))
        return programFolder;
    // cleanPath normalises the joined relative path before it is tested and returned.
    const QString installed =
        QDir::cleanPath(programFolder + u'/' + QStringLiteral(KV_SHARED_DATA_FROM_PROGRAM));
    return holdsSystemXml(installed) ? installed : programFolder;
}

} // namespace kv
