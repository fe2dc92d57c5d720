// kv_sqlite: the collation KV_NOCASE, LIKE and the functions of the translated SQL, the
// same code the data service registers on its connections, for the sqlite3 shell, Python,
// DB Browser for SQLite and any other program that loads SQLite extensions.

#include "SqliteFunctions.h"

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT1

namespace {

int registerFunctions(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    const int rc = kv::SqliteFunctions::registerOn(db);
    if (rc != SQLITE_OK && error)
        *error = sqlite3_mprintf("kv_sqlite: %s", sqlite3_errmsg(db));
    return rc;
}

} // namespace

/// The entry point SQLite derives from the file name kv_sqlite.
extern "C" __attribute__((visibility("default"))) int
sqlite3_kvsqlite_init(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    return registerFunctions(db, error, api);
}

/// The generic entry point, found when the file is renamed.
extern "C" __attribute__((visibility("default"))) int
sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    return registerFunctions(db, error, api);
}
