// kv-db init DATASOURCE [--application DIR]: creates the system tables and their seed rows
// in an empty SQLite file or PostgreSQL database; with --application it then runs that
// application's setup script, as the program does at its start. The administrator's initial
// password comes from the environment variable KV_ADMIN_PASSWORD, never from the command
// line or the code.
//
// kv-db set-password DATASOURCE LOGIN: gives a user a password that must be changed at the
// next login, from KV_ADMIN_PASSWORD or standard input.
//
// kv-db sql [--translate-only] [--param NAME=VALUE]... [--] DATASOURCE STATEMENT [VALUE...]:
// runs one statement of the system's SQL through the data service, the values bound to its
// "?" markers in order and the named values to its @NAME and @@NAME markers, and prints the
// rows as CSV with a header line or the number of rows changed. Options come only before
// the data source, so a value is never taken for one.

#include "SetPassword.h"

#include <CollectionW.h>
#include <Common.h>
#include <ConnectionString.h>
#include <DataService.h>
#include <DatabaseInitializer.h>
#include <DatabaseSetup.h>
#include <Error.h>
#include <KvVersion.h>
#include <MetaData.h>
#include <PasswordHash.h>
#include <Recordset.h>
#include <SqlDateText.h>
#include <SqlTranslator.h>
#include <StartPath.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

