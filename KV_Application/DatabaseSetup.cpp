#include "DatabaseSetup.h"

#include <Common.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <IMetaData.h>

#include <QFile>

namespace kv {

namespace {

const QString ScriptSetting = QStringLiteral("DatabaseSetupScript");

QString readScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(53, QStringLiteral("File not found: ") + path);
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString DatabaseSetup::ScriptPath()
{
    const auto metaData = Common::SystemReferenceAs<IMetaData>(QStringLiteral("MetaData"));
    if (!metaData)
        return {};
    QString name;
    try {
        name = metaData->GetSetting(ScriptSetting).trimmed();
    } catch (const Error&) {
        // An application without the setting has nothing to set up.
        Common::ClearErrorCollection();
        return {};
    }
    if (name.isEmpty())
        return {};
    return Common::SystemValue(QStringLiteral("ApplicationPath")) + QStringLiteral("/database/") +
           name;
}

void DatabaseSetup::Run()
{
    trap(QStringLiteral("DatabaseSetup::Run"), [] {
        const QString path = ScriptPath();
        if (path.isEmpty())
            return;
        const QString script = readScript(path);
        const auto dataService =
            Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
        if (!dataService)
            throw Error::typeMismatch();
        dataService->ExecuteScript(script);
    });
}

} // namespace kv
