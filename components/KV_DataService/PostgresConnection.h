#pragma once

#include "Connection.h"

#include <QByteArray>
#include <QHash>

struct pg_conn;
struct pg_result;

namespace kv {

/// A PostgreSQL database through libpq. Statements are prepared once per text and
/// parameter types; numbers, dates and flags are bound with explicit types, text with the
/// type its context gives it, as a literal would be.
class PostgresConnection : public Connection
{
    Q_OBJECT

public:
    /// Raises a connection error when the server cannot be reached.
    explicit PostgresConnection(const ConnectionString& where);
    ~PostgresConnection() override;

    void executeScript(const QString& script) override;
    bool isOpen() const override;
    bool inTransaction() const override;
    void close() override;
    /// pg_notify with both values bound: the payload never becomes statement text.
    void notify(const QString& channel, const QByteArray& payload) override;
    int serverProcessId() const override;

protected:
    std::shared_ptr<Recordset> run(const TranslatedSql& sql, const QString& text,
                                   const std::vector<Variant>& values) override;
    const IdentifierCatalog& catalog() const override { return m_catalog; }
    void schemaChanged() override;

private:
    struct Parameters;
    pg_conn* connection() const;
    void loadCatalog();
    void setLocalTimeZone();
    QByteArray prepare(const QByteArray& text, const Parameters& given);
    pg_result* executePrepared(const QByteArray& text, const Parameters& parameters);
    [[noreturn]] void raise(pg_result* result, const TranslatedSql& sql);
    QString describe(pg_result* result, const TranslatedSql& sql);
    std::vector<std::vector<QString>> query(const char* sql, const std::vector<QByteArray>& values);

    pg_conn* m_connection = nullptr;
    IdentifierCatalog m_catalog;
    QString m_databaseName;
    QHash<QByteArray, QByteArray> m_prepared;
    int m_nextStatement = 0;
};

} // namespace kv
