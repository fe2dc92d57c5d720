#pragma once

#include <QHash>
#include <QString>

namespace kv {

/// The database engines the data service speaks to.
enum class SqlDialect { SQLite, PostgreSQL };

/// Table and column names of a database, keyed by their lower-case text, giving the
/// spelling the catalog stores.
using IdentifierCatalog = QHash<QString, QString>;

} // namespace kv
