#include "DataService.h"

#include "Connection.h"
#include "DatabaseInitializer.h"
#include "PostgresChangeListener.h"
#include "ServiceMessage.h"
#include "SqliteFileIdentity.h"
#include "StatementParameters.h"
#include "TsqlDates.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <IMetaData.h>
#include <MetaData.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QSet>

namespace kv {

namespace {

/// The application's metadata setting "Language"; empty (us_english) without one.
QString languageSetting()
{
    try {
        return Common::SystemSetting(QStringLiteral("Language")).toString().trimmed();
    } catch (...) {
        Common::ClearErrorCollection();
    }
    return {};
}

/// datepart(weekday) and datepart(week) count from SQL Server's first day of the week
/// (DATEFIRST, 1 Monday to 7 Sunday) in that language, and datename names months and
/// weekdays in it, as SQL Server's language setting does.
void applyLanguage(Connection& connection)
{
    const QString language = languageSetting();
    const int dateFirst = language.isEmpty() ? 7 : int(QLocale(language).firstDayOfWeek());
    if (connection.dialect() != SqlDialect::PostgreSQL) {
        TsqlDates::setFirstDayOfWeek(dateFirst);
        TsqlDates::setLanguage(language);
        return;
    }
    // Only the two fixed names reach the statement, never the setting's text.
    const QString names =
        TsqlDates::isRussian(language) ? QStringLiteral("russian") : QStringLiteral("us_english");
    connection.executeScript(QStringLiteral("SET kv.datefirst = '%1'; SET kv.language = '%2'")
                                 .arg(dateFirst)
                                 .arg(names));
}

const ProgIdRegistration registration{QStringLiteral("KV_DataService.DataService"),
                                      [] { return std::make_shared<DataService>(); }};

const QString DefaultArgument = QStringLiteral("DataSource");
const QString DefaultVariable = QStringLiteral("KV_DATA_SOURCE");
const QString AdminPasswordVariable = QStringLiteral("KV_ADMIN_PASSWORD");

QString bracket(QString name)
{
    return u'[' + name.trimmed().replace(u']', QStringLiteral("]]")) + u']';
}

/// The LIKE pattern of a case-insensitive "contains", escaped with "!".
QString containsPattern(const QString& text)
{
    QString escaped;
    for (const QChar c : text.toLower()) {
        if (c == u'!' || c == u'%' || c == u'_' || c == u'[')
            escaped += u'!';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

QString containsCondition(const QString& expression)
{
    return QStringLiteral("lower(CAST(%1 AS varchar(4000))) LIKE ? ESCAPE '!'").arg(expression);
}

bool isNoFilter(const Variant& filterValue)
{
    if (filterValue.isMissing() || filterValue.isEmpty() || filterValue.isNull())
        return true;
    return !filterValue.isString() && filterValue.isNumeric() && filterValue.toDouble() == -1.0;
}

Variant oneValue(const Variant& value)
{
    VariantArray values;
    values.items.push_back(value);
    return Variant(std::move(values));
}

/// KV_DATA_SOURCE_<NAME>: letters and digits upper-cased, everything else "_".
QString variableFor(const QString& dataSourceName)
{
    QString name = dataSourceName.trimmed().toUpper();
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = u'_';
    }
    return DefaultVariable + u'_' + name;
}

/// The metadata store when one is published.
template <class T> std::shared_ptr<T> publishedMetaData()
{
    const QString name = QStringLiteral("MetaData");
    return Common::CheckSystemReference(name) ? Common::SystemReferenceAs<T>(name) : nullptr;
}

QString commandLineArgument(const QString& name)
{
    const auto arguments =
        Common::SystemReferenceAs<CollectionW>(QStringLiteral("CommandLineArguments"));
    if (!arguments || !arguments->Exist(Variant(name)))
        return {};
    return arguments->Item(Variant(name)).toString().trimmed();
}

/// The data source of a view: its own, else the one of the class it is based on.
QString dataSourceOf(const TClassView& view)
{
    if (!view.DataSourceName.trimmed().isEmpty())
        return view.DataSourceName;
    const QString className = view.BasedClass.toString().trimmed();
    const auto metaData = publishedMetaData<MetaData>();
    if (className.isEmpty() || !metaData)
        return {};
    // A view may be based on a table that is no class; that is no error here.
    Common::BackUpErrorCollection();
    QString name;
    try {
        name = metaData->GetClassProperties(className).DataSourceName;
    } catch (const Error&) {
    }
    Common::RestoreErrorCollection();
    return name;
}

/// One data source watched for other programs' changes.
struct ChangeWatch
{
    QString key;
    std::function<void()> wake;
    std::unique_ptr<PostgresChangeListener> listener;
    /// Listened once already: listening again means changes may have been missed.
    bool listenedBefore = false;
    QElapsedTimer sinceAttempt;
    /// The SQLite connection whose data_version was read last, and that number.
    std::weak_ptr<Connection> sqlite;
    std::optional<qint64> version;
};

/// A lost listening connection is tried again at most this often.
constexpr qint64 ListenRetryMs = 1000;

} // namespace

struct DataService::Private
{
    struct Source
    {
        ConnectionString where;
        bool embedded = false;
    };

