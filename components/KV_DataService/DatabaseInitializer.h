#pragma once

#include "kv_dataservice_export.h"

#include <QString>
#include <QStringList>

namespace kv {

/// Creates the system tables of the framework with their seed rows.
class KV_DATASERVICE_EXPORT DatabaseInitializer
{
public:
    /// Creates the system tables and seed rows on a database that holds none of them (a
    /// SQLite file is created when missing), all or nothing. adminPassword sets the
    /// administrator's password; empty leaves it unset ("no password yet": the first login
    /// sets one). Raises when a system table exists already.
    static void initialize(const QString& connectionString, const QString& adminPassword);
    /// Creates a SQLite file with the system tables at path unless the file exists. The
    /// file appears complete or not at all, also to other processes starting at once.
    static void createSqliteFileIfMissing(const QString& path, const QString& adminPassword);
    /// The system tables, in the order their check reads them.
    static QStringList systemTableNames();

private:
    static void initializeNow(const QString& connectionString, const QString& adminPassword);
    static void createNow(const QString& path, const QString& adminPassword);
};

} // namespace kv
