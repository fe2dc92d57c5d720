#pragma once

#include <QString>
#include <QTextStream>

namespace kvdb {

/// kv-db set-password DATASOURCE LOGIN: gives LOGIN the password from the environment
/// variable KV_ADMIN_PASSWORD, else from standard input (asked twice, unechoed, on a
/// terminal; the first line otherwise). The password is stored with the login's salted
/// hash and expired, so the next login asks for a new one. Returns the exit code.
int setPassword(const QString& dataSource, const QString& login, QTextStream& out,
                QTextStream& err);

} // namespace kvdb