    QHash<QString, QString> overrides;
    QHash<QString, std::shared_ptr<Connection>> connections;
    QSet<QString> opening;
    /// Login and password a connection was opened with, for the named sources whose
    /// connection string carries none.
    QHash<QString, QPair<QString, QString>> loginsUsed;
    /// The SQLite file each source opened first: a connection opened again must find that
    /// same file, never a new or other one.
    QHash<QString, std::optional<SqliteFileIdentity>> firstFiles;
    std::optional<ChangeWatch> watch;

    static QString keyOf(const QString& name) { return name.trimmed().toLower(); }

    Source resolve(const QString& name) const
    {
        const QString key = keyOf(name);
        if (overrides.contains(key))
            return {ConnectionString::parse(overrides.value(key)), false};
        QString text = commandLineArgument(key.isEmpty() ? DefaultArgument
                                                         : DefaultArgument + u'.' + name.trimmed());
        if (text.isEmpty())
            text = qEnvironmentVariable(
                       (key.isEmpty() ? DefaultVariable : variableFor(name)).toLatin1().constData())
                       .trimmed();
        if (!text.isEmpty())
            return {ConnectionString::parse(text), false};
        if (!key.isEmpty())
            throw Error(ErrorNumber::SystemError,
                        QStringLiteral("No connection string is given for the data source \"%1\".")
                            .arg(name.trimmed()));
        return {
            ConnectionString::embeddedDefault(Common::SystemValue(QStringLiteral("RegisterName"))),
            true};
    }

    /// The open connection of a data source, opened (again) when needed.
    Connection& connection(const QString& name)
    {
        const QString key = keyOf(name);
        if (const auto open = connections.value(key); open && open->isOpen()) {
            if (!loginChanged(key, name))
                return *connections[key];
            connections.take(key)->close();
        }
        // Connecting runs the event loop: a timer firing meanwhile must not connect twice.
        if (opening.contains(key))
            throw Error(ErrorNumber::SystemError,
                        QStringLiteral("The connection to the data source is still being made."),
                        {}, SystemCritical, true);
        Source source = resolve(name);
        withStoredLogin(key, name, source.where);
        const bool again = firstFiles.contains(key);
        if (again)
            checkSameFile(key, source.where);
        else if (source.embedded)
            createEmbeddedDefault(source.where);
        opening.insert(key);
        std::shared_ptr<Connection> opened;
        try {
            opened = Connection::open(source.where);
            applyLanguage(*opened);
        } catch (...) {
            opening.remove(key);
            throw;
        }
        opening.remove(key);
        if (!again)
            firstFiles.insert(key, fileOf(source.where));
        std::shared_ptr<Connection>& slot = connections[key];
        slot = std::move(opened);
        publish(key, slot);
        return *slot;
    }

