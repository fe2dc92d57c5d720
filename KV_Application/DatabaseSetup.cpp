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

QStringList DatabaseSetup::Statements(const QString& script)
{
    QStringList statements;
    QStringList lines;
    for (const QString& line : script.split(u'\n')) {
        const QString text = line.trimmed();
        if (text.isEmpty() || text.startsWith(QStringLiteral("--")))
            continue;
        lines << text;
        if (!text.endsWith(u';'))
            continue;
        QString statement = lines.join(u'\n');
        statement.chop(1);
        statements << statement.trimmed();
        lines.clear();
    }
    if (!lines.isEmpty())
        statements << lines.join(u'\n');
    return statements;
}

void DatabaseSetup::Run()
{
    trap(QStringLiteral("DatabaseSetup::Run"), [] {
        const QString path = ScriptPath();
        if (path.isEmpty())
            return;
        const QStringList statements = Statements(readScript(path));
        const auto dataService =
            Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
        if (!dataService)
            throw Error::typeMismatch();
        for (const QString& statement : statements)
            dataService->ExecuteSQL(statement);
    });
}

} // namespace kv
