#pragma once

#include "ConnectionString.h"
#include "SqlDialect.h"
#include "TranslatedSql.h"

#include <Variant.h>

#include <QHash>
#include <QObject>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace kv {

class Recordset;
class StatementParameters;

/// One open database of the data service. Statements arrive in the system's SQL Server
/// dialect; the connection translates them (cached by their text), binds the values and
/// lets its engine run them.
///
/// Setting the property ActiveConnection (to anything, Nothing included) closes the
/// connection, as the runtime core does for every item of "ADOConnections" when it ends.
class Connection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant ActiveConnection READ activeConnection WRITE setActiveConnection)

public:
    ~Connection() override;

    /// Opens a data source; raises a connection error when it cannot be reached. A SQLite
    /// file must exist unless createFile is set.
    static std::shared_ptr<Connection> open(const ConnectionString& where, bool createFile = false);

    /// Runs one statement. Failures raise a kv::Error worded as SQL Server words them; a
    /// lost connection is flagged as a connection error and closes this connection.
    std::shared_ptr<Recordset> execute(const QString& sql, const StatementParameters& parameters);
    /// Runs a trusted script of several statements in the system's dialect, translated, in
    /// one transaction: a failing statement leaves the database as it was. The script
    /// takes no parameters.
    virtual void runScript(const QString& script);
    /// Runs a script of several statements in the engine's own dialect, untranslated.
    virtual void executeScript(const QString& script) = 0;

    virtual bool isOpen() const = 0;
    /// A transaction is open: its statements live only as long as this connection.
    virtual bool inTransaction() const = 0;
    virtual void close() = 0;
    /// Sends payload to the programs listening on channel; inside a transaction only when
    /// it commits. Engines without notifications do nothing.
    virtual void notify(const QString& channel, const QByteArray& payload)
    {
        Q_UNUSED(channel);
        Q_UNUSED(payload);
    }
    /// A number that changes whenever another connection commits to the database; none
    /// for engines that have no such number.
    virtual std::optional<qint64> dataVersion() { return std::nullopt; }
    /// The server process serving this connection; 0 when there is none.
    virtual int serverProcessId() const { return 0; }
    SqlDialect dialect() const { return m_where.dialect(); }
    const ConnectionString& where() const { return m_where; }

    QVariant activeConnection() const;
    void setActiveConnection(const QVariant& value);

protected:
    explicit Connection(ConnectionString where);

    /// Runs text (already translated, with numbered markers) with one value per marker.
    virtual std::shared_ptr<Recordset> run(const TranslatedSql& sql, const QString& text,
                                           const std::vector<Variant>& values) = 0;
    /// The names translation spells identifiers with (PostgreSQL).
    virtual const IdentifierCatalog& catalog() const;
    /// Called after a statement that changes the schema: cached translations and
    /// prepared statements may be stale.
    virtual void schemaChanged();
    void rollBackQuietly();

private:
    struct CachedTranslation;
    /// run, after refusing text values no engine stores as given; a failed COMMIT rolls
    /// the transaction back.
    std::shared_ptr<Recordset> runChecked(const TranslatedSql& sql, const QString& text,
                                          const std::vector<Variant>& values);
    std::shared_ptr<const CachedTranslation> translation(const QString& sql);

    ConnectionString m_where;
    QHash<QString, std::shared_ptr<const CachedTranslation>> m_translations;
};

} // namespace kv
