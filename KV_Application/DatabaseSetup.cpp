#include "DatabaseSetup.h"

#include <Common.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <IMetaData.h>
#include <Recordset.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace kv {

namespace {

const QString ScriptSetting = QStringLiteral("DatabaseSetupScript");

QByteArray readScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(53, QStringLiteral("File not found: ") + path);
    return file.readAll();
}

IDataService& dataService()
{
    const auto service = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
    if (!service)
        throw Error::typeMismatch();
    return *service;
}

Variant parameters(std::initializer_list<Variant> values)
{
    return Variant(VariantArray{std::vector<Variant>(values), 0});
}

/// The checksum the database keeps for a script, empty when it keeps none (a database
/// that never ran one has no such table yet).
QString lastRun(IDataService& service, const QString& name)
{
    try {
        const auto rows = service.ExecuteSQL(
            QStringLiteral("SELECT [Checksum] FROM [DatabaseSetupRun] WHERE [Script] = ?"),
            parameters({Variant(name)}));
        const QString checksum = rows->IsEOF() ? QString() : rows->Fields(0).Value().toString();
        rows->Close();
        return checksum;
    } catch (const Error&) {
        Common::ClearErrorCollection();
        return {};
    }
}

/// Keeps the checksum of the script that ran. Only a saving of work: when it fails (another
/// program recording the same run, a login without the right) the start goes on and the
/// next one runs the script again.
void recordRun(IDataService& service, const QString& name, const QString& checksum)
{
    try {
        service.ExecuteScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS [DatabaseSetupRun] ([Script] varchar(260) NOT NULL "
            "PRIMARY KEY, [Checksum] varchar(64) NOT NULL);"));
        service.ExecuteSQL(QStringLiteral("DELETE FROM [DatabaseSetupRun] WHERE [Script] = ?"),
                           parameters({Variant(name)}));
        service.ExecuteSQL(
            QStringLiteral("INSERT INTO [DatabaseSetupRun] ([Script], [Checksum]) VALUES (?, ?)"),
            parameters({Variant(name), Variant(checksum)}));
    } catch (const Error&) {
        Common::ClearErrorCollection();
    }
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

void DatabaseSetup::Run(When when)
{
    trap(QStringLiteral("DatabaseSetup::Run"), [when] {
        const QString path = ScriptPath();
        if (path.isEmpty())
            return;
        const QByteArray script = readScript(path);
        const QString name = QFileInfo(path).fileName();
        const QString checksum = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8() + '\n' + script, QCryptographicHash::Sha256)
                .toHex());
        IDataService& service = dataService();
        if (when == When::Changed && lastRun(service, name) == checksum)
            return;
        service.ExecuteScript(QString::fromUtf8(script));
        // Recorded after the script's own transaction: a start that dies in between runs
        // the script once more, which it is written to allow.
        recordRun(service, name, checksum);
    });
}

} // namespace kv
