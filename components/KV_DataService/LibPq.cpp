/*
 * Loads the PostgreSQL client library at run time and gives the data service its own definitions
 * of the libpq functions it calls. Each definition looks up the library function of the same name
 * and forwards its arguments unchanged. LibPq::handle opens the library on the first call that
 * needs it, and symbol looks names up in that handle. Both throw a critical system error when the
 * library or a function cannot be found. Two macros generate the definitions: one caches the
 * looked-up address in a function-local static, and the release variant returns at once on a null
 * object.
 */
#include "LibPq.h"

#include <Error.h>

#include <QString>

#include <dlfcn.h>

// The forwarding functions below take the place of libpq's for the data service only.
#pragma GCC visibility push(hidden)
#include <libpq-fe.h>
#pragma GCC visibility pop

namespace kv {

namespace {

// Opened by its versioned name; dlopen searches the usual library paths for it.
const char* const LibraryName = "libpq.so.5";

// Every failure in this file is reported this way. The call never returns, so handle and symbol
// reach their return lines only with a non-null address.
[[noreturn]] void fail(const QString& message)
{
    throw Error(ErrorNumber::SystemError, message, {}, SystemCritical, true);
}

} // namespace

// The function-local static makes dlopen run once, on the first call, even when several threads
// get here together. A failed open is not retried: library stays null, and each later call throws
// again.
void* LibPq::handle()
{
    // RTLD_NOW makes a missing dependency of libpq fail here rather than at a later call.
    // RTLD_LOCAL keeps libpq's symbols out of the global lookup, so they are reached only through
    // this handle.
    static void* const library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        fail(QStringLiteral("The PostgreSQL client library %1 cannot be loaded: %2")
                 .arg(QString::fromLatin1(LibraryName), QString::fromLocal8Bit(dlerror())));
    return library;
}

// Goes through handle, so whichever forwarding function runs first also opens the library. A null
// address counts as a missing function.
void* LibPq::symbol(const char* name)
{
    void* const address = dlsym(handle(), name);
    if (!address)
        fail(QStringLiteral("The PostgreSQL client library has no function %1.")
                 .arg(QString::fromLatin1(name)));
    return address;
}

} // namespace kv

// Each function looks its libpq counterpart up once.
#define KV_LIBPQ(result, name, parameters, arguments)                                              \
    extern "C" result name parameters                                                              \
    {                                                                                              \
        static const auto forward = reinterpret_cast<decltype(&name)>(kv::LibPq::symbol(#name));   \
        return forward arguments;                                                                  \
    }

// Releasing nothing needs no library: a clean-up after a failed start may do so.
#define KV_LIBPQ_RELEASE(name, type)                                                               \
    extern "C" void name(type* object)                                                             \
    {                                                                                              \
        if (!object)                                                                               \
            return;                                                                                \
        static const auto forward = reinterpret_cast<decltype(&name)>(kv::LibPq::symbol(#name));   \
        forward(object);                                                                           \
    }

// Each line defines one extern "C" function with libpq's own signature. decltype(&name) takes the
// pointer type from the libpq-fe.h declaration, so a parameter list that differs from it fails to
// compile instead of forwarding the wrong arguments. PQclear, PQconninfoFree, PQfinish and
// PQfreemem use the release form, so passing them null never loads the library.
KV_LIBPQ(int, PQbackendPID, (const PGconn* conn), (conn))
KV_LIBPQ_RELEASE(PQclear, PGresult)
KV_LIBPQ(char*, PQcmdTuples, (PGresult * res), (res))
KV_LIBPQ(PostgresPollingStatusType, PQconnectPoll, (PGconn * conn), (conn))
KV_LIBPQ(PGconn*, PQconnectStartParams,
         (const char* const* keywords, const char* const* values, int expand_dbname),
         (keywords, values, expand_dbname))
KV_LIBPQ(PGconn*, PQconnectdbParams,
         (const char* const* keywords, const char* const* values, int expand_dbname),
         (keywords, values, expand_dbname))
KV_LIBPQ(PQconninfoOption*, PQconninfo, (PGconn * conn), (conn))
KV_LIBPQ_RELEASE(PQconninfoFree, PQconninfoOption)
KV_LIBPQ(int, PQconsumeInput, (PGconn * conn), (conn))
KV_LIBPQ(char*, PQdb, (const PGconn* conn), (conn))
KV_LIBPQ(char*, PQerrorMessage, (const PGconn* conn), (conn))
KV_LIBPQ(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))
KV_LIBPQ(PGresult*, PQexecParams,
         (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
          const char* const* paramValues, const int* paramLengths, const int* paramFormats,
          int resultFormat),
         (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
          resultFormat))
KV_LIBPQ(PGresult*, PQexecPrepared,
         (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues,
          const int* paramLengths, const int* paramFormats, int resultFormat),
         (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
KV_LIBPQ_RELEASE(PQfinish, PGconn)
KV_LIBPQ(int, PQfmod, (const PGresult* res, int field_num), (res, field_num))
KV_LIBPQ(char*, PQfname, (const PGresult* res, int field_num), (res, field_num))
KV_LIBPQ_RELEASE(PQfreemem, void)
KV_LIBPQ(Oid, PQftable, (const PGresult* res, int field_num), (res, field_num))
KV_LIBPQ(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num))
KV_LIBPQ(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num),
         (res, tup_num, field_num))
KV_LIBPQ(int, PQgetlength, (const PGresult* res, int tup_num, int field_num),
         (res, tup_num, field_num))
KV_LIBPQ(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num),
         (res, tup_num, field_num))
KV_LIBPQ(int, PQnfields, (const PGresult* res), (res))
KV_LIBPQ(PGnotify*, PQnotifies, (PGconn * conn), (conn))
KV_LIBPQ(int, PQntuples, (const PGresult* res), (res))
KV_LIBPQ(PGresult*, PQprepare,
         (PGconn * conn, const char* stmtName, const char* query, int nParams,
          const Oid* paramTypes),
         (conn, stmtName, query, nParams, paramTypes))
KV_LIBPQ(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
KV_LIBPQ(char*, PQresultErrorMessage, (const PGresult* res), (res))
KV_LIBPQ(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
KV_LIBPQ(int, PQsetnonblocking, (PGconn * conn, int arg), (conn, arg))
KV_LIBPQ(int, PQsocket, (const PGconn* conn), (conn))
KV_LIBPQ(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
KV_LIBPQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