namespace {

constexpr int UsageError = 2;

int usage(QTextStream& err)
{
    err << "Usage: kv-db init DATASOURCE [--application DIR]\n"
           "  or:  kv-db set-password DATASOURCE LOGIN\n"
           "  or:  kv-db sql [--translate-only] [--param NAME=VALUE]... [--] DATASOURCE "
           "STATEMENT [VALUE...]\n"
           "  DATASOURCE  sqlite:PATH or postgresql://user@host:port/database\n"
           "  init: the administrator's initial password is read from KV_ADMIN_PASSWORD.\n"
           "  --application DIR then runs the application's setup script (its metadata\n"
           "  setting DatabaseSetupScript), as the program does at its start.\n"
           "  set-password: the password is read from KV_ADMIN_PASSWORD, else from standard\n"
           "  input; the user must change it at the next login.\n"
           "  A password has at most "
        << kv::PasswordHash::MaxLength
        << " characters, as many as the login window takes.\n"
           "  sql: runs STATEMENT (the system's SQL Server dialect) with the VALUEs bound to its\n"
           "  \"?\" markers in order, as text; prints the rows as CSV with a header line, or the\n"
           "  number of rows changed. --param NAME=VALUE gives the @NAME marker its value (and\n"
           "  @@NAME its comma-separated list). --translate-only prints the engine's statement\n"
           "  instead. Options come before DATASOURCE; \"--\" ends them.\n"
           "  --help shows this text, --version the version.\n";
    return UsageError;
}

/// Runs the application's setup script on target the way the program does at its start:
/// its merged metadata names the script, the data service runs it in one transaction.
void setUpApplication(const QString& target, const QString& application, QTextStream& out)
{
    kv::Common::setSystemValue(QStringLiteral("ApplicationPath"),
                               QFileInfo(application).absoluteFilePath());
    kv::Common::setSystemValue(QStringLiteral("StartPath"),
                               kv::StartPath::forProgram(QCoreApplication::applicationDirPath()));
    auto metaData = std::make_shared<kv::MetaData>();
    metaData->Initialize();
    kv::Common::setServiceReference(QStringLiteral("MetaData"), metaData);
    auto dataService = std::make_shared<kv::DataService>();
    dataService->setConnectionString(QString(), target);
    kv::Common::setServiceReference(QStringLiteral("DataService"), dataService);
    const QString script = kv::DatabaseSetup::ScriptPath();
    if (script.isEmpty()) {
        out << "kv-db: the application names no setup script (DatabaseSetupScript).\n";
        return;
    }
    kv::DatabaseSetup::Run(kv::DatabaseSetup::When::Always);
    out << "kv-db: ran the application's setup script " << script << ".\n";
}

int init(const QString& target, const QString& application, QTextStream& out, QTextStream& err)
{
    const QString password = qEnvironmentVariable("KV_ADMIN_PASSWORD");
    if (password.isEmpty()) {
        err << "kv-db: set KV_ADMIN_PASSWORD to the administrator's initial password.\n";
        return 1;
    }
    if (kv::ConnectionString::parse(target).isInMemory()) {
        err << "kv-db: " << target
            << " is a database in memory: nothing would be kept. Give a file.\n";
        return 1;
    }
    if (!application.isEmpty() &&
        !QFileInfo::exists(application + QStringLiteral("/metadata/Information.xml"))) {
        err << "kv-db: " << application
            << " is no application folder: it has no metadata/Information.xml.\n";
        return 1;
    }
    kv::DatabaseInitializer::initialize(target, password);
    out << "kv-db: created the system tables and their seed rows.\n";
    if (application.isEmpty())
        return 0;
    try {
        setUpApplication(target, application, out);
    } catch (const kv::Error& e) {
        // The script ran in one transaction, so only the system tables were kept.
        out.flush();
        err << "kv-db: the application's setup script failed, none of it was kept: "
            << e.description()
            << "\nThe system tables stay; mend the script and start the program, which runs "
               "it at every start.\n";
        return 1;
    }
    return 0;
}

/// One CSV field: quoted when it holds a separator, a quote or a line break.
QString csvField(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    for (const QChar c : text) {
        if (special.contains(c))
            return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    return text;
}

QString fieldText(const kv::Field& field)
{
    const kv::Variant value = field.Value();
    if (value.isNull() || value.isEmpty())
        return {};
    if (value.type() == kv::Variant::Type::Date)
        return QString::fromLatin1(kv::SqlDateText::fromOleDate(value.toDate()).value_or("?"));
    // An exact number shows the digits its type keeps after the point: 12.50 stays 12.50.
    if (value.type() == kv::Variant::Type::Double && field.NumericScale() >= 0)
        return QString::number(value.toDouble(), 'f', field.NumericScale());
    return value.toString();
}

void writeCsv(kv::Recordset& rows, QTextStream& out)
{
    QStringList line;
    for (int i = 0; i < rows.FieldCount(); ++i)
        line << csvField(rows.Fields(i).Name());
    out << line.join(u',') << "\r\n";
    for (; !rows.IsEOF(); rows.MoveNext()) {
        line.clear();
        for (int i = 0; i < rows.FieldCount(); ++i)
            line << csvField(fieldText(rows.Fields(i)));
        out << line.join(u',') << "\r\n";
    }
}

int translateOnly(const QString& target, const QString& statement, QTextStream& out)
{
    const kv::TranslatedSql translated =
        kv::SqlTranslator::translate(statement, kv::ConnectionString::parse(target).dialect());
    std::vector<int> listSizes;
    for (const kv::SqlMarker& marker : translated.markers) {
        if (marker.kind == kv::SqlMarker::Kind::List)
            listSizes.push_back(1);
    }
    out << translated.text(listSizes) << '\n';
    return 0;
}

/// What comes before the data source.
struct SqlOptions
{
    bool translateOnly = false;
    QList<QPair<QString, QString>> named;
};

/// Takes the options off the front of arguments; false, with a message, for a wrong one.
bool takeOptions(QStringList& arguments, SqlOptions& options, QTextStream& err)
{
    while (!arguments.isEmpty() && arguments.front().startsWith(QStringLiteral("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QStringLiteral("--"))
            return true;
        if (option == QStringLiteral("--translate-only")) {
            options.translateOnly = true;
            continue;
        }
        const bool separate = option == QStringLiteral("--param");
        if (!separate && !option.startsWith(QStringLiteral("--param="))) {
            err << "kv-db: unknown option " << option << '\n';
            return false;
        }
        if (separate && arguments.isEmpty()) {
            err << "kv-db: --param needs NAME=VALUE.\n";
            return false;
        }
        const QString assignment = separate ? arguments.takeFirst() : option.mid(8);
        const qsizetype equals = assignment.indexOf(u'=');
        QString name = equals > 0 ? assignment.left(equals).trimmed() : QString();
        if (name.startsWith(u'@'))
            name = name.mid(name.startsWith(QStringLiteral("@@")) ? 2 : 1);
        if (name.isEmpty()) {
            err << "kv-db: --param needs NAME=VALUE, not \"" << assignment << "\".\n";
            return false;
        }
        for (const auto& given : std::as_const(options.named)) {
            if (given.first.compare(name, Qt::CaseInsensitive) == 0) {
                err << "kv-db: --param " << name << " is given twice.\n";
                return false;
            }
        }
        options.named.append({name, assignment.mid(equals + 1)});
    }
    return true;
}

/// Every @NAME marker of the statement has a named value and every named value a marker;
/// otherwise a message saying so, and false.
bool namedValuesMatch(const kv::TranslatedSql& translated, const SqlOptions& options,
                      QTextStream& err)
{
    QSet<QString> markers;
    for (const kv::SqlMarker& marker : translated.markers) {
        if (marker.kind == kv::SqlMarker::Kind::Positional)
            continue;
        if (!markers.contains(marker.name.toLower())) {
            bool given = false;
            for (const auto& value : options.named)
                given = given || value.first.compare(marker.name, Qt::CaseInsensitive) == 0;
            if (!given) {
                err << "kv-db: the statement's marker @" << marker.name
                    << " has no value; give it before the data source: kv-db sql --param "
                    << marker.name << "=VALUE DATASOURCE STATEMENT\n";
                return false;
            }
        }
        markers.insert(marker.name.toLower());
    }
    for (const auto& value : options.named) {
        if (!markers.contains(value.first.toLower())) {
            err << "kv-db: --param " << value.first << " names no @" << value.first
                << " marker of the statement.\n";
            return false;
        }
    }
    return true;
}

/// The values as the data service takes them: an array of the positional ones, or, with
/// named ones, a collection holding the positional ones first (in order), then the named.
kv::Variant boundValues(const QStringList& positional, const SqlOptions& options)
{
    if (options.named.isEmpty()) {
        if (positional.isEmpty())
            return kv::Variant::missing();
        kv::VariantArray values;
        for (const QString& value : positional)
            values.items.push_back(kv::Variant(value));
        return kv::Variant(std::move(values));
    }
    auto collection = std::make_shared<kv::CollectionW>();
    for (qsizetype i = 0; i < positional.size(); ++i)
        collection->Add(kv::Variant(positional[i]), kv::Variant(QStringLiteral("?%1").arg(i + 1)));
    for (const auto& value : options.named)
        collection->Add(kv::Variant(value.second), kv::Variant(value.first));
    return kv::Variant(std::shared_ptr<QObject>(std::move(collection)));
}

int sql(QStringList arguments, QTextStream& out, QTextStream& err)
{
    SqlOptions options;
    if (!takeOptions(arguments, options, err))
        return usage(err);
    if (arguments.size() < 2)
        return usage(err);
    const QString target = arguments.takeFirst().trimmed();
    const QString statement = arguments.takeFirst();
    if (options.translateOnly)
        return translateOnly(target, statement, out);
    const kv::TranslatedSql translated =
        kv::SqlTranslator::translate(statement, kv::ConnectionString::parse(target).dialect());
    if (!namedValuesMatch(translated, options, err))
        return 1;
    int positionalMarkers = 0;
    for (const kv::SqlMarker& marker : translated.markers)
        positionalMarkers += marker.kind == kv::SqlMarker::Kind::Positional ? 1 : 0;
    if (positionalMarkers != arguments.size()) {
        err << "kv-db: the statement has " << positionalMarkers << " \"?\" markers but "
            << arguments.size() << " values were given.\n";
        return 1;
    }
    kv::DataService service;
    service.setConnectionString(QString(), target);
    const auto rows = service.ExecuteSQL(statement, boundValues(arguments, options));
    if (rows->FieldCount() > 0)
        writeCsv(*rows, out);
    else if (rows->RecordsAffected() >= 0)
        out << rows->RecordsAffected() << " row(s) changed\n";
    rows->Close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    if (arguments == QStringList{QStringLiteral("--version")}) {
        out << "kv-db (KV framework) " KV_VERSION_STRING "\n";
        return 0;
    }
    if (arguments == QStringList{QStringLiteral("--help")}) {
        usage(out);
        return 0;
    }
    if (arguments.size() == 3 && arguments[0] == QStringLiteral("set-password"))
        return kvdb::setPassword(arguments[1].trimmed(), arguments[2].trimmed(), out, err);
    if (arguments.isEmpty())
        return usage(err);
    const QString command = arguments.takeFirst();
    try {
        if (command == QStringLiteral("init") && arguments.size() == 1)
            return init(arguments[0].trimmed(), QString(), out, err);
        if (command == QStringLiteral("init") && arguments.size() == 3 &&
            arguments[1] == QStringLiteral("--application"))
            return init(arguments[0].trimmed(), arguments[2], out, err);
        if (command == QStringLiteral("sql"))
            return sql(arguments, out, err);
    } catch (const kv::Error& e) {
        out.flush();
        err << "kv-db: " << e.description() << '\n';
        return 1;
    }
    return usage(err);
}
