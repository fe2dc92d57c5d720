#pragma once

#include "kv_dataservice_export.h"

#include <IDataService.h>
#include <IDatabaseChanges.h>

#include <QObject>

#include <memory>

namespace kv {

/// The data service over SQLite and PostgreSQL (ProgID "KV_DataService.DataService").
///
/// A data source name maps to a connection string ("sqlite:PATH" or
/// "postgresql://user@host:port/db"): the default one ("") from the command-line argument
/// DataSource, else the environment variable KV_DATA_SOURCE, else the embedded default, a
/// SQLite file named after the system value "RegisterName" in the user's data folder,
/// created with the system tables when missing. A named data source N comes from the
/// argument "DataSource.N" or the variable KV_DATA_SOURCE_N (N upper-cased, other
/// characters than letters and digits as "_"). A named PostgreSQL source whose string
/// names no user logs in with Common::GetDataSourceLogin, and its connection opens again
/// once that login changes. Connections open on first use, are listed in the system
/// reference "ADOConnections", and open again after being lost.
class KV_DATASERVICE_EXPORT DataService : public QObject,
                                          public IDataService,
                                          public IDatabaseChanges
{
    Q_OBJECT

public:
    explicit DataService(QObject* parent = nullptr);
    ~DataService() override;

    std::shared_ptr<Recordset> ExecuteSQL(const QString& sql,
                                          const Variant& parameters = Variant::missing(),
                                          const QString& dataSourceName = QString()) override;
    std::shared_ptr<Recordset> LoadEnumValues(const QString& dataSourceName = QString()) override;
    std::shared_ptr<Recordset> GetMasterRecordset(const QString& className,
                                                  const TClassAttribute& attribute,
                                                  QObject* dataObject,
                                                  const Variant& filterValue) override;
    std::shared_ptr<Recordset> GetClassViewRecordset(const TClassView& classView,
                                                     const Variant& parameters,
                                                     int maxRowCount) override;
    void ExecuteScript(const QString& script, const QString& dataSourceName = QString()) override;
    void InitializeService() override;
    void TestConnection(const QString& dataSourceName = QString()) override;

    /// PostgreSQL: a notification on the database's channel, sent when the open
    /// transaction commits. SQLite: nothing (watchers see the file change).
    void AnnounceChange(const QString& className, const Variant& id,
                        const QString& dataSourceName = QString()) override;
    /// PostgreSQL: a second connection listens; SQLite: PRAGMA data_version of the
    /// program's own connection is compared at each TakeChanges.
    void WatchChanges(const QString& dataSourceName, std::function<void()> wake) override;
    void StopWatchingChanges() override;
    QList<DatabaseChange> TakeChanges() override;

    /// Gives a data source a connection string of its own, ahead of the command line and
    /// the environment; an open connection to it is closed.
    void setConnectionString(const QString& dataSourceName, const QString& connectionString);
    /// The connection string a data source resolves to, password blanked out.
    QString connectionString(const QString& dataSourceName = QString()) const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
