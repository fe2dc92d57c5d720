#pragma once

#include <Error.h>

#include <QString>

namespace kv {

/// Texts of the data service that a user reads: the metadata's string of the key (in the
/// application's language) when metadata is loaded, else the English text given, as for
/// kv-db.
class ServiceMessage
{
public:
    static QString text(const QString& key, const QString& english);

    /// Raises a UserCritical error when text cannot be bound as it is: it holds NUL (one
    /// engine would cut it there, the other keep it) or half of a UTF-16 pair (it has no
    /// UTF-8 form, and SQLite would mangle the character beside it).
    static void checkBoundText(const QString& text);

    /// The connection error of a SQLite file deleted, moved or replaced under the program.
    static Error databaseFileChanged(const QString& path);
    /// The disk holding the database is full; engineText is the engine's own words. The
    /// connection stays usable: a later save succeeds once space is freed.
    static Error diskFull(const QString& engineText);
};

} // namespace kv
