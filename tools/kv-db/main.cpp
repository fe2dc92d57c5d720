// kv-db init DATASOURCE: creates the system tables and their seed rows in an empty SQLite
// file or PostgreSQL database. The administrator's initial password comes from the
// environment variable KV_ADMIN_PASSWORD, never from the command line or the code.
// kv-db set-password DATASOURCE LOGIN: gives a user a password that must be changed at the
// next login, from KV_ADMIN_PASSWORD or standard input.

#include "SetPassword.h"

#include <ConnectionString.h>
#include <DatabaseInitializer.h>
#include <Error.h>
#include <PasswordHash.h>

#include <QCoreApplication>
#include <QTextStream>

namespace {

constexpr int UsageError = 2;

int usage(QTextStream& err)
{
    err << "usage: kv-db init DATASOURCE\n"
           "       kv-db set-password DATASOURCE LOGIN\n"
           "  DATASOURCE  sqlite:PATH or postgresql://user@host:port/database\n"
           "  init: the administrator's initial password is read from KV_ADMIN_PASSWORD.\n"
           "  set-password: the password is read from KV_ADMIN_PASSWORD, else from standard\n"
           "  input; the user must change it at the next login.\n"
           "  A password has at most "
        << kv::PasswordHash::MaxLength << " characters, as many as the login window takes.\n";
    return UsageError;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("set-password"))
        return kvdb::setPassword(arguments[2].trimmed(), arguments[3].trimmed(), out, err);
    if (arguments.size() != 3 || arguments[1] != QStringLiteral("init"))
        return usage(err);
    const QString password = qEnvironmentVariable("KV_ADMIN_PASSWORD");
    if (password.isEmpty()) {
        err << "kv-db: set KV_ADMIN_PASSWORD to the administrator's initial password.\n";
        return 1;
    }
    try {
        const QString target = arguments[2].trimmed();
        if (kv::ConnectionString::parse(target).isInMemory()) {
            err << "kv-db: " << target
                << " is a database in memory: nothing would be kept. Give a file.\n";
            return 1;
        }
        kv::DatabaseInitializer::initialize(target, password);
    } catch (const kv::Error& e) {
        err << "kv-db: " << e.description() << '\n';
        return 1;
    }
    out << "kv-db: created the system tables and their seed rows.\n";
    return 0;
}