    static std::optional<SqliteFileIdentity> fileOf(const ConnectionString& where)
    {
        if (where.dialect() != SqlDialect::SQLite || where.isInMemory())
            return std::nullopt;
        return SqliteFileIdentity::of(where.path());
    }

    void checkSameFile(const QString& key, const ConnectionString& where) const
    {
        const std::optional<SqliteFileIdentity> first = firstFiles.value(key);
        if (first && fileOf(where) != first)
            throw ServiceMessage::databaseFileChanged(where.path());
    }

    /// A named PostgreSQL source whose connection string names no user takes the login
    /// and password kept for it by the runtime core.
    void withStoredLogin(const QString& key, const QString& name, ConnectionString& where)
    {
        loginsUsed.remove(key);
        if (key.isEmpty() || where.dialect() != SqlDialect::PostgreSQL || where.carriesLogin())
            return;
        QString login;
        QString password;
        Common::GetDataSourceLogin(name.trimmed(), login, password);
        where = where.withLogin(login, password);
        loginsUsed.insert(key, {login, password});
    }

    /// The kept login of an open connection's source was edited since it opened.
    bool loginChanged(const QString& key, const QString& name) const
    {
        const auto used = loginsUsed.find(key);
        if (used == loginsUsed.end())
            return false;
        QString login;
        QString password;
        Common::GetDataSourceLogin(name.trimmed(), login, password);
        return used.value() != qMakePair(login, password);
    }

    static void createEmbeddedDefault(const ConnectionString& where)
    {
        DatabaseInitializer::createSqliteFileIfMissing(
            where.path(), qEnvironmentVariable(AdminPasswordVariable.toLatin1().constData()));
    }

    /// Lists the connection in "ADOConnections", where the runtime core closes it at the end.
    static void publish(const QString& key, const std::shared_ptr<Connection>& connection)
    {
        const auto list = Common::SystemReferenceAs<CollectionW>(QStringLiteral("ADOConnections"));
        if (!list)
            return;
        const QString listKey =
            QStringLiteral("DataService:") + (key.isEmpty() ? QStringLiteral("(default)") : key);
        const Variant item{std::shared_ptr<QObject>(connection)};
        if (list->Exist(Variant(listKey)))
            list->setItem(Variant(listKey), item);
        else
            list->Add(item, Variant(listKey));
    }

    /// Runs a statement; after a lost connection it opens again and runs the statement
    /// once more, unless a transaction was open: its earlier statements are gone with the
    /// connection, and the caller must hear of it.
    std::shared_ptr<Recordset> execute(const QString& name, const QString& sql,
                                       const Variant& parameters)
    {
        const StatementParameters bound(parameters);
        Connection& first = connection(name);
        const bool inTransaction = first.inTransaction();
        try {
            return first.execute(sql, bound);
        } catch (const Error& e) {
            // A server that restarted since the last statement shows only now.
            if (!e.isDBConnectionError() || inTransaction)
                throw;
        }
        return connection(name).execute(sql, bound);
    }

    /// ID and Value of the rows of a master view, filtered by Value.
    std::shared_ptr<Recordset> masterViewRows(const TClassAttribute& attribute, bool filtered,
                                              const Variant& parameters)
    {
        const auto metaData = publishedMetaData<IMetaData>();
        if (!metaData)
            throw Error(ErrorNumber::SystemError,
                        QStringLiteral("No metadata to read the master view %1 from.")
                            .arg(attribute.MasterViewName));
        TClassView view = metaData->GetClassViewProperties(attribute.MasterViewName.trimmed());
        view.BasedClass = Variant(attribute.MasterClassName);
        const Variant condition =
            filtered ? Variant(containsCondition(QStringLiteral("[Value]"))) : Variant::missing();
        const QString sql = Common::BuildQueryByClassView(view, parameters, condition, -1);
        return execute(dataSourceOf(view), sql, parameters);
    }

