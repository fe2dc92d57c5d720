#pragma once

namespace kv {

/// The PostgreSQL client library, opened on the first PostgreSQL connection: a program
/// on SQLite never loads it and the libraries it brings (Kerberos, LDAP, TLS), which
/// keeps its start short. The data service calls libpq's functions as usual; each one
/// forwards to the library once opened.
class LibPq
{
public:
    /// The address of one function of libpq; throws a critical error when the library
    /// or the function is not there.
    static void* symbol(const char* name);

private:
    static void* handle();
};

} // namespace kv