    /// ID and Value of the rows of a master class's table: the value attribute is the
    /// attribute's MasterViewAttributeName, else the class's FormCaptionAttributeName.
    std::shared_ptr<Recordset> masterClassRows(const QString& className,
                                               const TClassAttribute& attribute, bool filtered,
                                               const Variant& parameters)
    {
        TClassProperties master;
        master.Name = attribute.MasterClassName.trimmed();
        master.TableName = master.Name;
        if (const auto metaData = publishedMetaData<MetaData>(); metaData && !master.Name.isEmpty())
            master = metaData->GetClassProperties(master.Name);
        QString valueColumn = attribute.MasterViewAttributeName.trimmed();
        if (valueColumn.isEmpty())
            valueColumn = master.FormCaptionAttributeName.trimmed();
        const QString table = master.TableName.trimmed().isEmpty() ? master.Name : master.TableName;
        if (table.trimmed().isEmpty() || valueColumn.isEmpty())
            throw Error(ErrorNumber::SystemError,
                        QStringLiteral("The attribute %1 of the class %2 names no master class "
                                       "and value attribute.")
                            .arg(attribute.Name, className));
        QString sql =
            QStringLiteral("SELECT %1 As [ID], %2 As [Value] FROM %3")
                .arg(bracket(master.PrimaryKeyName), bracket(valueColumn), bracket(table));
        if (filtered)
            sql += QStringLiteral(" WHERE ") + containsCondition(bracket(valueColumn));
        return execute(master.DataSourceName, sql + QStringLiteral(" ORDER BY [Value]"),
                       parameters);
    }

    /// The server processes of this program's own connections: what they announce is
    /// known here already.
    QSet<int> ownServerProcesses() const
    {
        QSet<int> own;
        for (const auto& connection : connections) {
            if (const int pid = connection ? connection->serverProcessId() : 0)
                own.insert(pid);
        }
        return own;
    }

    void takePostgres(ChangeWatch& w, const Connection& open, QList<DatabaseChange>& changes)
    {
        if (!w.listener || !w.listener->isListening()) {
            if (w.sinceAttempt.isValid() && w.sinceAttempt.elapsed() < ListenRetryMs)
                return;
            w.sinceAttempt.start();
            if (!w.listener)
                w.listener = std::make_unique<PostgresChangeListener>(open.where(), w.wake);
            if (!w.listener->listen())
                return;
            if (w.listenedBefore)
                changes.append(DatabaseChange{});
            w.listenedBefore = true;
        }
        w.listener->take(changes, ownServerProcesses());
    }

    static void takeSqlite(ChangeWatch& w, const std::shared_ptr<Connection>& open,
                           QList<DatabaseChange>& changes)
    {
        const std::optional<qint64> version = open->dataVersion();
        if (w.sqlite.lock() != open) {
            // A connection opened again cannot tell what changed while there was none.
            if (!w.sqlite.expired() || w.version)
                changes.append(DatabaseChange{});
            w.sqlite = open;
            w.version = version;
            return;
        }
        if (version && version != w.version)
            changes.append(DatabaseChange{});
        w.version = version;
    }

    QList<DatabaseChange> takeChanges()
    {
        QList<DatabaseChange> changes;
        if (!watch)
            return changes;
        const std::shared_ptr<Connection> open = connections.value(watch->key);
        if (!open || !open->isOpen() || opening.contains(watch->key))
            return changes;
        if (open->dialect() == SqlDialect::PostgreSQL)
            takePostgres(*watch, *open, changes);
        else
            takeSqlite(*watch, open, changes);
        return changes;
    }

    void closeAll()
    {
        for (const auto& connection : std::as_const(connections)) {
            if (connection)
                connection->close();
        }
        connections.clear();
    }
};

DataService::DataService(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{}

DataService::~DataService()
{
    d->watch.reset();
    d->closeAll();
}

std::shared_ptr<Recordset> DataService::ExecuteSQL(const QString& sql, const Variant& parameters,
                                                   const QString& dataSourceName)
{
    return trap(QStringLiteral("DataService::ExecuteSQL"),
                [&] { return d->execute(dataSourceName, sql, parameters); });
}

std::shared_ptr<Recordset> DataService::LoadEnumValues(const QString& dataSourceName)
{
    return trap(QStringLiteral("DataService::LoadEnumValues"), [&] {
        return d->execute(dataSourceName,
                          QStringLiteral("SELECT [EnumName], [Value], [ID] FROM [EnumValues] "
                                         "ORDER BY [EnumName], [ID]"),
                          Variant::missing());
    });
}

std::shared_ptr<Recordset> DataService::GetMasterRecordset(const QString& className,
                                                           const TClassAttribute& attribute,
                                                           QObject* dataObject,
                                                           const Variant& filterValue)
{
    Q_UNUSED(dataObject);
    return trap(QStringLiteral("DataService::GetMasterRecordset"), [&] {
        const bool filtered = !isNoFilter(filterValue);
        const Variant parameters = filtered
                                       ? oneValue(Variant(containsPattern(filterValue.toString())))
                                       : Variant::missing();
        if (!attribute.MasterViewName.trimmed().isEmpty())
            return d->masterViewRows(attribute, filtered, parameters);
        return d->masterClassRows(className, attribute, filtered, parameters);
    });
}

std::shared_ptr<Recordset> DataService::GetClassViewRecordset(const TClassView& classView,
                                                              const Variant& parameters,
                                                              int maxRowCount)
{
    return trap(QStringLiteral("DataService::GetClassViewRecordset"), [&] {
        TClassView view = classView;
        const QString sql =
            Common::BuildQueryByClassView(view, parameters, Variant::missing(), maxRowCount);
        Common::setSystemValue(QStringLiteral("LastSQL"), Variant(sql));
        return d->execute(dataSourceOf(view), sql, parameters);
    });
}

void DataService::ExecuteScript(const QString& script, const QString& dataSourceName)
{
    trap(QStringLiteral("DataService::ExecuteScript"),
         [&] { d->connection(dataSourceName).runScript(script); });
}

void DataService::InitializeService()
{
    trap(QStringLiteral("DataService::InitializeService"), [&] {
        const Private::Source source = d->resolve(QString());
        if (source.embedded)
            Private::createEmbeddedDefault(source.where);
    });
}

void DataService::TestConnection(const QString& dataSourceName)
{
    trap(QStringLiteral("DataService::TestConnection"), [&] {
        // A connection found broken by the probe opens again once.
        d->execute(dataSourceName, QStringLiteral("SELECT 1"), Variant::missing());
    });
}

void DataService::setConnectionString(const QString& dataSourceName,
                                      const QString& connectionString)
{
    trap(QStringLiteral("DataService::setConnectionString"), [&] {
        ConnectionString::parse(connectionString);
        const QString key = Private::keyOf(dataSourceName);
        d->overrides.insert(key, connectionString);
        d->firstFiles.remove(key);
        if (const auto open = d->connections.take(key))
            open->close();
    });
}

void DataService::AnnounceChange(const QString& className, const Variant& id,
                                 const QString& dataSourceName)
{
    trap(QStringLiteral("DataService::AnnounceChange"), [&] {
        d->connection(dataSourceName)
            .notify(QLatin1String(PostgresChangeListener::Channel),
                    PostgresChangeListener::payloadOf(className, id));
    });
}

void DataService::WatchChanges(const QString& dataSourceName, std::function<void()> wake)
{
    trap(QStringLiteral("DataService::WatchChanges"), [&] {
        d->watch.reset();
        ChangeWatch& watch = d->watch.emplace();
        watch.key = Private::keyOf(dataSourceName);
        watch.wake = std::move(wake);
        // Listening starts now, so nothing committed from here on is missed.
        d->takeChanges();
    });
}

void DataService::StopWatchingChanges()
{
    d->watch.reset();
}

QList<DatabaseChange> DataService::TakeChanges()
{
    return trap(QStringLiteral("DataService::TakeChanges"), [&] { return d->takeChanges(); });
}

QString DataService::connectionString(const QString& dataSourceName) const
{
    return trap(QStringLiteral("DataService::connectionString"),
                [&] { return d->resolve(dataSourceName).where.redacted(); });
}

} // namespace kv
